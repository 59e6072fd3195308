// get_date: calendar dates, clock times, zones, relative items and weekdays,
// resolved against a fixed reference time. Every expected value was worked
// out with a separate calendar implementation (Python's datetime and
// zoneinfo), from the date each text means.
#include <gtest/gtest.h>

#include <string>

#include "datetime/date_parse.h"
#include "support/zone_scope.h"
#include "support/capture.h"
#include "tessel.h"

namespace {

using tessel_test::ZoneScope;

struct DateCase {
  const char* text;
  int32_t want;
};

// Monday 2024-06-17 12:00:00 UTC.
constexpr date_reference kUtcReference = {1718625600, 0, 0, 0};

constexpr DateCase kUtcCases[] = {
    {"", 1718582400},  // midnight of the reference day
    {"utc", 1718582400},  // a zone alone is a zone, not a time
    {"now", 1718625600},
    {"today", 1718625600},
    {"this", 1718625600},
    {"tomorrow", 1718712000},
    {"yesterday", 1718539200},
    {"10:30", 1718620200},
    {"10:30 pm", 1718663400},
    {"12 am", 1718582400},
    {"12 pm", 1718625600},
    {"12:30:15 AM", 1718584215},
    {"7", 1718607600},  // a bare number up to 99 is an hour
    {"1230", 1718627400},  // hhmm
    {"2/29/1996", 825552000},
    {"12/31/37", 2145830400},  // 37 is 2037
    {"1/1/00", 946684800},
    {"1/1/70", 0},  // 70 is 1970
    {"1995-06-17", 803347200},
    {"17-JUN-1992", 708739200},
    {"June 17, 1995", 803347200},
    {"17 June 1995", 803347200},
    {"19950617", 803347200},
    {"950617", 803347200},  // more than four digits: a date
    {"17 jun", 1718582400},  // the reference year
    {"jun 5", 1717545600},
    {"1/1", 1704067200},
    {"10:00 +0100", 1718614800},
    {"10:00 -0500", 1718636400},
    {"10:00 -0530", 1718638200},
    {"10:00:30 +0000", 1718618430},
    {"10:00 EDT", 1718632800},
    {"10:00 +0100 EST", 1718636400},  // the zone word wins
    {"10:00 cst dst", 1718636400},  // CST with daylight saving
    {"10:00 a", 1718622000},  // military a is an hour west
    {"10:00 n", 1718614800},  // n is an hour east
    {"10:00 m", 1718661600},
    {"10:00 y", 1718575200},
    {"10:00 z", 1718618400},
    {"Jun 5 10:30 95", 802348200},  // a bare number after a date and a time is the year
    {"next week", 1719835200},  // next counts 2
    {"last week", 1718020800},
    {"3 hours ago", 1718614800},
    {"1 day 2 hours ago", 1718532000},  // ago negates both
    {"3 days ago 2 hours ago", 1718877600},  // the second ago negates the first too
    {"2 fortnights", 1721044800},
    {"-2 days", 1718452800},
    {"1 min 30 secs", 1718625690},
    {"+1 month", 1721217600},
    {"1 year ago", 1687003200},
    {"last month", 1715947200},
    {"dec 15 +1 month", 1736899200},  // the year carries
    {"jan 15 -1 month", 1702598400},
    {"monday", 1718582400},  // the reference day is a Monday
    {"tuesday", 1718668800},
    {"sunday", 1719100800},
    {"next tuesday", 1719273600},  // one week after the coming one
    {"last tuesday", 1718064000},  // one week before the coming one
    {"last monday", 1717977600},  // the reference day is a Monday: a week back
    {"third friday", 1720137600},
    {"0 friday", 1718928000},
    {"monday 10:00", 1718618400},
    {"Friday, 13:00", 1718974800},
    {"Wed, 02 Jun 2021 05:53:44 +0900", 1622580824},  // a date makes the weekday a no-op
    {"0000000000001 day", 1718712000},  // leading zeros do not count against 32 bits
    {"00000000000000000010:30", 1718620200},
    {"-2147483648 seconds", -428858048},  // the most negative offset that fits
    {"1/1/70 00:00 +0100", -3600},
    {"1/1/70 00:59:59 +0100", 0},  // exactly -1 is returned as 0
    {"10:30 (local (wall) time) pm", 1718663400},  // nested comment
    {"10:30 (unclosed", 1718620200},  // an unclosed comment ends the text
    {"10:00 e.s.t..............xyz", 1718636400},  // the word is cut at 19 characters
    {"  \t10:00\n", 1718618400},
    {"+", 1718582400},  // a lone sign is dropped
};

TEST(GetDate, ResolvesTextsAgainstTheReferenceInUtc) {
  ZoneScope zone("UTC0");
  for (const auto& c : kUtcCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(get_date(c.text, &kUtcReference), c.want);
  }
}

// Weekdays from Wednesday 1995-06-14 12:00 UTC (Python's datetime): "last"
// is the week before the coming day, "next" the week after it.
constexpr date_reference kWednesdayReference = {803131200, 0, 0, 0};

constexpr DateCase kWeekdayCases[] = {
    {"friday", 803260800},  // 06-16, the coming Friday
    {"this friday", 803260800},
    {"first friday", 803260800},
    {"next friday", 803865600},   // 06-23
    {"third friday", 804470400},  // 06-30
    {"last friday", 802656000},   // 06-09
    {"last wednesday", 802483200},  // 06-07: the coming Wednesday is the reference day
    {"last saturday", 802742400},   // 06-10
    {"last tuesday", 803001600},    // 06-13, the day before
    {"next wednesday", 803692800},  // 06-21
    {"last friday 10:30", 802693800},
};

TEST(GetDate, CountsWeekdaysFromTheComingOne) {
  ZoneScope zone("UTC0");
  for (const auto& c : kWeekdayCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(get_date(c.text, &kWednesdayReference), c.want);
  }
}

// Each of these is rejected with -1.
constexpr const char* kInvalidTexts[] = {
    "0 am", "13 pm", "25:00", "10:60", "10:30:60",  // clock out of range
    "2/30/1995", "13/1/2000", "0/1/2000", "1/0/2000",  // no such day
    "1/1/38", "1/1/69", "1/1/2038", "12/31/1969",      // outside 1970-2037 after the window
    "17-JUN+1992",                                     // the year becomes negative
    "monday 10:00 monday", "EST EDT", "10:30 95", "1/2 3/4",  // two of a kind
    "1995 -3 days",       // the number continues the date and the date fails
    "10:00 +0100 +0200",  // a signed number cannot start an item
    "jan 31 +1 month", "mar 31 -1 month",  // the month step lands on 31 February
    "1.5", "bogus", "Sept. 4", "4 a.m", "j", "mondays", "2/3/4/5", "10:30:",
    "\xc3\xa9t\xc3\xa9",
    // The relative arithmetic leaves the 32-bit range: a wrapped date would
    // be a wrong one.
    "25000 days", "24000 days", "-2147483648 seconds ago", "2147483647 seconds",
    "100 years", "100000000 years", "100000 monday", "4294967295 fortnight",
    "1/1/70 00:00 +999999999",  // the numeric zone carries the date out of range
    "-4294967295 seconds",
    // A run of digits whose value needs more than 32 bits, whatever its
    // place and sign: its low bits would stand for another number.
    "4294967296 days", "4294967297 seconds", "4294969266-01-01", "10:4294967306",
    "-4294967296 days", "+18446744073709551617 seconds", "1995-06-17 (x) 99999999999999999999",
};

TEST(GetDate, RejectsInvalidTextsAndPrintsNothing) {
  ZoneScope zone("UTC0");
  tessel_test::CaptureFd out(1), err(2);
  for (const char* text : kInvalidTexts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(get_date(text, &kUtcReference), -1);
  }
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
}

TEST(GetDate, LongRunsOfItemsNeitherOverflowNorExhaustTheParser) {
  ZoneScope zone("UTC0");
  std::string many_units, many_comments(100000, '(');
  for (int i = 0; i < 5000; ++i) many_units += "+1 sec -1 sec ";
  EXPECT_EQ(get_date(many_units.c_str(), &kUtcReference), kUtcReference.time);
  EXPECT_EQ(get_date(many_comments.c_str(), &kUtcReference), 1718582400);
  std::string big_units;
  for (int i = 0; i < 3000; ++i) big_units += "4294967295 fortnights ";
  EXPECT_EQ(get_date(big_units.c_str(), &kUtcReference), -1);
}

// The reference record's zone is the zone of texts without one, also when it
// differs from the process's zone.
TEST(GetDate, TextsWithoutAZoneUseTheReferenceZone) {
  ZoneScope zone("UTC0");
  const date_reference east = {kUtcReference.time, 0, -120, 0};
  EXPECT_EQ(get_date("10:00", &east), 1718611200);  // 08:00 UTC
}

TEST(GetDate, NullReferenceMeansTheCurrentTimeAndLocalZone) {
  ZoneScope zone("America/New_York");
  time_t before = time(nullptr);
  int32_t now = get_date("now", nullptr);
  time_t after = time(nullptr);
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
  // The zone worked out from the clock is New York's standard time, whatever
  // the season: local 12:00 on a winter date is 17:00 UTC.
  EXPECT_EQ(get_date("1/15/2024 12:00", nullptr), 1705338000);
  EXPECT_EQ(get_date("7/15/2024 12:00", nullptr), 1721059200);  // 16:00 UTC in summer
}

TEST(GetDate, SeesAChangeOfTzBetweenCalls) {
  const date_reference reference = {1718625600, 0, 0, 0};
  int32_t in_utc, in_tokyo;
  {
    ZoneScope zone("UTC0");
    in_utc = get_date("", &reference);
  }
  {
    ZoneScope zone("UTC0");
    setenv("TZ", "Asia/Tokyo", 1);  // no tzset(): get_date must notice
    in_tokyo = get_date("", &reference);
  }
  EXPECT_EQ(in_utc, 1718582400);
  EXPECT_EQ(in_tokyo, 1718550000);  // 2024-06-17 00:00 JST
}

// The record standing for the current time is kept while the clock stays in
// the same second; a new TZ must still give a new zone offset at once.
TEST(GetDate, CurrentTimeSeesAChangeOfTzWithinTheSecond) {
  ZoneScope zone("UTC0");
  int32_t in_utc = get_date("1/15/2024 10:00", nullptr);
  setenv("TZ", "XYZ-9", 1);  // nine hours east, no daylight saving; no tzset()
  int32_t east = get_date("1/15/2024 10:00", nullptr);
  EXPECT_EQ(in_utc, 1705312800);
  EXPECT_EQ(east, 1705280400);  // 01:00 UTC
}

// New York, with daylight saving. Each row has its own reference time.
struct ZoneCase {
  int32_t reference;  // local time noted beside each row
  const char* text;
  int32_t want;
};

constexpr ZoneCase kNewYorkCases[] = {
    {1718640000, "", 1718596800},              // Mon 2024-06-17 12:00 EDT -> 00:00 EDT
    {1718640000, "1/15/2024 10:30", 1705332600},      // standard time in winter
    {1718640000, "1/15/2024 10:00 EDT", 1705327200},  // 14:00 UTC: the zone word decides
    {1718640000, "6/17/2024 10:00 EST", 1718636400},  // 15:00 UTC
    {1718640000, "12/31/37 23:59:59", 2145934799},    // the last second of the window
    // On the days of the switches the day starts at the true local midnight.
    {1710086400, "", 1710046800},  // Sun 2024-03-10 12:00 EDT -> 00:00 EST
    {1730653200, "", 1730606400},  // Sun 2024-11-03 12:00 EST -> 00:00 EDT
    // Weekdays across a switch keep the clock time: from Fri 2024-11-01 23:30 EDT.
    {1730518200, "monday 23:30", 1730781000},  // Mon 2024-11-04 23:30 EST
    {1730518200, "monday", 1730696400},        // Mon 2024-11-04 00:00 EST
    {1730518200, "+1 month", 1733113800},      // Sun 2024-12-01 23:30 EST
    {1730518200, "tomorrow", 1730604600},      // 86400 seconds later
    // From Fri 2024-03-08 12:00 EST across the spring switch.
    {1709917200, "monday", 1710129600},        // Mon 2024-03-11 00:00 EDT
    {1709917200, "monday 23:30", 1710214200},  // Mon 2024-03-11 23:30 EDT
    {1729008000, "+1 month", 1731690000},      // Tue 2024-10-15 12:00 EDT -> 11-15 12:00 EST
    {1733113800, "-1 month", 1730518200},      // Sun 2024-12-01 23:30 EST -> 11-01 23:30 EDT
};

// Havana moves its clock at midnight: in spring from 23:59:59 to 01:00, so
// the day starts at the jump; in autumn from 00:59:59 CDT back to 00:00 CST,
// so midnight comes twice and the day starts at the first.
TEST(GetDate, EmptyTextIsTheFirstInstantOfTheDayWhereMidnightMoves) {
  ZoneScope zone("America/Havana");
  const date_reference spring = {1710086400, 0, 300, 0};  // 2024-03-10 12:00 CDT
  const date_reference autumn = {1730653200, 0, 300, 0};  // 2024-11-03 12:00 CST
  EXPECT_EQ(get_date("", &spring), 1710046800);           // 05:00 UTC, 01:00 CDT
  EXPECT_EQ(get_date("", &autumn), 1730606400);           // 04:00 UTC, 00:00 CDT
}

TEST(GetDate, KeepsTheLocalClockAcrossDaylightSavingSwitches) {
  ZoneScope zone("America/New_York");
  for (const auto& c : kNewYorkCases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.reference));
    const date_reference reference = {c.reference, 0, 300, 0};
    EXPECT_EQ(get_date(c.text, &reference), c.want);
  }
}

struct tm broken_down(int year, int yday, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_yday = yday;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

// The difference of a UTC and a local broken-down time gives the zone of a
// null reference; the two can lie in different years.
TEST(GetDate, TmDifferenceCountsDaysAcrossYears) {
  struct tm utc = broken_down(2024, 0, 3, 0, 0), ny = broken_down(2023, 364, 22, 0, 0);
  EXPECT_EQ(date_tm_difference(&utc, &ny), 18000);
  struct tm utc_leap = broken_down(2025, 0, 3, 0, 0), ny_leap = broken_down(2024, 365, 22, 0, 0);
  EXPECT_EQ(date_tm_difference(&utc_leap, &ny_leap), 18000);
  struct tm tokyo = broken_down(2000, 0, 8, 59, 59), utc_1999 = broken_down(1999, 364, 23, 59, 59);
  EXPECT_EQ(date_tm_difference(&utc_1999, &tokyo), -32400);
  struct tm y2001 = broken_down(2001, 0, 0, 0, 0), y2000 = broken_down(2000, 0, 0, 0, 0);
  EXPECT_EQ(date_tm_difference(&y2001, &y2000), 366 * 86400);  // 2000 was a leap year
}

}  // namespace
