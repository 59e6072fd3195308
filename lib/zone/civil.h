// The civil calendar: the proleptic Gregorian calendar counted in days from
// 1970-01-01, both ways, with the weekday and the day of the year. Every
// date computation of the library goes through here. The functions are
// small and inline: the conversions run them on every call.
#pragma once

#include <stdint.h>
#include <time.h>

namespace civil {

constexpr int64_t kSecondsPerDay = 86400;

// A / B rounded down, for B > 0.
constexpr int64_t floor_divide(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

constexpr bool is_leap_year(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 1970-01-01 to the given date (month 1-12; 13 is January of the
// next year). Counted in 400-year eras from 0000-03-01, so that the leap day
// ends each era's year; the day enters linearly, so a day past the month's
// end carries into the next.
constexpr int64_t days_from_civil(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  int64_t era = floor_divide(year, 400);
  unsigned year_of_era = static_cast<unsigned>(year - era * 400);
  unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<int64_t>(day_of_era) - 719468;
}

// The weekday of a day count, 0 for Sunday (1970-01-01 was a Thursday).
constexpr int weekday_from_days(int64_t days) {
  int64_t w = (days + 4) % 7;
  return static_cast<int>(w < 0 ? w + 7 : w);
}

// The day of the year, 0 for January 1.
constexpr int day_of_year(int64_t year, unsigned month, unsigned day) {
  return static_cast<int>(days_from_civil(year, month, day) - days_from_civil(year, 1, 1));
}

// The reading of TM's calendar and clock fields in seconds, as if it were
// UTC; fields past their range carry, as for days_from_civil.
inline int64_t tm_seconds(const struct tm& tm) {
  return days_from_civil(int64_t{tm.tm_year} + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                         static_cast<unsigned>(tm.tm_mday)) *
             kSecondsPerDay +
         (int64_t{tm.tm_hour} * 60 + tm.tm_min) * 60 + tm.tm_sec;
}

struct Date {
  int64_t year;
  unsigned month;  // 1-12
  unsigned day;    // 1-31
  unsigned yday;   // 0-365
};

// The day count is shifted by whole 400-year eras to start before
// 0000-03-01, so that every step below is unsigned and 32 bits wide, and the
// divisions are multiplications by reciprocals that stay exact over this
// range: days from about 32,800 years before 1970 to 2.9 million after.
constexpr uint32_t kShiftEras = 82;
constexpr int64_t kShiftDays = 719468 + int64_t{146097} * kShiftEras;
constexpr int64_t kShiftYears = int64_t{400} * kShiftEras;
constexpr int64_t kFirstDay = -kShiftDays;
constexpr int64_t kLastDay = (int64_t{UINT32_MAX} - 3) / 4 - kShiftDays;

// The date of a day count between kFirstDay and kLastDay.
inline Date civil_from_days(int64_t days) {
  uint32_t n = static_cast<uint32_t>(days + kShiftDays);
  // Centuries of 36524 or 36525 days: four of them make an era.
  uint32_t century_count = 4 * n + 3;
  uint32_t century = century_count / 146097;
  uint32_t day_of_century = century_count % 146097 / 4;
  // Years of 365 or 366 days within the century: the high half of the
  // product is the year, the low half counts the days into it.
  uint64_t year_count = uint64_t{2939745} * (4 * day_of_century + 3);
  uint32_t year_of_century = static_cast<uint32_t>(year_count >> 32);
  uint32_t day_of_year = static_cast<uint32_t>(year_count) / 2939745 / 4;  // from March 1
  // Months of 153 days every five from March: the high half is the month
  // (3-14), the low half the day into it.
  uint32_t month_count = 2141 * day_of_year + 197913;
  uint32_t month = month_count >> 16;
  // The shifted year starts on March 1: January and February close it.
  bool closes_year = day_of_year >= 306;
  bool leap = (year_of_century & 3) == 0 && (year_of_century != 0 || (century & 3) == 0);
  Date date;
  date.year = int64_t{100} * century + year_of_century - kShiftYears + (closes_year ? 1 : 0);
  date.month = closes_year ? month - 12 : month;
  date.day = (month_count & 0xFFFF) / 2141 + 1;
  date.yday = closes_year ? day_of_year - 306 : day_of_year + 59 + (leap ? 1 : 0);
  return date;
}

// TM's calendar and clock fields for SECONDS (0-86399) into the day DAYS
// (kFirstDay to kLastDay); the zone's fields are left to the caller.
inline void set_calendar_fields(struct tm* out, int64_t days, uint32_t seconds) {
  Date date = civil_from_days(days);
  out->tm_sec = static_cast<int>(seconds % 60);
  out->tm_min = static_cast<int>(seconds / 60 % 60);
  out->tm_hour = static_cast<int>(seconds / 3600);
  out->tm_mday = static_cast<int>(date.day);
  out->tm_mon = static_cast<int>(date.month) - 1;
  out->tm_year = static_cast<int>(date.year - 1900);
  out->tm_wday = weekday_from_days(days);
  out->tm_yday = static_cast<int>(date.yday);
}

}  // namespace civil
