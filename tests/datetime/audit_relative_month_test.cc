// get_date: a month step from a time written in a zone far from the local
// one keeps the local clock and the day of the month. Expected values come
// from Python's datetime and zoneinfo: the instant the text names, moved by
// whole months on the local calendar.
#include <gtest/gtest.h>

#include <string>

#include "support/zone_scope.h"
#include "tessel.h"

namespace {

using tessel_test::ZoneScope;

struct MonthCase {
  const char* tz;
  date_reference reference;
  const char* text;
  int32_t want;
};

constexpr MonthCase kMonthCases[] = {
    // 2024-01-15 10:00 JST is 2024-01-14 20:00 EST; a month on, 02-14 20:00 EST.
    {"America/New_York", {1705338000, 0, 300, 0}, "2024-01-15 10:00 JST +1 month", 1707958800},
    // 2024-07-15 10:00 +0900 is 07-14 21:00 EDT; a month on, 08-14 21:00 EDT.
    {"America/New_York", {1705338000, 0, 300, 0}, "2024-07-15 10:00 +0900 +1 month",
     1723683600},
    // 2024-01-15 10:00 +0530 is 01-14 23:30 EST: a half-hour zone keeps its
    // minutes, 02-14 23:30 EST.
    {"America/New_York", {1705338000, 0, 300, 0}, "2024-01-15 10:00 +0530 +1 month",
     1707971400},
    // 2022-10-06 09:55 UTC is 05:55 EDT; a month on is the day the clock is
    // put back, 11-06 05:55 EST.
    {"America/New_York", {1705338000, 0, 300, 0}, "2022-10-06 09:55 z +1 month", 1667732100},
    // Twelve and thirteen hours east of UTC, read in UTC: 06-16 22:00 and 21:00.
    {"UTC0", {1718625600, 0, 0, 0}, "10:00 nzt +1 month", 1721167200},
    {"UTC0", {1718625600, 0, 0, 0}, "10:00 nzt -1 month", 1715896800},
    {"UTC0", {1718625600, 0, 0, 0}, "10:00 +1300 +1 month", 1721163600},
    {"UTC0", {1718625600, 0, 0, 0}, "10:00 +1300 -1 month", 1715893200},
    // A step back to a two-digit year takes the year window: 82 is 1982.
    {"UTC0", {1718625600, 0, 0, 0}, "-23300 months", 403704000},
};

TEST(GetDateMonths, AStepFromAFarZoneKeepsTheDay) {
  for (const auto& c : kMonthCases) {
    ZoneScope zone(c.tz);
    SCOPED_TRACE(std::string(c.text) + " in " + c.tz);
    EXPECT_EQ(get_date(c.text, &c.reference), c.want);
  }
}

}  // namespace
