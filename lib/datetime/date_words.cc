// The scanner of free-form date texts and the word tables that fix the date
// language's vocabulary. The grammar and the resolution live elsewhere.
#include <string.h>

#include "datetime/date_parse.h"
#include "date_grammar.h"

namespace {

struct DateWord {
  const char* name;
  int kind;
  int32_t value;
};

const DateWord kMonthDayWords[] = {
    {"january", MONTH_NAME, 1},   {"february", MONTH_NAME, 2}, {"march", MONTH_NAME, 3},
    {"april", MONTH_NAME, 4},     {"may", MONTH_NAME, 5},      {"june", MONTH_NAME, 6},
    {"july", MONTH_NAME, 7},      {"august", MONTH_NAME, 8},   {"september", MONTH_NAME, 9},
    {"sept", MONTH_NAME, 9},      {"october", MONTH_NAME, 10}, {"november", MONTH_NAME, 11},
    {"december", MONTH_NAME, 12}, {"sunday", DAY_NAME, 0},     {"monday", DAY_NAME, 1},
    {"tuesday", DAY_NAME, 2},     {"tues", DAY_NAME, 2},       {"wednesday", DAY_NAME, 3},
    {"wednes", DAY_NAME, 3},      {"thursday", DAY_NAME, 4},   {"thur", DAY_NAME, 4},
    {"thurs", DAY_NAME, 4},       {"friday", DAY_NAME, 5},     {"saturday", DAY_NAME, 6},
    {nullptr, 0, 0}};

const DateWord kUnitWords[] = {
    {"year", MONTH_UNIT, 12},       {"month", MONTH_UNIT, 1},  {"fortnight", MINUTE_UNIT, 20160},
    {"week", MINUTE_UNIT, 10080},   {"day", MINUTE_UNIT, 1440}, {"hour", MINUTE_UNIT, 60},
    {"minute", MINUTE_UNIT, 1},     {"min", MINUTE_UNIT, 1},   {"second", SECOND_UNIT, 1},
    {"sec", SECOND_UNIT, 1},        {nullptr, 0, 0}};

// There is no ordinal "second": that word is the unit. "next" counts like
// "second" would, and "last" goes back.
const DateWord kRelativeWords[] = {
    {"tomorrow", MINUTE_UNIT, 1440},   {"yesterday", MINUTE_UNIT, -1440},
    {"today", MINUTE_UNIT, 0},         {"now", MINUTE_UNIT, 0},
    {"last", UNSIGNED_NUMBER, -1},     {"this", MINUTE_UNIT, 0},
    {"next", UNSIGNED_NUMBER, 2},      {"first", UNSIGNED_NUMBER, 1},
    {"third", UNSIGNED_NUMBER, 3},     {"fourth", UNSIGNED_NUMBER, 4},
    {"fifth", UNSIGNED_NUMBER, 5},     {"sixth", UNSIGNED_NUMBER, 6},
    {"seventh", UNSIGNED_NUMBER, 7},   {"eighth", UNSIGNED_NUMBER, 8},
    {"ninth", UNSIGNED_NUMBER, 9},     {"tenth", UNSIGNED_NUMBER, 10},
    {"eleventh", UNSIGNED_NUMBER, 11}, {"twelfth", UNSIGNED_NUMBER, 12},
    {"ago", AGO_WORD, 1},              {nullptr, 0, 0}};

// Offsets in minutes west of UTC; a daylight row holds its standard offset.
const DateWord kZoneWords[] = {
    {"gmt", STANDARD_ZONE, 0},      {"ut", STANDARD_ZONE, 0},       {"utc", STANDARD_ZONE, 0},
    {"wet", STANDARD_ZONE, 0},      {"bst", DAYLIGHT_ZONE, 0},      {"wat", STANDARD_ZONE, 60},
    {"at", STANDARD_ZONE, 120},     {"ast", STANDARD_ZONE, 240},    {"adt", DAYLIGHT_ZONE, 240},
    {"est", STANDARD_ZONE, 300},    {"edt", DAYLIGHT_ZONE, 300},    {"cst", STANDARD_ZONE, 360},
    {"cdt", DAYLIGHT_ZONE, 360},    {"mst", STANDARD_ZONE, 420},    {"mdt", DAYLIGHT_ZONE, 420},
    {"pst", STANDARD_ZONE, 480},    {"pdt", DAYLIGHT_ZONE, 480},    {"yst", STANDARD_ZONE, 540},
    {"ydt", DAYLIGHT_ZONE, 540},    {"hst", STANDARD_ZONE, 600},    {"hdt", DAYLIGHT_ZONE, 600},
    {"cat", STANDARD_ZONE, 600},    {"ahst", STANDARD_ZONE, 600},   {"nt", STANDARD_ZONE, 660},
    {"idlw", STANDARD_ZONE, 720},   {"cet", STANDARD_ZONE, -60},    {"met", STANDARD_ZONE, -60},
    {"mewt", STANDARD_ZONE, -60},   {"mest", DAYLIGHT_ZONE, -60},   {"mesz", DAYLIGHT_ZONE, -60},
    {"swt", STANDARD_ZONE, -60},    {"sst", DAYLIGHT_ZONE, -60},    {"fwt", STANDARD_ZONE, -60},
    {"fst", DAYLIGHT_ZONE, -60},    {"eet", STANDARD_ZONE, -120},   {"bt", STANDARD_ZONE, -180},
    {"wast", STANDARD_ZONE, -420},  {"wadt", DAYLIGHT_ZONE, -420},  {"cct", STANDARD_ZONE, -480},
    {"jst", STANDARD_ZONE, -540},   {"east", STANDARD_ZONE, -600},  {"eadt", DAYLIGHT_ZONE, -600},
    {"gst", STANDARD_ZONE, -600},   {"nzt", STANDARD_ZONE, -720},   {"nzst", STANDARD_ZONE, -720},
    {"nzdt", DAYLIGHT_ZONE, -720},  {"idle", STANDARD_ZONE, -720},  {nullptr, 0, 0}};

// The single-letter zones with their mail-header signs: "a" is an hour west.
const DateWord kMilitaryZoneWords[] = {
    {"a", STANDARD_ZONE, 60},    {"b", STANDARD_ZONE, 120},   {"c", STANDARD_ZONE, 180},
    {"d", STANDARD_ZONE, 240},   {"e", STANDARD_ZONE, 300},   {"f", STANDARD_ZONE, 360},
    {"g", STANDARD_ZONE, 420},   {"h", STANDARD_ZONE, 480},   {"i", STANDARD_ZONE, 540},
    {"k", STANDARD_ZONE, 600},   {"l", STANDARD_ZONE, 660},   {"m", STANDARD_ZONE, 720},
    {"n", STANDARD_ZONE, -60},   {"o", STANDARD_ZONE, -120},  {"p", STANDARD_ZONE, -180},
    {"q", STANDARD_ZONE, -240},  {"r", STANDARD_ZONE, -300},  {"s", STANDARD_ZONE, -360},
    {"t", STANDARD_ZONE, -420},  {"u", STANDARD_ZONE, -480},  {"v", STANDARD_ZONE, -540},
    {"w", STANDARD_ZONE, -600},  {"x", STANDARD_ZONE, -660},  {"y", STANDARD_ZONE, -720},
    {"z", STANDARD_ZONE, 0},     {nullptr, 0, 0}};

constexpr size_t kWordBufferSize = 20;

// The classes of the C locale, so that the result never depends on the
// process's locale; bytes from 0x80 upwards belong to no class.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }

// Checking the first letter inline keeps a miss cheap; most rows differ there.
const DateWord* find_word(const DateWord* table, const char* word) {
  for (; table->name != nullptr; ++table)
    if (table->name[0] == word[0] && strcmp(table->name, word) == 0) return table;
  return nullptr;
}

const DateWord* find_abbreviation(const DateWord* table, const char* word) {
  for (; table->name != nullptr; ++table)
    if (strncmp(table->name, word, 3) == 0) return table;
  return nullptr;
}

int found(const DateWord* row, DateValue* value) {
  *value = row->value;
  return row->kind;
}

}  // namespace

DateParseState date_parse_state;

int date_lookup_word(char* word, DateValue* value) {
  for (char* p = word; *p != '\0'; ++p)
    if (is_upper(*p)) *p = static_cast<char>(*p + 32);

  if (strcmp(word, "am") == 0 || strcmp(word, "a.m.") == 0) {
    *value = MERIDIAN_AM;
    return MERIDIAN;
  }
  if (strcmp(word, "pm") == 0 || strcmp(word, "p.m.") == 0) {
    *value = MERIDIAN_PM;
    return MERIDIAN;
  }

  size_t length = strlen(word);
  bool abbreviation = length == 3;
  if (length == 4 && word[3] == '.') {
    word[3] = '\0';
    length = 3;
    abbreviation = true;
  }

  const DateWord* row = abbreviation ? find_abbreviation(kMonthDayWords, word)
                                     : find_word(kMonthDayWords, word);
  if (row != nullptr) return found(row, value);
  if ((row = find_word(kZoneWords, word)) != nullptr) return found(row, value);
  if (strcmp(word, "dst") == 0) return DST_WORD;
  if ((row = find_word(kUnitWords, word)) != nullptr) return found(row, value);

  if (length > 0 && word[length - 1] == 's') {
    word[length - 1] = '\0';
    row = find_word(kUnitWords, word);
    word[length - 1] = 's';
    if (row != nullptr) return found(row, value);
  }

  if ((row = find_word(kRelativeWords, word)) != nullptr) return found(row, value);
  if (length == 1 && (row = find_word(kMilitaryZoneWords, word)) != nullptr)
    return found(row, value);

  // Periods inside a zone name: "e.s.t." is "est". Only the zone table is
  // searched with the shortened word.
  char* out = word;
  for (const char* in = word; *in != '\0'; ++in)
    if (*in != '.') *out++ = *in;
  bool shortened = *out != '\0';
  *out = '\0';
  if (shortened && (row = find_word(kZoneWords, word)) != nullptr) return found(row, value);
  return UNLISTED_WORD;
}

int date_next_token(DateValue* value) {
  const char*& p = date_parse_state.input_position;
  for (;;) {
    while (is_space(*p)) ++p;
    char c = *p;

    if (is_digit(c) || c == '+' || c == '-') {
      int sign = 0;
      if (c == '+' || c == '-') {
        sign = c == '-' ? -1 : 1;
        // A sign without digits after it is dropped.
        if (!is_digit(*++p)) continue;
      }
      uint32_t digits = 0;  // wraps modulo 2^32 by design
      for (; is_digit(*p); ++p) digits = digits * 10 + static_cast<uint32_t>(*p - '0');
      *value = sign < 0 ? -static_cast<DateValue>(digits) : static_cast<DateValue>(digits);
      return sign != 0 ? SIGNED_NUMBER : UNSIGNED_NUMBER;
    }

    if (is_letter(c)) {
      char word[kWordBufferSize];
      size_t length = 0;
      for (; is_letter(*p) || *p == '.'; ++p)
        if (length < kWordBufferSize - 1) word[length++] = *p;
      word[length] = '\0';
      return date_lookup_word(word, value);
    }

    if (c == '(') {
      int depth = 0;
      do {
        if (*p == '\0') return 0;  // an unclosed comment ends the text
        if (*p == '(') ++depth;
        else if (*p == ')') --depth;
        ++p;
      } while (depth > 0);
      continue;
    }

    if (c != '\0') ++p;
    return static_cast<unsigned char>(c);
  }
}
