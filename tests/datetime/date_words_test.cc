// The free-form date scanner: how texts are cut into tokens and how words are
// classified through the word tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generated/datetime/date_grammar.h"
#include "lib/datetime/date_parse.h"
#include "tessel.h"

namespace {

struct Token {
  int kind;
  DateValue value;  // compared only for kinds that carry one
  bool operator==(const Token& other) const {
    bool has_value = kind >= AGO_WORD && kind != UNLISTED_WORD && kind != DST_WORD &&
                     kind != OVERSIZED_NUMBER;
    return kind == other.kind && (!has_value || value == other.value);
  }
};

std::ostream& operator<<(std::ostream& out, const Token& t) {
  return out << "{" << t.kind << ", " << t.value << "}";
}

std::vector<Token> scan(const std::string& text) {
  date_parse_state.input_position = text.c_str();
  date_parse_state.digits_end = nullptr;
  std::vector<Token> tokens;
  for (;;) {
    Token t = {0, 0};
    t.kind = date_next_token(&t.value);
    tokens.push_back(t);
    if (t.kind == 0) return tokens;
  }
}

struct WordCase {
  const char* text;
  int kind;
  DateValue value;
};

constexpr WordCase kWordCases[] = {
    {"Sep", MONTH_NAME, 9}, {"Sep.", MONTH_NAME, 9}, {"SEPT", MONTH_NAME, 9},
    {"Sept.", UNLISTED_WORD, 0},  // five characters: no abbreviation
    {"may", MONTH_NAME, 5}, {"December", MONTH_NAME, 12},
    {"WEDNES", DAY_NAME, 3}, {"Tues", DAY_NAME, 2}, {"Thur", DAY_NAME, 4},
    {"Thurs", DAY_NAME, 4}, {"Wed", DAY_NAME, 3}, {"Tue", DAY_NAME, 2},
    {"Thu", DAY_NAME, 4}, {"sun", DAY_NAME, 0}, {"saturday", DAY_NAME, 6},
    {"A.M.", MERIDIAN, 0}, {"AM", MERIDIAN, 0}, {"am", MERIDIAN, 0},
    {"p.m.", MERIDIAN, 1}, {"PM", MERIDIAN, 1},
    {"a.m", UNLISTED_WORD, 0},  // no final period
    {"EST.", STANDARD_ZONE, 300}, {"e.s.t.", STANDARD_ZONE, 300},
    {"EDT", DAYLIGHT_ZONE, 300}, {"bst", DAYLIGHT_ZONE, 0}, {"jst", STANDARD_ZONE, -540},
    {"nzdt", DAYLIGHT_ZONE, -720}, {"idlw", STANDARD_ZONE, 720}, {"DST", DST_WORD, 0},
    {"hours", MINUTE_UNIT, 60}, {"secs", SECOND_UNIT, 1}, {"Fortnights", MINUTE_UNIT, 20160},
    {"years", MONTH_UNIT, 12}, {"mondays", UNLISTED_WORD, 0},  // plurals of units only
    {"second", SECOND_UNIT, 1}, {"next", UNSIGNED_NUMBER, 2}, {"last", UNSIGNED_NUMBER, -1},
    {"twelfth", UNSIGNED_NUMBER, 12}, {"yesterday", MINUTE_UNIT, -1440},
    {"this", MINUTE_UNIT, 0}, {"ago", AGO_WORD, 1},
    {"z", STANDARD_ZONE, 0}, {"A", STANDARD_ZONE, 60}, {"i", STANDARD_ZONE, 540},
    {"k", STANDARD_ZONE, 600}, {"n", STANDARD_ZONE, -60}, {"Y", STANDARD_ZONE, -720},
    {"j", UNLISTED_WORD, 0},
    {"s", STANDARD_ZONE, -360},  // not a plural of nothing
    {"s.", UNLISTED_WORD, 0},  // without its period only the zone table is searched
};

TEST(DateScanner, ClassifiesWordsThroughTheTables) {
  for (const auto& c : kWordCases) {
    SCOPED_TRACE(c.text);
    std::vector<Token> want = {{c.kind, c.value}, {0, 0}};
    EXPECT_EQ(scan(c.text), want);
  }
}

struct TextCase {
  const char* text;
  std::vector<Token> tokens;  // without the final end of input
};

const TextCase kTextCases[] = {
    {"+5", {{SIGNED_NUMBER, 5}}},
    {"-0500", {{SIGNED_NUMBER, -500}}},
    {"- 5", {{UNSIGNED_NUMBER, 5}}},  // a sign without digits is dropped
    {"--5", {{SIGNED_NUMBER, -5}}},
    {"4294967295", {{UNSIGNED_NUMBER, 4294967295}}},  // the largest that fits
    {"-4294967295", {{SIGNED_NUMBER, -4294967295}}},
    {"0000000000000000004294967295", {{UNSIGNED_NUMBER, 4294967295}}},
    {"4294967296", {{OVERSIZED_NUMBER, 0}}},  // past 32 bits: no rule takes it
    {"-4294967296", {{OVERSIZED_NUMBER, 0}}},
    {"4294967301j", {{OVERSIZED_NUMBER, 0}, {UNLISTED_WORD, 0}}},
    {"184467440737095516170:5", {{OVERSIZED_NUMBER, 0}, {':', 0}, {UNSIGNED_NUMBER, 5}}},
    {"10:30 (local (wall) time) pm",
     {{UNSIGNED_NUMBER, 10}, {':', 0}, {UNSIGNED_NUMBER, 30}, {MERIDIAN, 1}}},
    {"10:30 (unclosed", {{UNSIGNED_NUMBER, 10}, {':', 0}, {UNSIGNED_NUMBER, 30}}},
    {"(a) (b (c)) 7", {{UNSIGNED_NUMBER, 7}}},
    // A period glued to digits starts a fraction, which the grammar takes
    // only after seconds; apart it is a stray character.
    {"1.5", {{UNSIGNED_NUMBER, 1}, {FRACTION, 0}}},
    {"1 .5", {{UNSIGNED_NUMBER, 1}, {'.', 0}, {UNSIGNED_NUMBER, 5}}},
    {"10:30:15.123456789012",
     {{UNSIGNED_NUMBER, 10}, {':', 0}, {UNSIGNED_NUMBER, 30}, {':', 0}, {UNSIGNED_NUMBER, 15},
      {FRACTION, 0}}},
    // A lone t glued to digits joins a date to a time; 1 when the time's
    // digits follow at once. Apart, or in a longer word, it is no separator.
    {"2024-03-10T02:30",
     {{UNSIGNED_NUMBER, 2024}, {SIGNED_NUMBER, -3}, {SIGNED_NUMBER, -10}, {DATE_TIME_T, 1},
      {UNSIGNED_NUMBER, 2}, {':', 0}, {UNSIGNED_NUMBER, 30}}},
    {"10t", {{UNSIGNED_NUMBER, 10}, {DATE_TIME_T, 0}}},
    {"10 t5", {{UNSIGNED_NUMBER, 10}, {STANDARD_ZONE, -420}, {UNSIGNED_NUMBER, 5}}},
    {"10tu", {{UNSIGNED_NUMBER, 10}, {UNLISTED_WORD, 0}}},
    {"(1)T1", {{STANDARD_ZONE, -420}, {UNSIGNED_NUMBER, 1}}},  // digits inside a comment
    // [+-]hh:mm with exactly two digits each; other spellings scan as before.
    {"+05:30", {{ZONE_OFFSET, 530}}},
    {"-00:00", {{ZONE_OFFSET, 0}}},
    {"-23:59", {{ZONE_OFFSET, -2359}}},
    {"+24:00", {{BAD_ZONE_OFFSET, 2400}}},
    {"+05:60", {{BAD_ZONE_OFFSET, 560}}},
    {"+5:30", {{SIGNED_NUMBER, 5}, {':', 0}, {UNSIGNED_NUMBER, 30}}},
    {"+05:300", {{SIGNED_NUMBER, 5}, {':', 0}, {UNSIGNED_NUMBER, 300}}},
    // yyyymmddThhmm[ss[.fraction]] is one token; five time digits are not.
    {"20240310T023000.5Z", {{BASIC_DATE_TIME, 20240310023000}, {STANDARD_ZONE, 0}}},
    {"20240310t0230-0400", {{BASIC_DATE_TIME, 20240310023000}, {SIGNED_NUMBER, -400}}},
    {"20240310T0230.5", {{BASIC_DATE_TIME, 20240310023000}, {FRACTION, 0}}},
    {"20240310T02300", {{DATE_NUMBER, 20240310}, {DATE_TIME_T, 1}, {UNSIGNED_NUMBER, 2300}}},
    {"120240310T0230", {{DATE_NUMBER, 120240310}, {DATE_TIME_T, 1}, {UNSIGNED_NUMBER, 230}}},
    {"10000t", {{UNSIGNED_NUMBER, 10000}, {DATE_TIME_T, 0}}},  // up to 10000 a lone number is a time
    // @SECONDS in 64 bits; a fraction goes to the earlier second.
    {"@1700000000", {{EPOCH_SECONDS, 1700000000}}},
    {"@-1.5", {{EPOCH_SECONDS, -2}}},
    {"@-1.000", {{EPOCH_SECONDS, -1}}},
    {"@+9223372036854775807", {{EPOCH_SECONDS, INT64_MAX}}},
    {"@9223372036854775808", {{OVERSIZED_NUMBER, 0}}},
    {"@ 5", {{'@', 0}, {UNSIGNED_NUMBER, 5}}},
    {"@x", {{'@', 0}, {STANDARD_ZONE, -660}}},
    {"3/4,*#", {{UNSIGNED_NUMBER, 3}, {'/', 0}, {UNSIGNED_NUMBER, 4}, {',', 0}, {'*', 0},
                {'#', 0}}},
    {"\xe9j\xe9", {{0xe9, 0}, {UNLISTED_WORD, 0}, {0xe9, 0}}},  // no class above 0x7f
    {"17-JUN-1992",
     {{UNSIGNED_NUMBER, 17}, {MONTH_NAME, 6}, {SIGNED_NUMBER, -1992}}},  // '-' before a letter
};

TEST(DateScanner, CutsTextsIntoTokens) {
  for (const auto& c : kTextCases) {
    SCOPED_TRACE(c.text);
    std::vector<Token> want = c.tokens;
    want.push_back({0, 0});
    EXPECT_EQ(scan(c.text), want);
  }
}

// Words are classified by their first 19 characters, and scanning resumes
// after the whole word. Periods are part of a word and are dropped only for
// the last look-up in the zone table, which shows where the cut falls.
TEST(DateScanner, CutsLongWordsAt19Characters) {
  const std::string est_19 = "e.s.t" + std::string(14, '.');
  EXPECT_EQ(scan(est_19 + "xyz 7"),
            (std::vector<Token>{{STANDARD_ZONE, 300}, {UNSIGNED_NUMBER, 7}, {0, 0}}));
  EXPECT_EQ(scan(est_19.substr(0, 18) + "x"),
            (std::vector<Token>{{UNLISTED_WORD, 0}, {0, 0}}));
  std::string huge(100000, 'a');
  EXPECT_EQ(scan(huge + " 7"),
            (std::vector<Token>{{UNLISTED_WORD, 0}, {UNSIGNED_NUMBER, 7}, {0, 0}}));
}

TEST(DateScanner, LeavesTheTextUnchanged) {
  const std::string original = "Sep. E.S.T. HOURS";
  std::string text = original;
  scan(text);
  EXPECT_EQ(text, original);
}

// The exported parser in a process where nothing has set up its record yet:
// it reads an empty text, which is accepted. Run in a fresh process, since
// the tests above move the record's position.
TEST(DateScanner, ExportedParserStartsAtAnEmptyText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(getdate_yyparse()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
