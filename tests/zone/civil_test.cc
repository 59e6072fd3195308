// The civil calendar against dates worked out independently (Python's
// datetime: (date - date(1970, 1, 1)).days, isoweekday() % 7 and
// timetuple().tm_yday - 1), across leap centuries and on both sides of 1970.
#include <gtest/gtest.h>

#include "lib/zone/civil.h"

namespace {

struct Day {
  int64_t year;
  unsigned month, day;
  int64_t days;
  int weekday, yday;
};

const Day kDays[] = {
    {1, 1, 1, -719162, 1, 0},       {1600, 2, 29, -135081, 2, 59}, {1899, 12, 31, -25568, 0, 364},
    {1969, 12, 31, -1, 3, 364},     {1970, 1, 1, 0, 4, 0},         {2000, 2, 29, 11016, 2, 59},
    {2038, 1, 19, 24855, 2, 18},    {2100, 3, 1, 47541, 1, 59},    {9999, 12, 31, 2932896, 5, 364},
};

TEST(Civil, CountsDaysBothWays) {
  for (const Day& d : kDays) {
    SCOPED_TRACE(d.days);
    EXPECT_EQ(civil::days_from_civil(d.year, d.month, d.day), d.days);
    EXPECT_EQ(civil::weekday_from_days(d.days), d.weekday);
    EXPECT_EQ(civil::day_of_year(d.year, d.month, d.day), d.yday);
    civil::Date date = civil::civil_from_days(d.days);
    EXPECT_EQ(date.year, d.year);
    EXPECT_EQ(date.month, d.month);
    EXPECT_EQ(date.day, d.day);
    EXPECT_EQ(static_cast<int>(date.yday), d.yday);
  }
}

// A day past the month's end, and month 13, carry into what follows.
TEST(Civil, FieldsPastTheirRangeCarry) {
  EXPECT_EQ(civil::days_from_civil(2023, 2, 29), civil::days_from_civil(2023, 3, 1));
  EXPECT_EQ(civil::days_from_civil(2024, 13, 1), civil::days_from_civil(2025, 1, 1));
  EXPECT_EQ(civil::days_from_civil(1969, 12, 32), 0);
}

// A leap year is one of 366 days, on both sides of year 0 and across the
// centuries that are not leap years.
TEST(Civil, LeapYearsAreThoseOf366Days) {
  for (int64_t year = -1200; year <= 2800; ++year) {
    int64_t length = civil::days_from_civil(year + 1, 1, 1) - civil::days_from_civil(year, 1, 1);
    ASSERT_EQ(civil::is_leap_year(year), length == 366) << year;
  }
}

// Every day between the ends of the table's reach, round the calendar and back.
TEST(Civil, EveryDayComesBackToItself) {
  for (int64_t days = -120000; days <= 120000; ++days) {
    civil::Date date = civil::civil_from_days(days);
    ASSERT_EQ(civil::days_from_civil(date.year, date.month, date.day), days);
    ASSERT_EQ(static_cast<int>(date.yday), civil::day_of_year(date.year, date.month, date.day));
  }
}

}  // namespace
