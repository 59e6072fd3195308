// Internal interface of the free-form date parser: the per-call parse state
// that the scanner, the grammar's actions and the resolution of get_date
// share. Nothing here leaves the library.
#pragma once

#include <limits.h>
#include <stdint.h>
#include <time.h>

struct date_reference;

enum DstMode { DST_ON = 0, DST_OFF = 1, DST_MAYBE = 2 };
enum MeridianKind { MERIDIAN_AM = 0, MERIDIAN_PM = 1, MERIDIAN_24 = 2 };

// Token values are carried as the sign times the digits' value, which fits
// 32 bits unsigned (or a word table's value), so that a relative item can
// tell a product that leaves the 32-bit range from a small one. Fields that
// hold calendar and clock values keep only the low 32 bits and wrap, as the
// grammar expects.
typedef int64_t DateValue;
// A number written with leading zeros whose digits may hold a year of three
// digits or more ("0099", "00991231"; the value up to 99, or up to 999999
// with seven digits or more) carries kPaddedNumber added with its sign, far
// beyond any other value, so that the year it gives is taken as written.
// Actions read a number through date_number() or through its low 32 bits,
// which drop the mark.
constexpr DateValue kPaddedNumber = DateValue{1} << 40;
inline bool date_padded(DateValue value) {
  return value >= kPaddedNumber / 2 || value <= -kPaddedNumber / 2;
}
inline DateValue date_number(DateValue value) {
  return value >= kPaddedNumber / 2    ? value - kPaddedNumber
         : value <= -kPaddedNumber / 2 ? value + kPaddedNumber
                                       : value;
}

struct DateParseState {
  const char* input_position = "";  // never null, even in a record not yet set up
  // Just past the last run of digits the scanner read: a letter t or a
  // period found there is glued to those digits.
  const char* digits_end = nullptr;
  int32_t dst_mode;
  DateValue weekday_ordinal;
  int32_t weekday_number;
  int32_t date_count;
  int32_t day_count;
  int32_t relative_count;
  int32_t time_count;
  int32_t zone_count;
  int32_t zone_minutes_west;
  uint32_t day, month, year;
  // Whether a year up to 99 is the year as written: one written with three
  // digits or more ("0099"), or the reference time's. The 64-bit entry
  // leaves it as it is; get_date reads every year up to 99 as a two-digit
  // one.
  bool year_as_written;
  uint32_t hour, minute, second;
  int32_t meridian;
  // Accumulated in 64 bits. Once either sum, or one of its amounts, leaves
  // the 32-bit range, get_date fails (relative_overflow); the 64-bit entry
  // fails only where a sum leaves 64 bits (relative_overflow_64), which
  // stops the sums.
  int64_t relative_months;
  int64_t relative_seconds;
  bool relative_overflow;
  bool relative_overflow_64;
  // "@SECONDS": the text names this instant, whatever the zone. Kept in 64
  // bits; each entry point checks that it fits its own range.
  bool has_epoch;
  int64_t epoch_seconds;
  // Times without a zone are read with the offset the local zone had at
  // that instant; otherwise with the reference record's standard offset
  // and the daylight-saving hour.
  bool local_zone;
  // The local zone's rules, as this thread set them up for the call.
  const struct ZoneTable* zone_table;
  // The 64-bit entry's reading: years as written, and every step checked
  // for the overflow of 64 bits rather than for the 32-bit range.
  bool wide;
};
// The one record that the exported getdate_yyparse runs over; get_date keeps
// its own on its stack.
extern DateParseState date_parse_state;

// The generated parser over STATE: 0 accepted, 1 syntax error, 2 stack
// exhausted.
int date_grammar_parse(DateParseState* state);

// Scanner: the next token's kind from STATE->input_position, its value in
// *value for the kinds that carry one.
int date_next_token(DateParseState* state, DateValue* value);
// The same over date_parse_state.
int date_next_token(DateValue* value);
// Kind of the collected WORD (at most 19 characters); may rewrite WORD.
int date_lookup_word(char* word, DateValue* value);
// The parser's error hook: prints nothing.
int date_parse_error(DateParseState* state, const char* message);

// Grammar actions.
void date_clock(DateParseState* state, DateValue hour, DateValue minute, DateValue second,
                DateValue meridian);
void date_clock_zone(DateParseState* state, DateValue hour, DateValue minute, DateValue zone);
void date_clock_seconds_zone(DateParseState* state, DateValue hour, DateValue minute,
                             DateValue second, DateValue zone);
void date_zone(DateParseState* state, DateValue minutes_west, int32_t dst_mode);
void date_weekday(DateParseState* state, DateValue ordinal, DateValue number);
void date_calendar(DateParseState* state, DateValue month, DateValue day);
void date_calendar_year(DateParseState* state, DateValue month, DateValue day,
                        DateValue year);
void date_relative_seconds(DateParseState* state, DateValue count, DateValue seconds_per_unit);
void date_relative_months(DateParseState* state, DateValue count, DateValue months_per_unit);
void date_ago(DateParseState* state);
void date_bare_number(DateParseState* state, DateValue value);
// A calendar date and a time joined by a glued t; false when the time's
// digits do not follow the letter at once.
bool date_date_and_time(DateParseState* state, DateValue glued);
// The same with the date written as one number (yyyymmdd).
bool date_number_date_and_time(DateParseState* state, DateValue date, DateValue glued);
// yyyymmddhhmmss read from the calendar files' layout, with the numeric
// zone written after it when HAS_ZONE.
void date_basic_date_time(DateParseState* state, DateValue packed, bool has_zone,
                          DateValue zone);
// The one-letter zone t, where the scanner took the letter for a separator.
void date_letter_t_zone(DateParseState* state, int32_t dst_mode);
void date_epoch(DateParseState* state, DateValue seconds);

// Sets up the local zone's rules when TZ has changed since this thread's
// last call.
void date_zone_setup();
// Tests only: forget the set-up and the shared tables, so that the next call
// sets the zone up from nothing. No other thread may be parsing.
void date_zone_forget();

// get_date and get_date64 without their fast path: every text goes through
// the grammar. The tests hold the fast path against them.
int32_t get_date_grammar_only(const char* text, const struct date_reference* now);
int get_date64_grammar_only(const char* text, const int64_t* now, int64_t* result);

// Resolution. Times are 64-bit here; get_date checks the 32-bit range.
inline bool date_fits_32_bits(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }
// An instant on the way to the result: within 32 bits for get_date. The
// 64-bit entry checks its range on the result only, since a step may bring
// a date into it; on the way an instant stays within 2^52 seconds (some 140
// million years) of 1970, so that no step after it can overflow.
constexpr int64_t kDateReach = int64_t{1} << 52;
inline bool date_fits(bool wide, int64_t value) {
  return wide ? value >= -kDateReach && value <= kDateReach : date_fits_32_bits(value);
}
// The range of the 64-bit entries: the calendar dates 0100-01-01 to
// 9999-12-31.
constexpr int64_t kDateFirstYear = 100;
constexpr int64_t kDateLastYear = 9999;
// Two-digit years: 0-37 are 2000-2037, 38-99 are 1938-1999.
inline uint32_t date_window_year(uint32_t year) {
  return year <= 37 ? year + 2000 : year <= 99 ? year + 1900 : year;
}
// A calendar date and clock time read in STATE's zone; YEAR is the full
// year, through the window where it was one.
bool date_convert(const DateParseState& state, uint32_t month, uint32_t day, uint32_t year,
                  uint32_t hour, uint32_t minute, uint32_t second, int32_t meridian,
                  int32_t dst_mode, int64_t* value);
// The steps of relative items from START, as distances in seconds: MONTHS
// calendar months, the day and clock kept; and the weekday NUMBER (0 for
// Sunday) with its ORDINAL.
bool date_relative_month(const DateParseState& state, int64_t start, int64_t months,
                         int64_t* delta);
bool date_relative_weekday(const DateParseState& state, int64_t start, DateValue ordinal,
                           int32_t number, int64_t* delta);
// The first instant of the local day that LOCAL, a broken-down local time
// under TABLE, falls on.
bool date_local_midnight(const struct ZoneTable* table, const struct tm& local,
                         int64_t* midnight);
// VALUE in local time under the rules this thread set up for the call, kept
// for the next conversion of the same value.
bool date_kept_local_time(int64_t value, struct tm* out);
// The seconds from B to A, both broken down by year, day of the year and
// clock.
int64_t date_tm_difference(const struct tm* a, const struct tm* b);
// The reference record the library makes for TIME in the local zone: its
// timezone is the offset of the local time then, in minutes west, with an
// hour added when daylight saving is in force. A caller's record with this
// figure names the local zone.
bool date_local_reference(int32_t time, struct date_reference* record);
