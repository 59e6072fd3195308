// The calendar and the steps of a parsed date text: the conversion of a
// calendar date and clock time in the text's zone or the local one, the
// month and weekday steps that keep the local clock across a switch of
// daylight saving, and the local midnight of a day.
#include <limits.h>
#include <stdint.h>
#include <time.h>

#include "lib/datetime/date_parse.h"
#include "lib/zone/civil.h"
#include "lib/zone/zone_setup.h"

namespace {

using civil::days_from_civil;
using civil::kSecondsPerDay;

int64_t clock_seconds(const struct tm& tm) {
  return (int64_t{tm.tm_hour} * 60 + tm.tm_min) * 60 + tm.tm_sec;
}

// The distance from START to FUTURE, corrected by the change of the local
// clock between them, so that a daylight-saving switch of any size moves
// the result by its own amount. The nearest correction is taken: across
// midnight the plain difference of the clocks would be nearly a day off.
bool dst_correct(const struct tm& start_tm, int64_t start, int64_t future, int64_t* delta) {
  struct tm future_tm;
  if (!date_kept_local_time(future, &future_tm)) return false;
  int64_t shift = (clock_seconds(start_tm) - clock_seconds(future_tm) + 36 * 3600) %
                      kSecondsPerDay -
                  12 * 3600;
  *delta = (future - start) + shift;
  return true;
}

bool time_of_day_seconds(uint32_t hour, uint32_t minute, uint32_t second, int32_t meridian,
                         int64_t* seconds) {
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

}  // namespace

bool date_convert(const DateParseState& state, uint32_t month, uint32_t day, uint32_t year,
                  uint32_t hour, uint32_t minute, uint32_t second, int32_t meridian,
                  int32_t dst_mode, int64_t* value) {
  static const uint32_t kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The 64-bit entry takes any year from 1 here: a step may bring the date
  // into its range, which it checks on the result. No text names a year 0.
  if (year == 0 || (!state.wide && (year < 1970 || year > 2037)) || month < 1 || month > 12)
    return false;
  bool leap = civil::is_leap_year(year);
  uint32_t month_length = kMonthLengths[month - 1] + (leap && month == 2 ? 1 : 0);
  if (day < 1 || day > month_length) return false;

  int64_t days = days_from_civil(year, month, day);
  int64_t tod;
  if (!time_of_day_seconds(hour, minute, second, meridian, &tod)) return false;
  int64_t wall = days * kSecondsPerDay + tod;
  if (dst_mode == DST_MAYBE && state.local_zone) {
    int64_t v;
    if (!zone_wall_instant(state.zone_table, wall, &v) || !date_fits(state.wide, v)) return false;
    *value = v;
    return true;
  }

  // The zone of the text, or the one the caller's record names: its
  // standard offset, and an hour less when daylight saving is in force.
  int64_t v = wall + state.zone_minutes_west * int64_t{60};
  if (!date_fits(state.wide, v)) return false;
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

bool date_relative_month(const DateParseState& state, int64_t start, int64_t months,
                    int64_t* delta) {
  struct tm tm;
  if (!date_kept_local_time(start, &tm)) return false;
  int64_t total = 12 * (static_cast<int64_t>(tm.tm_year) + 1900) + tm.tm_mon + months;
  if (total < 0 || total / 12 > UINT32_MAX) return false;
  // The year reached is a count, not a text: the 64-bit entry takes it as it
  // is, while get_date has always read one up to 99 through the window.
  uint32_t year = static_cast<uint32_t>(total / 12);
  if (!state.wide) year = date_window_year(year);
  int64_t future;
  if (!date_convert(state, static_cast<uint32_t>(total % 12 + 1),
                    static_cast<uint32_t>(tm.tm_mday), year,
                    static_cast<uint32_t>(tm.tm_hour), static_cast<uint32_t>(tm.tm_min),
                    static_cast<uint32_t>(tm.tm_sec), MERIDIAN_24, DST_MAYBE, &future))
    return false;
  // FUTURE may have been read in the text's zone, which may lie half a day
  // or more from the local one, or fall where the local clock jumped: the
  // correction is the whole difference of the wall clocks, days included,
  // between the local date and time aimed at and those of FUTURE.
  struct tm future_tm;
  if (!date_kept_local_time(future, &future_tm)) return false;
  int64_t aimed = days_from_civil(year, total % 12 + 1, tm.tm_mday);
  int64_t shown = days_from_civil(int64_t{future_tm.tm_year} + 1900, future_tm.tm_mon + 1,
                                  future_tm.tm_mday);
  *delta = (future - start) + (aimed - shown) * kSecondsPerDay + clock_seconds(tm) -
           clock_seconds(future_tm);
  return true;
}

// The first such weekday on or after START's day, moved by whole weeks for
// an ordinal: 2 ("next") is one week further, 3 two weeks; -1 ("last") is
// one week back, the same weekday of the week before.
bool date_relative_weekday(const DateParseState& state, int64_t start, DateValue ordinal,
                           int32_t number, int64_t* delta) {
  struct tm tm;
  if (!date_kept_local_time(start, &tm)) return false;
  int64_t t = start + ((number - tm.tm_wday + 7) % 7) * kSecondsPerDay;
  if (ordinal < 0) t += ordinal * 7 * kSecondsPerDay;
  else if (ordinal > 1) t += (ordinal - 1) * 7 * kSecondsPerDay;
  if (!date_fits(state.wide, t)) return false;
  return dst_correct(tm, start, t, delta);
}

// The first instant of the local day of a reference time broken down in
// LOCAL: the first midnight where the clock was put back across it, the
// jump where the clock jumped over it. Subtracting the wall-clock seconds
// since midnight is off by any switch in between.
bool date_local_midnight(const ZoneTable* table, const struct tm& local, int64_t* midnight) {
  int64_t wall_midnight =
      days_from_civil(int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday) *
      kSecondsPerDay;
  WallReading reading;
  if (!zone_read_wall(table, wall_midnight, &reading)) return false;
  *midnight = reading.first;
  return true;
}

int64_t date_tm_difference(const struct tm* a, const struct tm* b) {
  int64_t days = (days_from_civil(a->tm_year + int64_t{1900}, 1, 1) + a->tm_yday) -
                 (days_from_civil(b->tm_year + int64_t{1900}, 1, 1) + b->tm_yday);
  return 60 * (60 * (24 * days + (a->tm_hour - b->tm_hour)) + (a->tm_min - b->tm_min)) +
         (a->tm_sec - b->tm_sec);
}
