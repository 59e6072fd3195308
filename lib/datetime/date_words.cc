// The scanner of free-form date texts and the word tables that fix the date
// language's vocabulary. The grammar and the resolution live elsewhere.
#include <stddef.h>
#include <string.h>

#include "lib/datetime/date_parse.h"
#include "date_grammar.h"

namespace {

struct DateWord {
  const char* name;
  size_t length;
  int kind;
  int32_t value;
};
// A row with its name's length, counted by the compiler.
#define W(name, kind, value) {name, sizeof name - 1, kind, value}

const DateWord kMonthDayWords[] = {
    W("january", MONTH_NAME, 1),   W("february", MONTH_NAME, 2), W("march", MONTH_NAME, 3),
    W("april", MONTH_NAME, 4),     W("may", MONTH_NAME, 5),      W("june", MONTH_NAME, 6),
    W("july", MONTH_NAME, 7),      W("august", MONTH_NAME, 8),   W("september", MONTH_NAME, 9),
    W("sept", MONTH_NAME, 9),      W("october", MONTH_NAME, 10), W("november", MONTH_NAME, 11),
    W("december", MONTH_NAME, 12), W("sunday", DAY_NAME, 0),     W("monday", DAY_NAME, 1),
    W("tuesday", DAY_NAME, 2),     W("tues", DAY_NAME, 2),       W("wednesday", DAY_NAME, 3),
    W("wednes", DAY_NAME, 3),      W("thursday", DAY_NAME, 4),   W("thur", DAY_NAME, 4),
    W("thurs", DAY_NAME, 4),       W("friday", DAY_NAME, 5),     W("saturday", DAY_NAME, 6),
    {nullptr, 0, 0, 0}};

const DateWord kUnitWords[] = {
    W("year", MONTH_UNIT, 12),       W("month", MONTH_UNIT, 1),  W("fortnight", MINUTE_UNIT, 20160),
    W("week", MINUTE_UNIT, 10080),   W("day", MINUTE_UNIT, 1440), W("hour", MINUTE_UNIT, 60),
    W("minute", MINUTE_UNIT, 1),     W("min", MINUTE_UNIT, 1),   W("second", SECOND_UNIT, 1),
    W("sec", SECOND_UNIT, 1),        {nullptr, 0, 0, 0}};

// There is no ordinal "second": that word is the unit. "next" counts like
// "second" would, and "last" goes back.
const DateWord kRelativeWords[] = {
    W("tomorrow", MINUTE_UNIT, 1440),   W("yesterday", MINUTE_UNIT, -1440),
    W("today", MINUTE_UNIT, 0),         W("now", MINUTE_UNIT, 0),
    W("last", UNSIGNED_NUMBER, -1),     W("this", MINUTE_UNIT, 0),
    W("next", UNSIGNED_NUMBER, 2),      W("first", UNSIGNED_NUMBER, 1),
    W("third", UNSIGNED_NUMBER, 3),     W("fourth", UNSIGNED_NUMBER, 4),
    W("fifth", UNSIGNED_NUMBER, 5),     W("sixth", UNSIGNED_NUMBER, 6),
    W("seventh", UNSIGNED_NUMBER, 7),   W("eighth", UNSIGNED_NUMBER, 8),
    W("ninth", UNSIGNED_NUMBER, 9),     W("tenth", UNSIGNED_NUMBER, 10),
    W("eleventh", UNSIGNED_NUMBER, 11), W("twelfth", UNSIGNED_NUMBER, 12),
    W("ago", AGO_WORD, 1),              {nullptr, 0, 0, 0}};

// Offsets in minutes west of UTC; a daylight row holds its standard offset.
const DateWord kZoneWords[] = {
    W("gmt", STANDARD_ZONE, 0),      W("ut", STANDARD_ZONE, 0),       W("utc", STANDARD_ZONE, 0),
    W("wet", STANDARD_ZONE, 0),      W("bst", DAYLIGHT_ZONE, 0),      W("wat", STANDARD_ZONE, 60),
    W("at", STANDARD_ZONE, 120),     W("ast", STANDARD_ZONE, 240),    W("adt", DAYLIGHT_ZONE, 240),
    W("est", STANDARD_ZONE, 300),    W("edt", DAYLIGHT_ZONE, 300),    W("cst", STANDARD_ZONE, 360),
    W("cdt", DAYLIGHT_ZONE, 360),    W("mst", STANDARD_ZONE, 420),    W("mdt", DAYLIGHT_ZONE, 420),
    W("pst", STANDARD_ZONE, 480),    W("pdt", DAYLIGHT_ZONE, 480),    W("yst", STANDARD_ZONE, 540),
    W("ydt", DAYLIGHT_ZONE, 540),    W("hst", STANDARD_ZONE, 600),    W("hdt", DAYLIGHT_ZONE, 600),
    W("cat", STANDARD_ZONE, 600),    W("ahst", STANDARD_ZONE, 600),   W("nt", STANDARD_ZONE, 660),
    W("idlw", STANDARD_ZONE, 720),   W("cet", STANDARD_ZONE, -60),    W("met", STANDARD_ZONE, -60),
    W("mewt", STANDARD_ZONE, -60),   W("mest", DAYLIGHT_ZONE, -60),   W("mesz", DAYLIGHT_ZONE, -60),
    W("swt", STANDARD_ZONE, -60),    W("sst", DAYLIGHT_ZONE, -60),    W("fwt", STANDARD_ZONE, -60),
    W("fst", DAYLIGHT_ZONE, -60),    W("eet", STANDARD_ZONE, -120),   W("bt", STANDARD_ZONE, -180),
    W("wast", STANDARD_ZONE, -420),  W("wadt", DAYLIGHT_ZONE, -420),  W("cct", STANDARD_ZONE, -480),
    W("jst", STANDARD_ZONE, -540),   W("east", STANDARD_ZONE, -600),  W("eadt", DAYLIGHT_ZONE, -600),
    W("gst", STANDARD_ZONE, -600),   W("nzt", STANDARD_ZONE, -720),   W("nzst", STANDARD_ZONE, -720),
    W("nzdt", DAYLIGHT_ZONE, -720),  W("idle", STANDARD_ZONE, -720),  {nullptr, 0, 0, 0}};

// The single-letter zones with their mail-header signs: "a" is an hour west.
const DateWord kMilitaryZoneWords[] = {
    W("a", STANDARD_ZONE, 60),    W("b", STANDARD_ZONE, 120),   W("c", STANDARD_ZONE, 180),
    W("d", STANDARD_ZONE, 240),   W("e", STANDARD_ZONE, 300),   W("f", STANDARD_ZONE, 360),
    W("g", STANDARD_ZONE, 420),   W("h", STANDARD_ZONE, 480),   W("i", STANDARD_ZONE, 540),
    W("k", STANDARD_ZONE, 600),   W("l", STANDARD_ZONE, 660),   W("m", STANDARD_ZONE, 720),
    W("n", STANDARD_ZONE, -60),   W("o", STANDARD_ZONE, -120),  W("p", STANDARD_ZONE, -180),
    W("q", STANDARD_ZONE, -240),  W("r", STANDARD_ZONE, -300),  W("s", STANDARD_ZONE, -360),
    W("t", STANDARD_ZONE, -420),  W("u", STANDARD_ZONE, -480),  W("v", STANDARD_ZONE, -540),
    W("w", STANDARD_ZONE, -600),  W("x", STANDARD_ZONE, -660),  W("y", STANDARD_ZONE, -720),
    W("z", STANDARD_ZONE, 0),     {nullptr, 0, 0, 0}};

#undef W

constexpr size_t kWordBufferSize = 20;

// The classes of the C locale, so that the result never depends on the
// process's locale; bytes from 0x80 upwards belong to no class.
constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_letter(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }

// The same classes in a table, so that the scanner tests a character with
// one look-up: spaces, digits, the signs, letters, and the period that may
// stand inside a word.
enum CharClass : uint8_t { kSpace = 1, kDigit = 2, kSign = 4, kLetter = 8, kPeriod = 16 };
struct ClassTable {
  uint8_t of[256];
  constexpr ClassTable() : of() {
    for (int c = 0; c < 256; ++c) {
      char ch = static_cast<char>(c);
      of[c] = static_cast<uint8_t>((is_space(ch) ? kSpace : 0) | (is_digit(ch) ? kDigit : 0) |
                                   (ch == '+' || ch == '-' ? kSign : 0) |
                                   (is_letter(ch) ? kLetter : 0) | (ch == '.' ? kPeriod : 0));
    }
  }
};
constexpr ClassTable kClasses;
uint8_t class_of(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }

// Every name of the tables, in an open-addressing hash table built on first
// use, so that a look-up costs one hash and a compare or two instead of a
// walk through each table. An entry holds, for each table, the first row
// with that name, and for a three-letter name the first month or day row
// that it abbreviates; the tables' own order thus decides as before.
enum TableIndex { kMonthDayTable, kUnitTable, kRelativeTable, kZoneTable, kMilitaryTable,
                  kTableCount };
const DateWord* const kTables[kTableCount] = {kMonthDayWords, kUnitWords, kRelativeWords,
                                              kZoneWords, kMilitaryZoneWords};

struct NameEntry {
  const char* name;  // null: the slot is free
  size_t length;
  const DateWord* rows[kTableCount];
  const DateWord* abbreviation;
};
constexpr size_t kNameSlots = 512;  // a power of two, some four times the names

size_t name_hash(const char* word, size_t length) {
  size_t h = length;
  for (size_t i = 0; i < length; ++i) h = h * 31 + static_cast<unsigned char>(word[i]);
  return h;
}

bool same_name(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

class NameIndex {
 public:
  NameIndex() {
    for (int t = 0; t < kTableCount; ++t)
      for (const DateWord* row = kTables[t]; row->name != nullptr; ++row) {
        NameEntry& e = slot(row->name, row->length);
        if (e.rows[t] == nullptr) e.rows[t] = row;
      }
    for (const DateWord* row = kMonthDayWords; row->name != nullptr; ++row) {
      NameEntry& e = slot(row->name, 3);
      if (e.abbreviation == nullptr) e.abbreviation = row;
    }
  }

  // The entry of the name, or null when no table knows it.
  const NameEntry* find(const char* word, size_t length) const {
    for (size_t i = name_hash(word, length);; ++i) {
      const NameEntry& e = slots_[i & (kNameSlots - 1)];
      if (e.name == nullptr) return nullptr;
      if (e.length == length && same_name(e.name, word, length)) return &e;
    }
  }

 private:
  NameEntry& slot(const char* name, size_t length) {
    for (size_t i = name_hash(name, length);; ++i) {
      NameEntry& e = slots_[i & (kNameSlots - 1)];
      if (e.name == nullptr) {
        e.name = name;
        e.length = length;
        return e;
      }
      if (e.length == length && same_name(e.name, name, length)) return e;
    }
  }

  NameEntry slots_[kNameSlots] = {};
};

const NameIndex& name_index() {
  static const NameIndex index;
  return index;
}

// The first row of TABLE with the name of ENTRY (null: a name no table knows).
const DateWord* in(const NameEntry* entry, TableIndex table) {
  return entry != nullptr ? entry->rows[table] : nullptr;
}

bool is_word(const char* word, size_t length, const char* name, size_t name_length) {
  return length == name_length && memcmp(word, name, length) == 0;
}

int found(const DateWord* row, DateValue* value) {
  *value = row->value;
  return row->kind;
}

}  // namespace

int date_lookup_word(char* word, DateValue* value) {
  size_t length = 0;
  for (; word[length] != '\0'; ++length)
    if (is_upper(word[length])) word[length] = static_cast<char>(word[length] + 32);

  if (is_word(word, length, "am", 2) || is_word(word, length, "a.m.", 4)) {
    *value = MERIDIAN_AM;
    return MERIDIAN;
  }
  if (is_word(word, length, "pm", 2) || is_word(word, length, "p.m.", 4)) {
    *value = MERIDIAN_PM;
    return MERIDIAN;
  }

  bool abbreviation = length == 3;
  if (length == 4 && word[3] == '.') {
    word[3] = '\0';
    length = 3;
    abbreviation = true;
  }

  // A three-letter word matches a month or day row whose name starts with it.
  const NameEntry* entry = name_index().find(word, length);
  const DateWord* row = abbreviation ? (entry != nullptr ? entry->abbreviation : nullptr)
                                     : in(entry, kMonthDayTable);
  if (row != nullptr) return found(row, value);
  if ((row = in(entry, kZoneTable)) != nullptr) return found(row, value);
  if (is_word(word, length, "dst", 3)) return DST_WORD;
  if ((row = in(entry, kUnitTable)) != nullptr) return found(row, value);

  // Plural units: "hours", "secs". Only the unit table knows plurals.
  if (length > 1 && word[length - 1] == 's' &&
      (row = in(name_index().find(word, length - 1), kUnitTable)) != nullptr)
    return found(row, value);

  if ((row = in(entry, kRelativeTable)) != nullptr) return found(row, value);
  if (length == 1 && (row = in(entry, kMilitaryTable)) != nullptr) return found(row, value);

  // Periods inside a zone name: "e.s.t." is "est". Only the zone table is
  // searched with the shortened word.
  size_t kept = 0;
  for (size_t i = 0; i < length; ++i)
    if (word[i] != '.') word[kept++] = word[i];
  word[kept] = '\0';
  if (kept != length && kept > 0 && (row = in(name_index().find(word, kept), kZoneTable)) != nullptr)
    return found(row, value);
  return UNLISTED_WORD;
}

int date_next_token(DateValue* value) { return date_next_token(&date_parse_state, value); }

namespace {

// The digits at P as a number when there are exactly COUNT of them.
bool exact_digits(const char* p, int count, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    if (!is_digit(p[i])) return false;
    v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  }
  if (is_digit(p[count])) return false;
  *value = v;
  return true;
}

const char* skip_digits(const char* p) {
  while (is_digit(*p)) ++p;
  return p;
}

// yyyymmddThhmm[ss[.fraction]] at P, the calendar files' layout, as the
// number yyyymmddhhmmss; P is left after it. A fraction is dropped, and
// only seconds may carry one.
bool basic_date_time(const char*& p, DateValue* value) {
  uint32_t date, time;
  if (!exact_digits(p, 8, &date) || (p[8] != 'T' && p[8] != 't')) return false;
  const char* q = p + 9;
  if (exact_digits(q, 6, &time)) {
    q += 6;
    if (*q == '.' && is_digit(q[1])) q = skip_digits(q + 1);
  } else if (exact_digits(q, 4, &time)) {
    q += 4;
    time *= 100;
  } else {
    return false;
  }
  *value = DateValue{date} * 1000000 + time;
  p = q;
  return true;
}

// [+-]hh:mm at P (the sign already checked), as the sign times hhmm, the
// value the grammar gives a numeric zone written [+-]hhmm.
int zone_offset(const char*& p, DateValue* value) {
  uint32_t hours, minutes;
  if (!exact_digits(p + 1, 2, &hours) || p[3] != ':' || !exact_digits(p + 4, 2, &minutes))
    return 0;
  DateValue hhmm = hours * 100 + minutes;
  *value = *p == '-' ? -hhmm : hhmm;
  p += 6;
  return hours > 23 || minutes > 59 ? BAD_ZONE_OFFSET : ZONE_OFFSET;
}

// @[sign]digits[.fraction] at P: seconds since 1970, in 64 bits. The
// fraction is dropped towards the earlier second, as a clock reading's is:
// @-1.5 lies within the second that starts at -2.
int epoch_seconds(const char*& p, DateValue* value) {
  const char* q = p + 1;
  bool negative = *q == '-';
  if (*q == '+' || *q == '-') ++q;
  if (!is_digit(*q)) return 0;
  uint64_t magnitude = 0;
  bool too_large = false;
  for (; is_digit(*q); ++q) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(*q - '0');
    if (magnitude > uint64_t{INT64_MAX}) {
      too_large = true;
      magnitude = uint64_t{INT64_MAX};
    }
  }
  bool fraction = false;
  if (*q == '.' && is_digit(q[1])) {
    const char* digits = q + 1;
    q = skip_digits(digits);
    for (; digits < q; ++digits) fraction = fraction || *digits != '0';
  }
  p = q;
  if (too_large) return OVERSIZED_NUMBER;
  DateValue v = static_cast<DateValue>(magnitude);
  *value = negative ? -v - (fraction ? 1 : 0) : v;
  return EPOCH_SECONDS;
}

}  // namespace

int date_next_token(DateParseState* state, DateValue* value) {
  const char*& p = state->input_position;
  for (;;) {
    while (class_of(*p) & kSpace) ++p;
    char c = *p;
    uint8_t kind = class_of(c);
    // Whether this token starts right where a run of digits ended.
    bool after_digits = p == state->digits_end;

    if (kind & (kDigit | kSign)) {
      int sign = 0;
      if (c == '+' || c == '-') {
        int offset = zone_offset(p, value);
        if (offset != 0) {
          state->digits_end = p;
          return offset;
        }
        sign = c == '-' ? -1 : 1;
        // A sign without digits after it is dropped.
        if (!is_digit(*++p)) continue;
      } else if (basic_date_time(p, value)) {
        state->digits_end = p;
        return BASIC_DATE_TIME;
      }
      // A value past 32 bits makes the text invalid: wrapped to its low bits
      // it would stand for some unrelated number. Leading zeros cost nothing.
      uint64_t digits = 0;
      bool too_large = false;
      const char* first_digit = p;
      for (; is_digit(*p); ++p) {
        digits = digits * 10 + static_cast<uint64_t>(*p - '0');
        if (digits > UINT32_MAX) {
          too_large = true;
          digits = UINT32_MAX;
        }
      }
      state->digits_end = p;
      if (too_large) return OVERSIZED_NUMBER;
      *value = sign < 0 ? -static_cast<DateValue>(digits) : static_cast<DateValue>(digits);
      ptrdiff_t written = p - first_digit;
      if (written >= 3 && (digits <= 99 || (written >= 7 && digits <= 999999)))
        *value += sign < 0 ? -kPaddedNumber : kPaddedNumber;
      // A number that would stand alone as a date, glued to a lone t.
      if (sign == 0 && digits > 10000 && (*p == 'T' || *p == 't') &&
          !(class_of(p[1]) & (kLetter | kPeriod)))
        return DATE_NUMBER;
      return sign != 0 ? SIGNED_NUMBER : UNSIGNED_NUMBER;
    }

    if (kind & kLetter) {
      // A lone t glued to the digits before it joins a date to a time
      // ("2024-03-10T02:30"); it tells the grammar whether the time's digits
      // follow at once. Written apart it is the one-letter zone.
      if (after_digits && (c == 'T' || c == 't') && !(class_of(p[1]) & (kLetter | kPeriod))) {
        ++p;
        *value = is_digit(*p) ? 1 : 0;
        return DATE_TIME_T;
      }
      char word[kWordBufferSize];
      size_t length = 0;
      for (; class_of(*p) & (kLetter | kPeriod); ++p)
        if (length < kWordBufferSize - 1) word[length++] = *p;
      word[length] = '\0';
      return date_lookup_word(word, value);
    }

    // Fractions of a second: digits right after digits and a period.
    if (c == '.' && after_digits && is_digit(p[1])) {
      p = skip_digits(p + 1);
      state->digits_end = p;
      *value = 0;
      return FRACTION;
    }

    if (c == '@') {
      int epoch = epoch_seconds(p, value);
      if (epoch != 0) {
        state->digits_end = p;
        return epoch;
      }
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
