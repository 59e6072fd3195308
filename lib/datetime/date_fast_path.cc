// The fast path of get_date: mail dates ("Wed, 02 Jun 2021 05:53:44 +0900"),
// year-month-day dates ("2021-06-02 05:53:44", "2021-06-02T05:53:44.25+09:00")
// and the C library's default layout ("Wed Jun  2 05:53:44 2021"), read in
// one pass. Tokens end where the scanner ends them, and the record is filled
// through the grammar's own actions in the order the grammar calls them; any
// text that strays from these layouts is left to the grammar.
//
// A file of dates mixes the layouts line by line, so a branch whose way
// depends on the layout, or on a value that varies from line to line, is
// mispredicted often. The layout is therefore decided once, each layout has
// its own reader (with its own copies of the shared steps, so that their
// branches see one layout each), and the steps that vary within a layout (a
// padding space, the comma after a weekday, the offset's sign) are taken
// without a branch. Elsewhere a branch stays: a position worked out without
// one makes every later read wait for the bytes before it, which costs more
// than the branches that the processor predicts. Each way out to the
// grammar is marked unlikely, so that a text the fast path takes runs
// straight through, every check a branch not taken.
#include "lib/datetime/date_fast_path.h"

#include "date_grammar.h"

#define FAST_PATH_INLINE __attribute__((always_inline)) inline

namespace {

// The scanner's classes of the C locale, one look-up each, whatever the
// process's locale; bytes from 0x80 upwards belong to none.
enum CharClass : uint8_t { kSpace = 1, kLetter = 2, kPeriod = 4, kSign = 8 };
struct ClassTable {
  uint8_t of[256];
  constexpr ClassTable() : of() {
    for (int c = 0; c < 256; ++c) {
      bool space = c == ' ' || (c >= '\t' && c <= '\r');
      bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      of[c] = static_cast<uint8_t>((space ? kSpace : 0) | (letter ? kLetter : 0) |
                                   (c == '.' ? kPeriod : 0) |
                                   (c == '+' || c == '-' ? kSign : 0));
    }
  }
};
constexpr ClassTable kClasses;
constexpr uint8_t class_of(char c) { return kClasses.of[static_cast<unsigned char>(c)]; }
constexpr bool is_space(char c) { return class_of(c) & kSpace; }
constexpr bool is_letter(char c) { return class_of(c) & kLetter; }
// A word runs on through letters and periods.
constexpr bool continues_word(char c) { return class_of(c) & (kLetter | kPeriod); }

// A digit's value, and 10 or more for any other byte: the bytes below '0'
// wrap round to large values, so one unsigned compare tests a digit.
constexpr uint32_t digit_value(char c) { return static_cast<unsigned char>(c - '0'); }
constexpr bool is_digit(char c) { return digit_value(c) < 10; }

FAST_PATH_INLINE const char* skip_spaces(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

// Exactly COUNT digits and no more: a longer run is one other number. Each
// byte is read only once the one before it is known not to end the text.
template <int count>
FAST_PATH_INLINE bool read_digits(const char*& p, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t d = digit_value(p[i]);
    if (d > 9) [[unlikely]] return false;
    v = v * 10 + d;
  }
  if (is_digit(p[count])) [[unlikely]] return false;
  p += count;
  *value = v;
  return true;
}

// One or two digits and no more.
FAST_PATH_INLINE bool read_short_number(const char*& p, uint32_t* value) {
  uint32_t first = digit_value(p[0]);
  if (first > 9) [[unlikely]] return false;
  uint32_t second = digit_value(p[1]);
  if (second > 9) {
    *value = first;
    p += 1;
    return true;
  }
  if (is_digit(p[2])) [[unlikely]] return false;
  *value = first * 10 + second;
  p += 2;
  return true;
}

constexpr bool is_day(uint32_t day) { return day - 1 < 31; }

// Each three-letter word names the first month or day that starts with it:
// "sep" is September, "thu" Thursday. The nineteen names sit in a table of
// 64 slots indexed by a multiplicative hash of their letters, which no two
// of them share; a look-up is one multiplication and one compare, with no
// branch for the word's value to mispredict.
constexpr uint32_t pack(char a, char b, char c) {
  return static_cast<uint32_t>(static_cast<unsigned char>(a)) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(c));
}

// The 0x20 bit of each byte makes a capital small. Only the two cases of a
// small letter come out as that letter, so three bytes that come out as a
// name are letters.
constexpr uint32_t lower(uint32_t packed) { return packed | 0x202020; }

struct ShortName {
  uint64_t key = 0;  // the kind above the packed small letters; 0: the slot is free
  int32_t value = 0;
};
constexpr uint64_t short_name_key(int kind, uint32_t letters) {
  return uint64_t{static_cast<uint32_t>(kind)} << 32 | letters;
}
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
    if (slot.key != 0) slot.value = -1;
    else slot = ShortName{short_name_key(kind, letters), value};
  }
  constexpr bool has_collision() const {
    for (const ShortName& slot : slots)
      if (slot.value < 0) return true;
    return false;
  }
};
constexpr ShortNameTable kShortNames;
static_assert(!kShortNames.has_collision(), "the short-name hash must keep the names apart");

// The slot of the three bytes at P, lowered. A byte is read only once the
// one before it is known not to end the text; past the end, the text's
// final NUL is read again, which no name contains.
FAST_PATH_INLINE const ShortName& short_name_at(const char* p, uint32_t* letters) {
  const char* second = p + (p[0] != '\0');
  const char* third = second + (*second != '\0');
  *letters = lower(pack(p[0], *second, *third));
  return kShortNames.slots[short_name_slot(*letters)];
}

// A three-letter name of KIND at P, ended as the scanner ends a word.
FAST_PATH_INLINE bool read_short_name(const char*& p, int kind, int32_t* value) {
  uint32_t letters;
  const ShortName& slot = short_name_at(p, &letters);
  // A match means three letters, so the byte after them is still text.
  if (slot.key != short_name_key(kind, letters) || continues_word(p[3])) [[unlikely]] return false;
  p += 3;
  *value = slot.value;
  return true;
}

// The scanner's reading of each one-letter word, looked up once: "Z" ends
// most of the times machines write in UTC, and a look-up costs more than
// the rest of such a line.
struct LetterWords {
  int kind[26];
  DateValue value[26];
  __attribute__((noinline, cold)) LetterWords() {
    for (int i = 0; i < 26; ++i) {
      char word[] = {static_cast<char>('a' + i), '\0'};
      kind[i] = date_lookup_word(word, &value[i]);
    }
  }
};
FAST_PATH_INLINE const LetterWords& letter_words() {
  static const LetterWords words;
  return words;
}

// A zone word ("GMT", "edt", "Z") at P, through the scanner's own look-up.
// Words with periods, and longer words, are left to the grammar.
constexpr int kLongestZoneWord = 4;
FAST_PATH_INLINE bool read_zone_word(const char*& p, int* kind, DateValue* value) {
  char word[kLongestZoneWord + 1];
  int length = 0;
  while (is_letter(p[length])) {
    if (length == kLongestZoneWord) [[unlikely]] return false;
    word[length] = p[length];
    ++length;
  }
  if (length == 0 || p[length] == '.') [[unlikely]] return false;
  int k;
  if (length == 1) {
    // The 0x20 bit makes a capital small, as the scanner's look-up does.
    int letter = (word[0] | 0x20) - 'a';
    const LetterWords& words = letter_words();
    k = words.kind[letter];
    *value = words.value[letter];
  } else {
    word[length] = '\0';
    k = date_lookup_word(word, value);
  }
  if (k != STANDARD_ZONE && k != DAYLIGHT_ZONE) [[unlikely]] return false;
  *kind = k;
  p += length;
  return true;
}

// [+-]hhmm or [+-]hh:mm at P, which holds a sign and a digit, as the
// scanner gives it: the sign times hhmm. With a colon the scanner checks
// the range; an offset out of it is no zone the grammar takes.
FAST_PATH_INLINE bool read_numeric_zone(const char*& p, DateValue* zone) {
  const char* q = p + 1;
  uint32_t hours = digit_value(q[1]);
  if (hours > 9) [[unlikely]] return false;
  hours += digit_value(q[0]) * 10;
  bool colon = q[2] == ':';
  q += 2 + colon;
  uint32_t minutes;
  if (!read_digits<2>(q, &minutes) || (colon && (hours > 23 || minutes > 59))) [[unlikely]]
    return false;
  // Either sign is common: the value is the sign times the digits, with no branch.
  DateValue sign = 1 - 2 * DateValue{*p == '-'};
  *zone = sign * DateValue{hours * 100 + minutes};
  p = q;
  return true;
}

// hh:mm or hh:mm:ss[.fraction], with a numeric zone [+-]hhmm or [+-]hh:mm
// after it if any.
struct ClockTime {
  uint32_t hour, minute, second;
  bool has_seconds;
  bool has_zone;
  DateValue zone;  // as the scanner gives it: the sign times the digits
};

// The clock time at P; P is left past the spaces after it.
FAST_PATH_INLINE bool read_clock(const char*& p, ClockTime* clock) {
  const char* q = p;
  if (!read_short_number(q, &clock->hour) || *q != ':') [[unlikely]] return false;
  ++q;
  if (!read_digits<2>(q, &clock->minute)) [[unlikely]] return false;
  clock->second = 0;
  clock->has_seconds = *q == ':';
  if (clock->has_seconds) [[likely]] {
    ++q;
    if (!read_digits<2>(q, &clock->second)) [[unlikely]] return false;
    // A fraction of a second is dropped.
    if (*q == '.' && is_digit(q[1]))
      for (q += 2; is_digit(*q);) ++q;
  }
  // 24:00 and leap seconds are refused by the resolution; the grammar says so.
  if ((clock->hour > 23) | (clock->minute > 59) | (clock->second > 59)) [[unlikely]] return false;
  q = skip_spaces(q);
  clock->has_zone = (class_of(*q) & kSign) && is_digit(q[1]);
  if (clock->has_zone) {
    if (!read_numeric_zone(q, &clock->zone)) [[unlikely]] return false;
    q = skip_spaces(q);
  }
  p = q;
  return true;
}

// What follows the items: parenthesised comments, which the scanner skips
// (an unclosed comment ends the text), and spaces, then the end. P stands
// after spaces.
FAST_PATH_INLINE bool at_end(const char* p) {
  while (*p == '(') [[unlikely]] {
    int depth = 0;
    do {
      if (*p == '\0') return true;
      if (*p == '(') ++depth;
      else if (*p == ')') --depth;
      ++p;
    } while (depth > 0);
    p = skip_spaces(p);
  }
  return *p == '\0';
}

enum class Layout { kMail, kYearMonthDay, kDefault };

// The items of the text, in their order there.
struct Items {
  bool has_weekday = false;
  int32_t weekday = 0;
  uint32_t year = 0, month = 0, day = 0;
  bool has_clock = false;
  ClockTime clock = {};
  int zone_kind = 0;  // 0: no zone word
  DateValue zone_value = 0;
  bool zone_before_year = false;  // the default layout: "05:53:44 EDT 2021"
  bool has_bare_year = false;
};

// What may follow a date with its year, which ends at P: a clock time at Q
// (past spaces, or past a glued T), a zone word, then the end. A clock
// time needs something between it and the date, or its digits would join
// the date's; so does a zone word without a clock time before it.
FAST_PATH_INLINE bool read_after_date(const char* p, const char* q, Items* items) {
  bool apart = q != p;
  if (apart && is_digit(*q)) {
    if (!read_clock(q, &items->clock)) [[unlikely]] return false;
    items->has_clock = apart = true;
  }
  if (is_letter(*q)) {
    if (!apart || items->clock.has_zone ||
        !read_zone_word(q, &items->zone_kind, &items->zone_value)) [[unlikely]]
      return false;
    q = skip_spaces(q);
  }
  return at_end(q);
}

// 02 Jun 2021 [05:53:44 [+0900]] [zone], from the day's digit at P.
bool read_mail(const char* p, Items* items) {
  if (!read_short_number(p, &items->day)) [[unlikely]] return false;
  p = skip_spaces(p);
  int32_t month;
  if (!read_short_name(p, MONTH_NAME, &month)) [[unlikely]] return false;
  items->month = static_cast<uint32_t>(month);
  p = skip_spaces(p);
  if (!read_digits<4>(p, &items->year)) [[unlikely]] return false;
  if (!is_day(items->day) || items->year < 1000) [[unlikely]] return false;
  return read_after_date(p, skip_spaces(p), items);
}

// 2021-06-02[( |T)05:53:44[.25] [+09:00]] [zone], from P, where four
// digits stand.
bool read_year_month_day(const char* p, Items* items) {
  items->year = digit_value(p[0]) * 1000 + digit_value(p[1]) * 100 + digit_value(p[2]) * 10 +
                digit_value(p[3]);
  // Each byte is read once the one before it is known not to end the text.
  if (p[4] != '-' || !is_digit(p[5]) || !is_digit(p[6]) || p[7] != '-' || !is_digit(p[8]) ||
      !is_digit(p[9]) || is_digit(p[10])) [[unlikely]]
    return false;
  items->month = digit_value(p[5]) * 10 + digit_value(p[6]);
  items->day = digit_value(p[8]) * 10 + digit_value(p[9]);
  if (items->month - 1 >= 12 || !is_day(items->day) || items->year < 1000) [[unlikely]]
    return false;
  p += 10;
  // A T glued to the date may join the time to it. The 0x20 bit makes T
  // small, and nothing else t; the byte after the T is read only when
  // there is one.
  bool joined = ((*p | 0x20) == 't') & is_digit(p[*p != '\0']);
  const char* after_spaces = skip_spaces(p);
  return read_after_date(p, joined ? p + 1 : after_spaces, items);
}

// Jun  2 05:53:44 [zone] [2021] [zone], from P, where a letter stands.
bool read_default(const char* p, Items* items) {
  int32_t month;
  if (!read_short_name(p, MONTH_NAME, &month)) [[unlikely]] return false;
  items->month = static_cast<uint32_t>(month);
  // A day below ten is often padded with a second space: the first two
  // spaces are stepped over without a branch.
  p += is_space(*p);
  p += is_space(*p);
  p = skip_spaces(p);
  if (!read_short_number(p, &items->day) || !is_day(items->day)) [[unlikely]] return false;
  // Without a space before the clock time the day is not a day but a year.
  if (!is_space(*p)) [[unlikely]] return false;
  p = skip_spaces(p);
  if (!read_clock(p, &items->clock)) [[unlikely]] return false;
  items->has_clock = true;
  if (is_letter(*p)) {
    if (items->clock.has_zone ||
        !read_zone_word(p, &items->zone_kind, &items->zone_value)) [[unlikely]]
      return false;
    items->zone_before_year = true;
    // A year glued to the word would be part of no item.
    if (!is_space(*p)) return at_end(p);
    p = skip_spaces(p);
  }
  // The clock time's digits end before any space, so a digit here stands apart.
  if (is_digit(*p)) {
    if (!read_digits<4>(p, &items->year) || items->year < 1000) [[unlikely]] return false;
    items->has_bare_year = true;
    p = skip_spaces(p);
    if (items->zone_kind == 0 && !items->clock.has_zone && is_letter(*p)) {
      if (!read_zone_word(p, &items->zone_kind, &items->zone_value)) [[unlikely]] return false;
      items->zone_before_year = false;
      p = skip_spaces(p);
    }
  }
  return at_end(p);
}

FAST_PATH_INLINE void apply_zone_word(const Items& items, DateParseState* state) {
  date_zone(state, items.zone_value, items.zone_kind == DAYLIGHT_ZONE ? DST_ON : DST_OFF);
  ++state->zone_count;
}

// The grammar's actions for the items, in its order. A copy for each
// layout keeps each of its branches to one layout.
template <Layout layout>
FAST_PATH_INLINE void apply_items(const Items& items, DateParseState* state) {
  if (items.has_weekday) {
    date_weekday(state, 1, items.weekday);
    ++state->day_count;
  }
  if (layout == Layout::kDefault) date_calendar(state, items.month, items.day);
  else date_calendar_year(state, items.month, items.day, items.year);
  ++state->date_count;
  // The default layout always has its clock time.
  if (layout == Layout::kDefault || items.has_clock) {
    const ClockTime& c = items.clock;
    if (!c.has_zone) date_clock(state, c.hour, c.minute, c.second, MERIDIAN_24);
    else if (c.has_seconds) date_clock_seconds_zone(state, c.hour, c.minute, c.second, c.zone);
    else date_clock_zone(state, c.hour, c.minute, c.zone);
    ++state->time_count;
  }
  if (layout != Layout::kDefault) {
    if (items.zone_kind != 0) apply_zone_word(items, state);
    return;
  }
  if (items.zone_kind != 0 && items.zone_before_year) apply_zone_word(items, state);
  // After a date and a clock time a number standing alone is the year.
  if (items.has_bare_year) date_bare_number(state, items.year);
  if (items.zone_kind != 0 && !items.zone_before_year) apply_zone_word(items, state);
}

}  // namespace

int date_short_name(const char* letters, DateValue* value) {
  uint32_t packed;
  const ShortName& slot = short_name_at(letters, &packed);
  if (static_cast<uint32_t>(slot.key) != packed) return 0;
  *value = slot.value;
  return static_cast<int>(slot.key >> 32);
}

bool date_fast_parse(const char* text, DateParseState* state) {
  Items items;
  const char* p = skip_spaces(text);
  if (is_letter(*p) && read_short_name(p, DAY_NAME, &items.weekday)) {
    items.has_weekday = true;
    // A comma may follow the name, and then mostly one space; files mix
    // layouts with and without a comma, so both are stepped over without
    // a branch.
    p = skip_spaces(p);
    p += *p == ',';
    p += is_space(*p);
    p = skip_spaces(p);
  }
  if (is_letter(*p)) {
    if (!read_default(p, &items)) [[unlikely]] return false;
    apply_items<Layout::kDefault>(items, state);
  } else if (is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3])) {
    if (!read_year_month_day(p, &items)) [[unlikely]] return false;
    apply_items<Layout::kYearMonthDay>(items, state);
  } else {
    if (!read_mail(p, &items)) [[unlikely]] return false;
    apply_items<Layout::kMail>(items, state);
  }
  return true;
}
