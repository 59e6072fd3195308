// The fast path of get_date: mail dates ("Wed, 02 Jun 2021 05:53:44 +0900"),
// year-month-day dates ("2021-06-02 05:53:44", "2021-06-02T05:53:44.25+09:00")
// and the C library's default layout ("Wed Jun  2 05:53:44 2021"), read in
// one pass. Tokens end where
// the scanner ends them, and the record is filled through the grammar's own
// actions in the order the grammar calls them; any text that strays from
// these layouts is left to the grammar.
#include "lib/datetime/date_fast_path.h"

#include "date_grammar.h"

namespace {

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// A word runs on through letters and periods.
constexpr bool continues_word(char c) { return is_letter(c) || c == '.'; }

const char* skip_spaces(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

// Exactly COUNT digits and no more: a longer run is one other number.
bool read_digits(const char*& p, int count, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    if (!is_digit(p[i])) return false;
    v = v * 10 + static_cast<uint32_t>(p[i] - '0');
  }
  if (is_digit(p[count])) return false;
  p += count;
  *value = v;
  return true;
}

// One or two digits and no more.
bool read_short_number(const char*& p, uint32_t* value) {
  return is_digit(p[0]) && read_digits(p, is_digit(p[1]) ? 2 : 1, value);
}

constexpr uint32_t pack(char a, char b, char c) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(c));
}

// Letters only: the 0x20 bit of each byte makes a capital small.
constexpr uint32_t lower(uint32_t packed) { return packed | 0x202020; }

// A three-letter word at P of the kind wanted, ended as the scanner ends it.
bool read_short_name(const char*& p, int kind, int32_t* value) {
  DateValue v;
  if (date_short_name(p, &v) != kind || continues_word(p[3])) return false;
  p += 3;
  *value = static_cast<int32_t>(v);
  return true;
}

// A zone word ("GMT", "edt", "Z") at P, through the scanner's own look-up.
// Words with periods, and longer words, are left to the grammar.
constexpr int kLongestZoneWord = 4;
bool read_zone_word(const char*& p, int* kind, DateValue* value) {
  char word[kLongestZoneWord + 1];
  int length = 0;
  while (is_letter(p[length])) {
    if (length == kLongestZoneWord) return false;
    word[length] = p[length];
    ++length;
  }
  if (length == 0 || p[length] == '.') return false;
  word[length] = '\0';
  int k = date_lookup_word(word, value);
  if (k != STANDARD_ZONE && k != DAYLIGHT_ZONE) return false;
  *kind = k;
  p += length;
  return true;
}

// hh:mm or hh:mm:ss[.fraction], with a numeric zone [+-]hhmm or [+-]hh:mm
// right after it if any.
struct ClockTime {
  uint32_t hour, minute, second;
  bool has_seconds;
  bool has_zone;
  DateValue zone;  // as the scanner gives it: the sign times the digits
};

bool read_clock(const char*& p, ClockTime* clock) {
  const char* q = p;
  if (!read_short_number(q, &clock->hour) || *q != ':') return false;
  ++q;
  if (!read_digits(q, 2, &clock->minute)) return false;
  clock->second = 0;
  clock->has_seconds = *q == ':';
  if (clock->has_seconds) {
    ++q;
    if (!read_digits(q, 2, &clock->second)) return false;
    // A fraction of a second is dropped.
    if (*q == '.' && is_digit(q[1]))
      for (++q; is_digit(*q);) ++q;
  }
  // 24:00 and leap seconds are refused by the resolution; the grammar says so.
  if (clock->hour > 23 || clock->minute > 59 || clock->second > 59) return false;
  const char* r = skip_spaces(q);
  clock->has_zone = (*r == '+' || *r == '-') && is_digit(r[1]);
  if (clock->has_zone) {
    bool negative = *r == '-';
    ++r;
    uint32_t digits, minutes;
    if (is_digit(r[1]) && r[2] == ':') {  // hh:mm
      if (!read_digits(r, 2, &digits) || digits > 23) return false;
      ++r;
      if (!read_digits(r, 2, &minutes) || minutes > 59) return false;
      digits = digits * 100 + minutes;
    } else if (!read_digits(r, 4, &digits)) {
      return false;
    }
    clock->zone = negative ? -DateValue{digits} : DateValue{digits};
    q = r;
  }
  p = q;
  return true;
}

// What follows the items: spaces and parenthesised comments, which the
// scanner skips (an unclosed comment ends the text), then the end.
bool at_end(const char* p) {
  for (;;) {
    p = skip_spaces(p);
    if (*p != '(') return *p == '\0';
    int depth = 0;
    do {
      if (*p == '\0') return true;
      if (*p == '(') ++depth;
      else if (*p == ')') --depth;
      ++p;
    } while (depth > 0);
  }
}

enum class Layout { kMail, kYearMonthDay, kDefault };

// The items of the text, in their order there.
struct Items {
  bool has_weekday = false;
  int32_t weekday = 0;
  Layout layout = Layout::kMail;
  uint32_t year = 0, month = 0, day = 0;
  bool has_clock = false;
  ClockTime clock = {};
  int zone_kind = 0;  // 0: no zone word
  DateValue zone_value = 0;
  bool zone_before_year = false;  // the default layout: "05:53:44 EDT 2021"
  bool has_bare_year = false;
};

bool read_items(const char* p, Items* items) {
  p = skip_spaces(p);
  if (is_letter(*p) && read_short_name(p, DAY_NAME, &items->weekday)) {
    items->has_weekday = true;
    p = skip_spaces(p);
    if (*p == ',') p = skip_spaces(p + 1);
  }

  int32_t month;
  if (is_letter(*p)) {
    // Jun  2 05:53:44 [zone] [2021] [zone]
    if (!read_short_name(p, MONTH_NAME, &month)) return false;
    items->layout = Layout::kDefault;
    items->month = static_cast<uint32_t>(month);
    p = skip_spaces(p);
    if (!read_short_number(p, &items->day)) return false;
  } else if (is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3])) {
    // 2021-06-02
    items->layout = Layout::kYearMonthDay;
    if (!read_digits(p, 4, &items->year) || *p != '-') return false;
    ++p;
    if (!read_digits(p, 2, &items->month) || *p != '-') return false;
    ++p;
    if (!read_digits(p, 2, &items->day)) return false;
    if (items->month < 1 || items->month > 12) return false;
  } else {
    // 02 Jun 2021
    items->layout = Layout::kMail;
    if (!read_short_number(p, &items->day)) return false;
    p = skip_spaces(p);
    if (!read_short_name(p, MONTH_NAME, &month)) return false;
    items->month = static_cast<uint32_t>(month);
    p = skip_spaces(p);
    if (!read_digits(p, 4, &items->year)) return false;
  }
  if (items->day < 1 || items->day > 31) return false;
  if (items->layout != Layout::kDefault && items->year < 1000) return false;

  // A clock time needs a space before it, or its digits would join the
  // date's; without one the default layout's day is not a day but a year.
  // A year-month-day date may instead be joined to it by a glued T.
  const char* q = skip_spaces(p);
  bool joined = items->layout == Layout::kYearMonthDay && (*p == 'T' || *p == 't') &&
                is_digit(p[1]);
  if (joined) q = p + 1;
  if (q != p && is_digit(*q)) {
    if (!read_clock(q, &items->clock)) return false;
    items->has_clock = true;
    p = q;
  } else if (items->layout == Layout::kDefault) {
    return false;
  }

  q = skip_spaces(p);
  if (is_letter(*q)) {
    // A letter glued to the date's digits may join the date to a time.
    if (q == p && !items->has_clock) return false;
    if (items->clock.has_zone || !read_zone_word(q, &items->zone_kind, &items->zone_value))
      return false;
    items->zone_before_year = true;
    p = q;
  }
  if (items->layout == Layout::kDefault) {
    q = skip_spaces(p);
    if (q != p && is_digit(*q)) {
      if (!read_digits(q, 4, &items->year) || items->year < 1000) return false;
      items->has_bare_year = true;
      p = skip_spaces(q);
      if (items->zone_kind == 0 && !items->clock.has_zone && is_letter(*p)) {
        if (!read_zone_word(p, &items->zone_kind, &items->zone_value)) return false;
        items->zone_before_year = false;
      }
    }
  }
  return at_end(p);
}

void apply_zone_word(const Items& items, DateParseState* state) {
  date_zone(state, items.zone_value, items.zone_kind == DAYLIGHT_ZONE ? DST_ON : DST_OFF);
  ++state->zone_count;
}

// Each three-letter word names the first month or day that starts with it:
// "sep" is September, "thu" Thursday. The nineteen names sit in a table of
// 64 slots indexed by a multiplicative hash of their letters, which no two
// of them share; a look-up is one multiplication and one compare, with no
// branch for the word's value to mispredict.
struct ShortName {
  uint32_t letters = 0;  // packed small letters; 0: the slot is free
  int kind = 0;
  int32_t value = 0;
};
constexpr int kShortNameSlotBits = 6;
constexpr uint32_t kShortNameMultiplier = 232341;  // found by search: no collisions
constexpr uint32_t short_name_slot(uint32_t letters) {
  return (letters * kShortNameMultiplier) >> (32 - kShortNameSlotBits);
}

struct ShortNameTable {
  ShortName slots[1 << kShortNameSlotBits];
  constexpr ShortNameTable() : slots() {
    const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    const char* const days[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
    for (int i = 0; i < 12; ++i) add(months[i], MONTH_NAME, i + 1);
    for (int i = 0; i < 7; ++i) add(days[i], DAY_NAME, i);
  }
  constexpr void add(const char* name, int kind, int32_t value) {
    uint32_t letters = pack(name[0], name[1], name[2]);
    ShortName& slot = slots[short_name_slot(letters)];
    // A collision leaves a slot taken twice, which the compile-time check
    // below refuses.
    if (slot.letters != 0) slot.kind = -1;
    else slot = ShortName{letters, kind, value};
  }
  constexpr bool has_collision() const {
    for (const ShortName& slot : slots)
      if (slot.kind < 0) return true;
    return false;
  }
};
constexpr ShortNameTable kShortNames;
static_assert(!kShortNames.has_collision(), "the short-name hash must keep the names apart");

}  // namespace

int date_short_name(const char* letters, DateValue* value) {
  if (!is_letter(letters[0]) || !is_letter(letters[1]) || !is_letter(letters[2])) return 0;
  uint32_t key = lower(pack(letters[0], letters[1], letters[2]));
  const ShortName& slot = kShortNames.slots[short_name_slot(key)];
  if (slot.letters != key) return 0;
  *value = slot.value;
  return slot.kind;
}

bool date_fast_parse(const char* text, DateParseState* state) {
  Items items;
  if (!read_items(text, &items)) return false;

  if (items.has_weekday) {
    date_weekday(state, 1, items.weekday);
    ++state->day_count;
  }
  if (items.layout == Layout::kDefault) date_calendar(state, items.month, items.day);
  else date_calendar_year(state, items.month, items.day, items.year);
  ++state->date_count;
  if (items.has_clock) {
    const ClockTime& c = items.clock;
    if (!c.has_zone) date_clock(state, c.hour, c.minute, c.second, MERIDIAN_24);
    else if (c.has_seconds) date_clock_seconds_zone(state, c.hour, c.minute, c.second, c.zone);
    else date_clock_zone(state, c.hour, c.minute, c.zone);
    ++state->time_count;
  }
  if (items.zone_kind != 0 && items.zone_before_year) apply_zone_word(items, state);
  // After a date and a clock time a number standing alone is the year.
  if (items.has_bare_year) date_bare_number(state, items.year);
  if (items.zone_kind != 0 && !items.zone_before_year) apply_zone_word(items, state);
  return true;
}
