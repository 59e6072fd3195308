// The fast path of get_date against the grammar, which is the reference
// here: lines in the layouts the benchmark corpora are made of, and
// mutations of them, must fill the same parse record and give the same
// result whichever of the two reads them.
#include <ctype.h>
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generated/datetime/date_grammar.h"
#include "lib/datetime/date_fast_path.h"
#include "lib/datetime/date_parse.h"
#include "tests/support/date_record.h"
#include "tests/support/zone_scope.h"
#include "tessel.h"

namespace {

using tessel_test::ZoneScope;

const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kNumericZones[] = {"+0000", "+0100", "+0200", "-0500",
                                     "-0700", "+0530", "+0900", "-0800"};
// The offsets machines write.
const char* const kColonZones[] = {"Z", "z", "+00:00", "-00:00", "+05:30", "-04:00", "+05:45",
                                   "+14:00", "-23:59", " +09:00", " Z"};
const char* const kFractions[] = {"", "", ".5", ".123", ".123456789", ".123456789012"};
const char* const kZoneWords[] = {"GMT", "UT", "UTC", "EST", "EDT", "PDT", "CET", "MEST",
                                  "NZDT", "BST", "Z", "A", "jst", "Idle"};
// Texts put in place of a zone, or after a line: most of them leave the
// layouts the fast path knows.
const char* const kOddZones[] = {"EST DST", "e.s.t.", "GMT.", "J", "+09", "+09000", "+9999",
                                 "-0000", "Sat", "Jun", "am", "pm", "+ 0900", "PST8PDT",
                                 "ESTX", "X", "(EST)", "(unclosed", "GMT (comment)",
                                 "+0900 (JST)", "+0100 GMT", "2021", "ago", "tomorrow",
                                 "+1 day", "next week", "hours", "5", "T", "\x80", ",",
                                 "+24:00", "-05:60", "+5:30", "+05:3", "+05:300", ".5", "T10:00"};

template <size_t N>
const char* pick(std::mt19937& random, const char* const (&list)[N]) {
  return list[random() % N];
}

int below(std::mt19937& random, int n) { return static_cast<int>(random() % n); }

std::string format(const char* layout, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* layout, ...) {
  char line[160];
  va_list arguments;
  va_start(arguments, layout);
  vsnprintf(line, sizeof line, layout, arguments);
  va_end(arguments);
  return line;
}

// A line in the benchmark corpora's layouts (mail headers, change logs, the
// C library's default, the layouts machines write), with the variants people
// write: no weekday, no seconds, a one-digit day, zone words, no clock time,
// fractions of a second, offsets with a colon.
std::string corpus_line(std::mt19937& random) {
  int y = 1990 + below(random, 45), m = below(random, 12), d = 1 + below(random, 28);
  int H = below(random, 24), M = below(random, 60), S = below(random, 60);
  const char* w = pick(random, kWeekdays);
  const char* mon = kMonths[m];
  switch (below(random, 15)) {
    case 12:
      return format("%d-%02d-%02d%c%02d:%02d:%02d%s%s", y, m + 1, d, below(random, 4) ? 'T' : 't',
                    H, M, S, pick(random, kFractions), pick(random, kColonZones));
    case 13:
      return format("%d-%02d-%02d %02d:%02d:%02d%s %s", y, m + 1, d, H, M, S,
                    pick(random, kFractions), pick(random, kColonZones));
    case 14:
      return format("%d-%02d-%02dT%02d:%02d%s", y, m + 1, d, H, M, pick(random, kColonZones));
    case 0:
      return format("%s, %02d %s %d %02d:%02d:%02d %s", w, d, mon, y, H, M, S,
                    pick(random, kNumericZones));
    case 1:
      return format("%d-%02d-%02d %02d:%02d:%02d %s", y, m + 1, d, H, M, S,
                    pick(random, kNumericZones));
    case 2:
      return format("%s %s %2d %02d:%02d:%02d %d", w, mon, d, H, M, S, y);
    case 3:
      return format("%d %s %d %02d:%02d %s", d, mon, y, H, M, pick(random, kNumericZones));
    case 4:
      return format("%s, %d %s %d %02d:%02d:%02d %s", w, d, mon, y, H, M, S,
                    pick(random, kZoneWords));
    case 5:
      return format("%02d %s %d %02d:%02d:%02d", d, mon, y, H, M, S);
    case 6:
      return format("%d-%02d-%02d", y, m + 1, d);
    case 7:
      return format("%d-%02d-%02d %02d:%02d:%02d", y, m + 1, d, H, M, S);
    case 8:
      return format("%d-%02d-%02d %d:%02d %s", y, m + 1, d, H, M, pick(random, kZoneWords));
    case 9:
      return format("%s %s %2d %02d:%02d:%02d %s %d", w, mon, d, H, M, S,
                    pick(random, kZoneWords), y);
    case 10:
      return format("%s %s %2d %02d:%02d:%02d %d %s", w, mon, d, H, M, S, y,
                    pick(random, kZoneWords));
    default:
      return format("%s, %02d %s %d", w, d, mon, y);
  }
}

// One change of the kinds that take a text out of the layouts, or keep it
// in them with other values: digits (also out of range), case, spacing,
// zones, trailing words, parts removed, a "T" between date and time.
std::string mutate(std::mt19937& random, std::string line) {
  if (line.empty()) return line;
  size_t at = random() % line.size();
  switch (below(random, 14)) {
    case 0:
    case 1:
      for (size_t i = 0; i < line.size(); ++i, at = (at + 1) % line.size())
        if (line[at] >= '0' && line[at] <= '9') {
          line[at] = static_cast<char>('0' + below(random, 10));
          break;
        }
      return line;
    case 2:
      line.insert(at, 1, static_cast<char>('0' + below(random, 10)));
      return line;
    case 3:
      line.erase(at, 1 + random() % 3);
      return line;
    case 4:
      for (char& c : line) c = static_cast<char>(below(random, 2) ? toupper(c) : tolower(c));
      return line;
    case 5:
      line.insert(at, below(random, 2) ? " " : "\t");
      return line;
    case 6: {
      size_t space = line.find(' ', at);
      if (space != std::string::npos) line.erase(space, 1);
      return line;
    }
    case 7: {
      size_t space = line.rfind(' ');
      if (space != std::string::npos) line.erase(space + 1);
      return line + (below(random, 2) ? pick(random, kZoneWords) : pick(random, kOddZones));
    }
    case 8:
      return line + " " + pick(random, kOddZones);
    case 9: {
      size_t colon = line.find(':');
      if (colon != std::string::npos && colon >= 3) line[colon - 3] = below(random, 2) ? 'T' : ' ';
      return line;
    }
    case 10: {
      size_t colon = line.find(':');
      if (colon != std::string::npos && colon >= 2)
        line.replace(colon - 2, 2, below(random, 2) ? "24" : "23:59:60 ");
      return line;
    }
    case 11: {
      size_t sign = line.find_first_of("+-");
      if (sign != std::string::npos) line[sign] = line[sign] == '+' ? '-' : '+';
      else line.insert(at, below(random, 2) ? "+" : "-");
      return line;
    }
    case 12:
      return line.substr(at);
    default:
      line.insert(at, pick(random, kOddZones));
      return line;
  }
}

std::vector<std::string> corpus() {
  std::mt19937 random(20210602);
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) {
    std::string line = corpus_line(random);
    lines.push_back(line);
    for (int k = 0; k < 2; ++k) {
      std::string changed = mutate(random, line);
      lines.push_back(changed);
      lines.push_back(mutate(random, changed));
    }
  }
  return lines;
}


std::string describe(const DateParseState& s) {
  return format("dst %d weekday %lld/%d counts d%d w%d r%d t%d z%d zone %d %u-%u-%u%s "
                "%u:%u:%u m%d rel %lld/%lld%s epoch %d/%lld",
                s.dst_mode, static_cast<long long>(s.weekday_ordinal), s.weekday_number,
                s.date_count, s.day_count, s.relative_count, s.time_count, s.zone_count,
                s.zone_minutes_west, s.year, s.month, s.day, s.year_as_written ? " as written" : "",
                s.hour, s.minute, s.second,
                s.meridian, static_cast<long long>(s.relative_months),
                static_cast<long long>(s.relative_seconds), s.relative_overflow ? " over" : "",
                s.has_epoch, static_cast<long long>(s.epoch_seconds));
}

// Every three-letter word, in every mix of case: the fast path's names are
// the scanner's month and day names, and nothing else is.
TEST(DateFastPath, ShortNamesAreTheScannersMonthAndDayNames) {
  const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int a = 0; a < 52; ++a)
    for (int b = 0; b < 52; ++b)
      for (int c = 0; c < 52; ++c) {
        char word[4] = {letters[a], letters[b], letters[c], '\0'};
        char scanned[4];
        memcpy(scanned, word, sizeof word);
        DateValue fast_value = -1, scanned_value = -1;
        int fast = date_short_name(word, &fast_value);
        int kind = date_lookup_word(scanned, &scanned_value);
        if (kind != MONTH_NAME && kind != DAY_NAME) {
          ASSERT_EQ(fast, 0) << word;
        } else {
          ASSERT_EQ(fast, kind) << word;
          ASSERT_EQ(fast_value, scanned_value) << word;
        }
      }
}

// Wherever the fast path takes a text, the grammar accepts it and leaves the
// record exactly as the fast path does; where it declines, the record is
// untouched. The corpus lines themselves all take the fast path.
TEST(DateFastPath, FillsTheRecordTheGrammarFills) {
  std::vector<std::string> lines = corpus();
  size_t taken = 0, originals_taken = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const char* text = lines[i].c_str();
    DateParseState fast = tessel_test::fresh_date_record(text), grammar = tessel_test::fresh_date_record(text);
    std::string untouched = describe(fast);
    bool took = date_fast_parse(text, &fast);
    if (!took) {
      EXPECT_EQ(describe(fast), untouched) << '"' << text << '"';
      continue;
    }
    ++taken;
    if (i % 5 == 0) ++originals_taken;
    ASSERT_EQ(date_grammar_parse(&grammar), 0) << '"' << text << '"';
    EXPECT_EQ(describe(fast), describe(grammar)) << '"' << text << '"';
  }
  EXPECT_EQ(originals_taken, lines.size() / 5);
  // Some mutations keep a text in the layouts (other digits, case, spaces).
  EXPECT_GT(taken, lines.size() / 3);
}

// Texts at the edges of what the fast path reads: where a text ends
// (digits or a name right before its end), every kind of space, fractions,
// offsets, the T between date and time, values just out of range, and words
// that only start like a name. Whether the fast path takes each one is set
// by hand from the grammar's tokens: it takes those whose reading it is
// sure of. Where it takes one, the grammar must fill the same record.
TEST(DateFastPath, EdgesOfTheLayouts) {
  struct Row {
    const char* text;
    bool taken;
  };
  const Row rows[] = {
      // Digits and names right before the end of the text.
      {"2021-06-02", true},
      {"02 Jun 2021", true},
      {"2 Jun 2021", true},
      {"Wed Jun  2 05:53:44 2021", true},
      {"Wed Jun  2 05:53:44", true},
      {"2021-06-02 05:53", true},
      {"2021-06-02 5:53:44", true},
      {"2021-06-0", false},
      {"2021-06-", false},
      {"2021", false},
      {"2", false},
      {"Wed", false},
      {"We", false},
      {"W", false},
      {"Wed, 02 Jun", false},
      {"02 Jun", false},
      {"02 Ju", false},
      {"02 J", false},
      {"Jun", false},
      {"Jun 2", false},
      {"Wed Jun  2 05:53:44 202", false},
      {"", false},
      // Spaces of every kind, leading, between and trailing; none where the
      // scanner needs none.
      {" \t\n\v\f\rWed,\t02\vJun\f2021\r05:53:44\n+0900 \t", true},
      {"Wed ,02 Jun 2021", true},
      {"Wed,02Jun2021", true},
      {"Wed, 02 Jun 2021 05:53:44 +0900\v", true},
      {"Jun\t\t2 05:53:44", true},
      {"Jun2 05:53:44", true},
      {"Wed Jun  2\t05:53:44 \r 2021", true},
      {"Wed Jun  2 05:53:44\v2021\fEDT", true},
      {"Wed Jun 2 05:53:44 2021EDT", true},
      {"Wed Jun 2 05:53:44 EDT2021", false},
      {"Wed Jun 205:53:44", false},
      {"2021-06-0205:53:44", false},
      {"02 Jun 202105:53:44", false},
      {"02 Jun 2021EST", false},
      {"02 Jun 2021 EST", true},
      {"02 Jun 2021 05:53:44EST", true},
      // Fractions of a second, as many digits as a writer gives.
      {"2021-06-02T05:53:44.5Z", true},
      {"2021-06-02T05:53:44.123456789-05:00", true},
      {"2021-06-02T05:53:44.123456789012+05:30", true},
      {"2021-06-02 05:53:44.1234567890123456789", true},
      {"2021-06-02 05:53:44.", false},
      {"2021-06-02 05:53:44.x", false},
      {"2021-06-02 05:53.5", false},
      // Offsets and zone letters.
      {"2021-06-02 05:53:44 +05:30", true},
      {"2021-06-02 05:53:44 -0000", true},
      {"2021-06-02 05:53:44 +0960", true},
      {"2021-06-02 05:53:44-23:59", true},
      {"2021-06-02T05:53:44Z", true},
      {"2021-06-02T05:53:44z", true},
      {"2021-06-02T05:53:44 Z", true},
      {"2021-06-02T05:53:44J", false},
      {"2021-06-02 05:53:44 +24:00", false},
      {"2021-06-02 05:53:44 -05:60", false},
      {"2021-06-02 05:53:44 +5:30", false},
      {"2021-06-02 05:53:44 +05:3", false},
      {"2021-06-02 05:53:44 +05:300", false},
      {"2021-06-02 05:53:44 +09", false},
      {"2021-06-02 05:53:44 +09000", false},
      {"2021-06-02 05:53:44 +0900 EST", false},
      {"2021-06-02 05:53:44 EST EDT", false},
      {"Wed Jun  2 05:53:44 EST 2021 EDT", false},
      // The T between date and time.
      {"2021-06-02T05:53:44", true},
      {"2021-06-02t05:53:44", true},
      {"2021-06-02T5:53", true},
      {"2021-06-02T", false},
      {"2021-06-02t", false},
      {"2021-06-02T 05:53:44", false},
      {"2021-06-02 T05:53:44", false},
      {"2021-06-02Tx", false},
      // Values just inside and just out of range.
      {"1000-01-01", true},
      {"0999-06-02", false},
      {"02 Jun 0999", false},
      {"Wed Jun  2 05:53:44 0999", false},
      {"2021-06-00", false},
      {"2021-06-31", true},
      {"2021-06-32", false},
      {"32 Jun 2021", false},
      {"0 Jun 2021", false},
      {"Jun 0 05:53:44", false},
      {"Jun 31 05:53:44", true},
      {"2021-00-02", false},
      {"2021-12-02", true},
      {"2021-13-02", false},
      {"2021-06-02 23:59:59", true},
      {"2021-06-02 24:00:00", false},
      {"2021-06-02 23:60", false},
      {"2021-06-02 23:59:60", false},
      {"2021-006-02", false},
      {"02021-06-02", false},
      {"002 Jun 2021", false},
      // Names in any case; words that only start like one.
      {"WED, 02 JUN 2021", true},
      {"wed jun  2 05:53:44 2021", true},
      {"wEd, 02 jUn 2021", true},
      {"02 Sep 2021", true},
      {"02 Sept 2021", false},
      {"Thurs, 02 Jun 2021", false},
      {"02 June 2021", false},
      {"Wed. 02 Jun 2021", false},
      {"02 Jun. 2021", false},
      {"Wed, 02 Jux 2021", false},
      {"Jux  2 05:53:44", false},
      {"Wed\x80 02 Jun 2021", false},
      {"02 Jun\x80 2021", false},
      {"Wed, Wed, 02 Jun 2021", false},
      // Comments after the items; before them the fast path leaves the text.
      {"2021-06-02 (note)", true},
      {"2021-06-02 05:53:44 +0900 (JST) ((nested) x)", true},
      {"2021-06-02 (unclosed", true},
      {"2021-06-02 (a) b", false},
      {"(note) 2021-06-02", false},
  };
  for (const Row& row : rows) {
    // A heap block of the text's own size, so that AddressSanitizer sees a
    // read past its end.
    size_t size = strlen(row.text) + 1;
    std::unique_ptr<char[]> text(new char[size]);
    memcpy(text.get(), row.text, size);
    DateParseState fast = tessel_test::fresh_date_record(text.get()),
                   grammar = tessel_test::fresh_date_record(text.get());
    std::string untouched = describe(fast);
    bool took = date_fast_parse(text.get(), &fast);
    EXPECT_EQ(took, row.taken) << '"' << row.text << '"';
    if (!took) {
      EXPECT_EQ(describe(fast), untouched) << '"' << row.text << '"';
      continue;
    }
    ASSERT_EQ(date_grammar_parse(&grammar), 0) << '"' << row.text << '"';
    EXPECT_EQ(describe(fast), describe(grammar)) << '"' << row.text << '"';
  }
}

// The same texts through get_date and get_date64 with and without the fast path, in zones
// with daylight saving on either side of the equator, of half an hour, and
// none; against the library's own reference records and a caller's record
// that names a zone of its own.
TEST(DateFastPath, GetDateGivesTheGrammarsResults) {
  std::vector<std::string> lines = corpus();
  for (const char* tz : {"America/New_York", "UTC", "Europe/Dublin", "Australia/Lord_Howe"}) {
    ZoneScope zone(tz);
    date_reference summer, winter;
    ASSERT_TRUE(date_local_reference(1718625600, &summer));  // 2024-06-17 12:00 UTC
    ASSERT_TRUE(date_local_reference(1704067200, &winter));  // 2024-01-01 00:00 UTC
    const date_reference own_zone = {1718625600, 0, -120, 0};
    const date_reference* const references[] = {&summer, &winter, &own_zone};
    for (const date_reference* reference : references)
      for (const std::string& line : lines)
        ASSERT_EQ(get_date(line.c_str(), reference),
                  get_date_grammar_only(line.c_str(), reference))
            << '"' << line << "\" in " << tz << " at " << reference->time << '/'
            << reference->timezone;
    // get_date64 takes the same fast path.
    for (int64_t now : {int64_t{summer.time}, int64_t{winter.time}})
      for (const std::string& line : lines) {
        int64_t fast = 1, plain = 1;
        ASSERT_EQ(get_date64(line.c_str(), &now, &fast),
                  get_date64_grammar_only(line.c_str(), &now, &plain))
            << '"' << line << "\" in " << tz << " at " << now;
        ASSERT_EQ(fast, plain) << '"' << line << "\" in " << tz << " at " << now;
      }
  }
}

}  // namespace
