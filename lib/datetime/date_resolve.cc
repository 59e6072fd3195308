// get_date and the resolution of a parsed date text: the grammar's actions
// collect items into the call's parse state, then the calendar conversion,
// the clock rules, the zone and the relative items turn them into a date-time
// value. What is kept from one call to the next is each thread's own, so
// that threads parse at once without waiting for one another.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "tessel.h"
#include "lib/datetime/date_fast_path.h"
#include "lib/datetime/date_parse.h"
#include "lib/zone/civil.h"
#include "lib/zone/zone_setup.h"
#include "platform/host/host_calls.h"

namespace {

using civil::days_from_civil;
using civil::kSecondsPerDay;

bool fits_32_bits(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// A local conversion kept for reuse: the value, the zone rules' generation
// and the broken-down result.
struct KeptLocalTime {
  bool valid = false;
  unsigned generation = 0;
  int64_t value = 0;
  struct tm tm = {};

  bool holds(int64_t v, unsigned now) const { return valid && generation == now && value == v; }
  void keep(int64_t v, unsigned now, const struct tm& result) {
    valid = true;
    generation = now;
    value = v;
    tm = result;
  }
};

// What each thread keeps from one call to the next, in one record, so that
// a call finds all of it from one look-up of the thread's storage.
struct ThreadDates {
  // The zone rules as this thread took them from the process's set-up.
  ZoneSetup zone;
  // The reference time's conversion, the same from one call to the next
  // while the reference stays; and the last other conversion of the call.
  KeptLocalTime kept_reference, kept_other;
  // The record for the current time, and the second it was made for.
  bool clock_valid = false;
  unsigned clock_generation = 0;
  time_t last_clock = 0;
  struct date_reference clock_reference = {};
  // The library's own figure for the last caller's record time.
  bool figure_valid = false;
  unsigned figure_generation = 0;
  int32_t figure_time = 0;
  int16_t figure = 0;
};
thread_local ThreadDates this_thread;

// The thread's record as a plain pointer: the compiler would otherwise look
// the thread's storage up again (a call) at each use after another call.
__attribute__((noinline)) ThreadDates& thread_dates() { return this_thread; }

// The zone rules were set up once at the start of the call; the conversion
// does not look at the environment again.
bool convert_local(int64_t value, struct tm* out) {
  return zone_local_time(this_thread.zone.table, value, out);
}

bool local_time(int64_t value, struct tm* out) {
  ThreadDates& t = this_thread;
  if (t.kept_reference.holds(value, t.zone.generation)) {
    *out = t.kept_reference.tm;
    return true;
  }
  if (t.kept_other.holds(value, t.zone.generation)) {
    *out = t.kept_other.tm;
    return true;
  }
  if (!convert_local(value, out)) return false;
  t.kept_other.keep(value, t.zone.generation, *out);
  return true;
}

bool reference_local_time(ThreadDates& t, int64_t value, struct tm* out) {
  if (!t.kept_reference.holds(value, t.zone.generation)) {
    if (!convert_local(value, out)) return false;
    t.kept_reference.keep(value, t.zone.generation, *out);
  }
  *out = t.kept_reference.tm;
  return true;
}

// The reference record standing for the current time: the clock read now,
// and the library's figure for it. It is worked out again only when the
// clock has moved on to another second or the zone rules were set up again,
// since the same second under the same rules gives the same record. A clock
// that cannot be read gives none: its -1 is no time to count from.
bool current_reference(ThreadDates& t, struct date_reference* here) {
  time_t clock = host().time(nullptr);
  if (clock == static_cast<time_t>(-1)) return false;
  if (t.clock_valid && t.clock_generation == t.zone.generation && clock == t.last_clock) {
    *here = t.clock_reference;
    return true;
  }
  if (!fits_32_bits(clock) || !date_local_reference(static_cast<int32_t>(clock), here))
    return false;
  t.clock_valid = true;
  t.clock_generation = t.zone.generation;
  t.last_clock = clock;
  t.clock_reference = *here;
  return true;
}

// Whether a caller's record holds the library's own figure for its time, so
// that times without a zone are read in the local zone. The answer is kept
// while the record's time and the zone rules stay.
bool names_local_zone(ThreadDates& t, const struct date_reference& record) {
  if (!t.figure_valid || t.figure_generation != t.zone.generation ||
      t.figure_time != record.time) {
    struct date_reference own;
    if (!date_local_reference(record.time, &own)) return false;
    t.figure_valid = true;
    t.figure_generation = t.zone.generation;
    t.figure_time = record.time;
    t.figure = own.timezone;
  }
  return t.figure == record.timezone;
}

// Two-digit years: 0-37 are 2000-2037, 38-99 are 1938-1999.
uint32_t window_year(uint32_t year) {
  if (year <= 37) return year + 2000;
  if (year <= 99) return year + 1900;
  return year;
}

void accumulate(DateParseState* state, int64_t* total, int64_t amount) {
  if (state->relative_overflow) return;
  *total += amount;
  if (!fits_32_bits(amount) || !fits_32_bits(*total)) state->relative_overflow = true;
}

int64_t clock_seconds(const struct tm& tm) {
  return (int64_t{tm.tm_hour} * 60 + tm.tm_min) * 60 + tm.tm_sec;
}

// The distance from START to FUTURE, corrected by the change of the local
// clock between them, so that a daylight-saving switch of any size moves
// the result by its own amount. The nearest correction is taken: across
// midnight the plain difference of the clocks would be nearly a day off.
bool dst_correct(const struct tm& start_tm, int64_t start, int64_t future, int64_t* delta) {
  struct tm future_tm;
  if (!local_time(future, &future_tm)) return false;
  int64_t shift = (clock_seconds(start_tm) - clock_seconds(future_tm) + 36 * 3600) %
                      kSecondsPerDay -
                  12 * 3600;
  *delta = (future - start) + shift;
  return true;
}

bool relative_month(const DateParseState& state, int64_t start, int64_t months,
                    int64_t* delta) {
  struct tm tm;
  if (!local_time(start, &tm)) return false;
  int64_t total = 12 * (static_cast<int64_t>(tm.tm_year) + 1900) + tm.tm_mon + months;
  if (total < 0 || total / 12 > UINT32_MAX) return false;
  int64_t future;
  if (!date_convert(state, static_cast<uint32_t>(total % 12 + 1),
                    static_cast<uint32_t>(tm.tm_mday), static_cast<uint32_t>(total / 12),
                    static_cast<uint32_t>(tm.tm_hour), static_cast<uint32_t>(tm.tm_min),
                    static_cast<uint32_t>(tm.tm_sec), MERIDIAN_24, DST_MAYBE, &future))
    return false;
  // FUTURE may have been read in the text's zone, which may lie half a day
  // or more from the local one, or fall where the local clock jumped: the
  // correction is the whole difference of the wall clocks, days included,
  // between the local date and time aimed at and those of FUTURE.
  struct tm future_tm;
  if (!local_time(future, &future_tm)) return false;
  int64_t aimed = days_from_civil(window_year(static_cast<uint32_t>(total / 12)), total % 12 + 1,
                                  tm.tm_mday);
  int64_t shown = days_from_civil(int64_t{future_tm.tm_year} + 1900, future_tm.tm_mon + 1,
                                  future_tm.tm_mday);
  *delta = (future - start) + (aimed - shown) * kSecondsPerDay + clock_seconds(tm) -
           clock_seconds(future_tm);
  return true;
}

// The first such weekday on or after START's day, moved by whole weeks for
// an ordinal: 2 ("next") is one week further, 3 two weeks; -1 ("last") is
// one week back, the same weekday of the week before.
bool relative_weekday(int64_t start, DateValue ordinal, int32_t number, int64_t* delta) {
  struct tm tm;
  if (!local_time(start, &tm)) return false;
  int64_t t = start + ((number - tm.tm_wday + 7) % 7) * kSecondsPerDay;
  if (ordinal < 0) t += ordinal * 7 * kSecondsPerDay;
  else if (ordinal > 1) t += (ordinal - 1) * 7 * kSecondsPerDay;
  if (!fits_32_bits(t)) return false;
  return dst_correct(tm, start, t, delta);
}

// The first instant of the local day of a reference time broken down in
// LOCAL: the first midnight where the clock was put back across it, the
// jump where the clock jumped over it. Subtracting the wall-clock seconds
// since midnight is off by any switch in between.
bool local_midnight(const ZoneTable* table, const struct tm& local, int64_t* midnight) {
  int64_t wall_midnight =
      days_from_civil(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday) *
      kSecondsPerDay;
  WallReading reading;
  if (!zone_read_wall(table, wall_midnight, &reading)) return false;
  *midnight = reading.first;
  return true;
}

// The value of a numeric zone written as [+-]hhmm, in minutes west of UTC.
int32_t numeric_zone(DateValue written) {
  int32_t n = static_cast<int32_t>(static_cast<uint32_t>(written));
  return -(n % 100 + (n / 100) * 60);
}

uint32_t low_bits(DateValue value) { return static_cast<uint32_t>(value); }

}  // namespace

void date_zone_setup() { zone_setup(this_thread.zone); }

void date_zone_forget() {
  zone_setup_forget();
  this_thread.zone.table = nullptr;
  this_thread.zone.zone = ZoneValue{};
}

int date_parse_error(DateParseState*, const char*) { return 0; }

void date_clock(DateParseState* state, DateValue hour, DateValue minute, DateValue second,
                DateValue meridian) {
  DateParseState& s = *state;
  s.hour = low_bits(hour);
  s.minute = low_bits(minute);
  s.second = low_bits(second);
  s.meridian = static_cast<int32_t>(meridian);
}

void date_clock_zone(DateParseState* state, DateValue hour, DateValue minute, DateValue zone) {
  DateParseState& s = *state;
  s.hour = low_bits(hour);
  s.minute = low_bits(minute);
  s.meridian = MERIDIAN_24;
  s.dst_mode = DST_OFF;
  s.zone_minutes_west = numeric_zone(zone);
}

void date_clock_seconds_zone(DateParseState* state, DateValue hour, DateValue minute,
                             DateValue second, DateValue zone) {
  date_clock_zone(state, hour, minute, zone);
  state->second = low_bits(second);
}

void date_zone(DateParseState* state, DateValue minutes_west, int32_t dst_mode) {
  state->zone_minutes_west = static_cast<int32_t>(minutes_west);
  state->dst_mode = dst_mode;
}

void date_weekday(DateParseState* state, DateValue ordinal, DateValue number) {
  state->weekday_ordinal = ordinal;
  state->weekday_number = static_cast<int32_t>(number);
}

void date_calendar(DateParseState* state, DateValue month, DateValue day) {
  state->month = low_bits(month);
  state->day = low_bits(day);
}

void date_calendar_year(DateParseState* state, DateValue month, DateValue day,
                        DateValue year) {
  date_calendar(state, month, day);
  state->year = low_bits(year);
}

void date_relative_seconds(DateParseState* state, DateValue count, DateValue seconds_per_unit) {
  accumulate(state, &state->relative_seconds, count * seconds_per_unit);
}

void date_relative_months(DateParseState* state, DateValue count, DateValue months_per_unit) {
  accumulate(state, &state->relative_months, count * months_per_unit);
}

// "ago" turns round everything accumulated so far, not only the last unit.
void date_ago(DateParseState* state) {
  DateParseState& s = *state;
  if (s.relative_overflow) return;
  s.relative_seconds = -s.relative_seconds;
  s.relative_months = -s.relative_months;
  if (!fits_32_bits(s.relative_seconds) || !fits_32_bits(s.relative_months))
    s.relative_overflow = true;
}

// A number standing alone is the year after a date and a time, a date when
// it has more than four digits, and otherwise a time: hh or hhmm.
void date_bare_number(DateParseState* state, DateValue value) {
  DateParseState& s = *state;
  uint32_t v = low_bits(value);
  if (s.time_count != 0 && s.date_count != 0 && s.relative_count == 0) {
    s.year = v;
  } else if (v > 10000) {
    ++s.date_count;
    s.day = v % 100;
    s.month = v / 100 % 100;
    s.year = v / 10000;
  } else {
    ++s.time_count;
    if (v <= 99) {
      s.hour = v;
      s.minute = 0;
    } else {
      s.hour = v / 100;
      s.minute = v % 100;
    }
    s.second = 0;
    s.meridian = MERIDIAN_24;
  }
}

bool date_time_of_day_seconds(uint32_t hour, uint32_t minute, uint32_t second,
                              int32_t meridian, int64_t* seconds) {
  if (minute > 59 || second > 59) return false;
  if (meridian == MERIDIAN_24) {
    if (hour > 23) return false;
  } else {
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    if (meridian == MERIDIAN_PM) hour += 12;
  }
  *seconds = (static_cast<int64_t>(hour) * 60 + minute) * 60 + second;
  return true;
}

bool date_convert(const DateParseState& state, uint32_t month, uint32_t day, uint32_t year,
                  uint32_t hour, uint32_t minute, uint32_t second, int32_t meridian,
                  int32_t dst_mode, int64_t* value) {
  static const uint32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  year = window_year(year);
  bool leap = civil::is_leap_year(year);
  if (year < 1970 || year > 2037 || month < 1 || month > 12) return false;
  uint32_t month_length = kMonthLengths[month - 1] + (leap && month == 2 ? 1 : 0);
  if (day < 1 || day > month_length) return false;

  int64_t days = days_from_civil(year, month, day);
  int64_t tod;
  if (!date_time_of_day_seconds(hour, minute, second, meridian, &tod)) return false;
  int64_t wall = days * kSecondsPerDay + tod;
  if (dst_mode == DST_MAYBE && state.local_zone) {
    int64_t v;
    if (!zone_wall_instant(state.zone_table, wall, &v) || !fits_32_bits(v)) return false;
    *value = v;
    return true;
  }

  // The zone of the text, or the one the caller's record names: its
  // standard offset, and an hour less when daylight saving is in force.
  int64_t v = wall + state.zone_minutes_west * int64_t{60};
  if (!fits_32_bits(v)) return false;
  if (dst_mode == DST_MAYBE) {
    int64_t east;
    bool daylight;
    if (!zone_local_offset(state.zone_table, v, &east, &daylight)) return false;
    if (daylight) v -= 3600;
  } else if (dst_mode == DST_ON) {
    v -= 3600;
  }
  *value = v;
  return true;
}

// Called outside get_date too, after TZ may have changed: the rules are set
// up first, so that the table and the C library's zone agree.
bool date_local_reference(int32_t time, struct date_reference* record) {
  date_zone_setup();
  time_t t = time;
  struct tm utc, local;
  if (gmtime_r(&t, &utc) == nullptr || !convert_local(time, &local)) return false;
  int64_t west = date_tm_difference(&utc, &local) / 60;
  if (local.tm_isdst != 0) west += 60;
  record->time = time;
  record->millitm = 0;
  record->timezone = static_cast<int16_t>(west);
  record->dstflag = static_cast<int16_t>(local.tm_isdst);
  return true;
}

int64_t date_tm_difference(const struct tm* a, const struct tm* b) {
  int64_t days = (days_from_civil(a->tm_year + int64_t{1900}, 1, 1) + a->tm_yday) -
                 (days_from_civil(b->tm_year + int64_t{1900}, 1, 1) + b->tm_yday);
  return 60 * (60 * (24 * days + (a->tm_hour - b->tm_hour)) + (a->tm_min - b->tm_min)) +
         (a->tm_sec - b->tm_sec);
}

namespace {

int32_t parse_and_resolve(const char* text, const struct date_reference* now, bool fast_path) {
  ThreadDates& t = thread_dates();
  zone_setup(t.zone);

  struct date_reference here;
  if (now == nullptr) {
    if (!current_reference(t, &here)) return -1;
    now = &here;
  }

  struct tm local;
  if (!reference_local_time(t, now->time, &local)) return -1;

  DateParseState s = {};
  s.input_position = text;
  s.dst_mode = DST_MAYBE;
  s.date_count = s.day_count = s.relative_count = s.time_count = s.zone_count = 0;
  s.zone_minutes_west = now->timezone;
  s.year = static_cast<uint32_t>(local.tm_year + 1900);
  s.month = static_cast<uint32_t>(local.tm_mon + 1);
  s.day = static_cast<uint32_t>(local.tm_mday);
  s.hour = s.minute = s.second = 0;
  s.meridian = MERIDIAN_24;
  s.relative_months = s.relative_seconds = 0;
  s.relative_overflow = false;
  s.local_zone = now == &here || names_local_zone(t, *now);
  s.zone_table = t.zone.table;

  if (!(fast_path && date_fast_parse(text, &s)) && date_grammar_parse(&s) != 0) return -1;
  if (s.time_count > 1 || s.zone_count > 1 || s.date_count > 1 || s.day_count > 1) return -1;
  if (s.relative_overflow) return -1;

  int64_t start;
  if (s.date_count != 0 || s.time_count != 0 || s.day_count != 0) {
    if (!date_convert(s, s.month, s.day, s.year, s.hour, s.minute, s.second, s.meridian,
                      s.dst_mode, &start))
      return -1;
  } else {
    start = now->time;
    if (s.relative_count == 0 && !local_midnight(t.zone.table, local, &start)) return -1;
  }

  start += s.relative_seconds;
  if (!fits_32_bits(start)) return -1;
  if (s.relative_months != 0) {
    int64_t delta;
    if (!relative_month(s, start, s.relative_months, &delta)) return -1;
    start += delta;
    if (!fits_32_bits(start)) return -1;
  }
  if (s.day_count != 0 && s.date_count == 0) {
    int64_t delta;
    if (!relative_weekday(start, s.weekday_ordinal, s.weekday_number, &delta)) return -1;
    start += delta;
    if (!fits_32_bits(start)) return -1;
  }
  return start == -1 ? 0 : static_cast<int32_t>(start);
}

}  // namespace

int32_t get_date_grammar_only(const char* text, const struct date_reference* now) {
  return parse_and_resolve(text, now, false);
}

extern "C" {

TESSEL_API int32_t get_date(const char* text, const struct date_reference* now) {
  return parse_and_resolve(text, now, true);
}

}  // extern "C"
