// get_date: calendar dates, clock times, zones, relative items and weekdays,
// resolved against a fixed reference time. Every expected value was worked
// out with a separate calendar implementation (Python's datetime and
// zoneinfo), from the date each text means.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "lib/datetime/date_parse.h"
#include "tests/support/capture.h"
#include "tests/support/host_double.h"
#include "tests/support/zone_scope.h"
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

// A record whose zone differs from the library's own figure for its time
// names another zone, and texts without one are read in it; a record with
// the figure stands for the local zone.
TEST(GetDate, TextsWithoutAZoneUseTheReferenceZone) {
  {
    ZoneScope zone("UTC0");
    const date_reference east = {kUtcReference.time, 0, -120, 0};
    EXPECT_EQ(get_date("10:00", &east), 1718611200);  // 08:00 UTC
  }
  ZoneScope zone("Asia/Kolkata");
  const date_reference utc = {kUtcReference.time, 0, 0, 0};
  const date_reference kolkata = {kUtcReference.time, 0, -330, 0};
  EXPECT_EQ(get_date("2024-06-17 12:00", &utc), 1718625600);      // 12:00 UTC
  EXPECT_EQ(get_date("2024-06-17 12:00", &kolkata), 1718605800);  // 06:30 UTC
  // The figure of the reference's own time stands for the local zone, whose
  // offset at the text's time may be another: Moscow was +03 in June 2024
  // and +04 in January 2012 (Python's zoneinfo: 08:00 UTC).
  ZoneScope moscow_zone("Europe/Moscow");
  const date_reference moscow = {kUtcReference.time, 0, -180, 0};
  EXPECT_EQ(get_date("2012-01-15 12:00", &moscow), 1326614400);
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

// A clock that cannot be read is no time to count from (its -1 would make
// "tomorrow" the first day of 1970); a reference given by the caller needs
// no clock.
TEST(GetDate, AClockThatCannotBeReadGivesNoDate) {
  ZoneScope zone("UTC0");
  tessel_test::HostDouble host;
  host.fail({tessel_test::HostCall::time}, 1, EIO, tessel_test::HostDouble::from_then_on);
  for (const char* text : {"tomorrow", "", "2021-03-07 04:05:06"}) {
    SCOPED_TRACE(text);
    errno = 0;
    EXPECT_EQ(get_date(text, nullptr), -1);
    EXPECT_EQ(errno, EIO);
  }
  EXPECT_EQ(get_date("tomorrow", &kUtcReference), 1718712000);  // 2024-06-18 12:00 UTC
}

// Without a record, times are read with the offset the zone had then,
// whatever the season of the clock (Python's zoneinfo).
TEST(GetDate, NullReferenceReadsTimesWithTheZonesOffsetThen) {
  {
    ZoneScope zone("Europe/Dublin");
    EXPECT_EQ(get_date("2020-07-15 12:00", nullptr), 1594810800);  // 11:00 UTC, IST
    EXPECT_EQ(get_date("2020-01-15 12:00", nullptr), 1579089600);  // 12:00 UTC, GMT
  }
  ZoneScope zone("Australia/Lord_Howe");
  EXPECT_EQ(get_date("2020-07-15 12:00", nullptr), 1594776600);  // +10:30
  EXPECT_EQ(get_date("2020-01-15 12:00", nullptr), 1579050000);  // +11
}

// Each step sets TZ without tzset(): get_date must notice. An empty TZ is
// UTC, also after a non-empty one.
struct TzStep {
  const char* tz;
  int32_t want;
};

TEST(GetDate, SeesAChangeOfTzBetweenCalls) {
  const date_reference reference = {1718625600, 0, 0, 0};
  const TzStep steps[] = {
      {"UTC0", 1718582400},
      {"Asia/Tokyo", 1718550000},  // 2024-06-17 00:00 JST
      {"", 1718582400},
      {"Asia/Tokyo", 1718550000},
  };
  ZoneScope zone("UTC0");
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string("TZ=") + step.tz);
    setenv("TZ", step.tz, 1);
    EXPECT_EQ(get_date("", &reference), step.want);
  }
}

// Every way a program changes TZ is seen at the next call: setenv, putenv,
// a putenv string rewritten in place, TZ removed and set again while
// another variable goes, so that the environment keeps its length.
TEST(GetDate, SeesTzChangedInAnyWayTheEnvironmentAllows) {
  const date_reference reference = {1718625600, 0, 0, 0};
  const int32_t utc = 1718582400, tokyo = 1718550000;  // as in the table above
  ZoneScope zone("UTC0");
  static char entry[] = "TZ=Asia/Tokyo";
  EXPECT_EQ(get_date("", &reference), utc);
  putenv(entry);
  EXPECT_EQ(get_date("", &reference), tokyo);
  memcpy(entry, "TZ=UTC0", sizeof "TZ=UTC0");
  EXPECT_EQ(get_date("", &reference), utc);
  memcpy(entry, "TZ=Asia/Tokyo", sizeof "TZ=Asia/Tokyo");
  EXPECT_EQ(get_date("", &reference), tokyo);
  setenv("TESSEL_DATE_TEST", "1", 1);
  EXPECT_EQ(get_date("", &reference), tokyo);
  setenv("TZ", "UTC0", 1);
  EXPECT_EQ(get_date("", &reference), utc);
  unsetenv("TZ");
  get_date("", &reference);  // the system's zone, whatever it is
  unsetenv("TESSEL_DATE_TEST");
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(get_date("", &reference), tokyo);
}

// The record standing for the current time is kept while the clock stays in
// the same second; a new TZ must still give a new zone offset at once, and
// the caller's own conversions of the result (what the date program shows)
// follow it too.
TEST(GetDate, CurrentTimeSeesAChangeOfTzWithinTheSecond) {
  struct {
    TzStep step;
    const char* zone_name;
  } steps[] = {
      {{"UTC0", 1705312800}, "UTC"},
      {{"XYZ-9", 1705280400}, "XYZ"},  // nine hours east, no daylight saving: 01:00 UTC
      {{"", 1705312800}, "UTC"},
  };
  ZoneScope zone("UTC0");
  for (const auto& [step, zone_name] : steps) {
    SCOPED_TRACE(std::string("TZ=") + step.tz);
    setenv("TZ", step.tz, 1);
    int32_t got = get_date("1/15/2024 10:00", nullptr);
    EXPECT_EQ(got, step.want);
    time_t t = got;
    struct tm shown;
    ASSERT_NE(localtime_r(&t, &shown), nullptr);
    EXPECT_EQ(shown.tm_hour, 10);
    EXPECT_STREQ(shown.tm_zone, zone_name);
  }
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

// Times written without a zone, read in zones whose offsets changed, on both
// sides of each change and inside the skipped or repeated interval, which
// takes the offset in force after the change. Each row's record is the
// library's own for its reference time (local time beside the zone). The
// expected values are Python's zoneinfo over the system's zone data:
// datetime(..., fold=1, tzinfo=ZoneInfo(zone)).timestamp().
struct LocalZoneCase {
  const char* tz;
  int32_t reference;
  const char* text;
  int32_t want;
};

constexpr LocalZoneCase kLocalZoneCases[] = {
    // Dublin, from 2020-01-15 12:00 GMT: winter time is flagged as daylight
    // saving in the zone data.
    {"Europe/Dublin", 1579089600, "2020-07-15 12:00", 1594810800},  // IST, 11:00 UTC
    {"Europe/Dublin", 1579089600, "2020-01-15 12:00", 1579089600},
    {"Europe/Dublin", 1579089600, "2020-03-29 00:59", 1585443540},
    {"Europe/Dublin", 1579089600, "2020-03-29 01:30", 1585441800},  // skipped: 00:30 UTC
    {"Europe/Dublin", 1579089600, "2020-03-29 02:00", 1585443600},
    {"Europe/Dublin", 1579089600, "2020-10-25 00:59", 1603583940},
    {"Europe/Dublin", 1579089600, "2020-10-25 01:30", 1603589400},  // twice: the GMT one
    {"Europe/Dublin", 1579089600, "2020-10-25 02:00", 1603591200},
    // From 2020-07-15 12:00 IST.
    {"Europe/Dublin", 1594810800, "2020-07-15 12:00", 1594810800},
    {"Europe/Dublin", 1594810800, "2020-01-15 12:00", 1579089600},
    // Lord Howe, from 2020-07-15 12:00 +1030: half-hour switches at 02:00.
    {"Australia/Lord_Howe", 1594776600, "2020-10-04 01:59", 1601738940},
    {"Australia/Lord_Howe", 1594776600, "2020-10-04 02:15", 1601738100},  // skipped
    {"Australia/Lord_Howe", 1594776600, "2020-10-04 02:30", 1601739000},  // +11
    {"Australia/Lord_Howe", 1594776600, "2020-04-05 01:29", 1586010540},  // +11
    {"Australia/Lord_Howe", 1594776600, "2020-04-05 01:45", 1586013300},  // twice: +1030
    {"Australia/Lord_Howe", 1594776600, "2020-04-05 02:00", 1586014200},
    {"Australia/Lord_Howe", 1594776600, "2020-01-15 12:00", 1579050000},
    // Moscow, from 2013-01-15 12:00 MSK (+04): +03/+04 with daylight saving,
    // +04 all year from 2011-03-27, +03 from 2014-10-26.
    {"Europe/Moscow", 1358236800, "2011-03-27 01:59", 1301180340},
    {"Europe/Moscow", 1358236800, "2011-03-27 02:30", 1301178600},  // skipped
    {"Europe/Moscow", 1358236800, "2011-03-27 03:00", 1301180400},
    {"Europe/Moscow", 1358236800, "2014-10-26 00:59", 1414270740},
    {"Europe/Moscow", 1358236800, "2014-10-26 01:30", 1414276200},  // twice: +03
    {"Europe/Moscow", 1358236800, "2014-10-26 02:00", 1414278000},
    // From 2024-01-15 12:00 MSK (+03).
    {"Europe/Moscow", 1705309200, "2012-07-15 12:00", 1342339200},
    {"Europe/Moscow", 1705309200, "2015-01-15 12:00", 1421312400},
    // Kathmandu, from 2024-06-17 12:00: +0530 until 1986, then +0545.
    {"Asia/Kathmandu", 1718604900, "1985-12-31 23:59", 504901740},
    {"Asia/Kathmandu", 1718604900, "1986-01-01 00:10", 504901500},  // skipped
    {"Asia/Kathmandu", 1718604900, "1986-01-01 00:15", 504901800},
    // Caracas, from 2010-06-01 12:00: -0430 from 2007-12-09 03:00 (put back
    // to 02:30) until 2016-05-01 02:30 (moved on to 03:00).
    {"America/Caracas", 1275409800, "2007-12-09 02:29", 1197181740},
    {"America/Caracas", 1275409800, "2007-12-09 02:45", 1197184500},  // twice: -0430
    {"America/Caracas", 1275409800, "2007-12-09 03:00", 1197185400},
    {"America/Caracas", 1275409800, "2016-05-01 02:29", 1462085940},
    {"America/Caracas", 1275409800, "2016-05-01 02:45", 1462085100},  // skipped
    {"America/Caracas", 1275409800, "2016-05-01 03:00", 1462086000},
    // Pyongyang, from 2016-06-01 12:00: +0830 from 2015-08-15 00:00 (put
    // back to 2015-08-14 23:30) until 2018-05-04 23:30 (moved on to 00:00).
    {"Asia/Pyongyang", 1464751800, "2015-08-14 23:29", 1439562540},
    {"Asia/Pyongyang", 1464751800, "2015-08-14 23:45", 1439565300},  // twice: +0830
    {"Asia/Pyongyang", 1464751800, "2015-08-15 00:00", 1439566200},
    {"Asia/Pyongyang", 1464751800, "2018-05-04 23:29", 1525445940},
    {"Asia/Pyongyang", 1464751800, "2018-05-04 23:45", 1525445100},  // skipped
    {"Asia/Pyongyang", 1464751800, "2018-05-05 00:00", 1525446000},
    // Monrovia, -00:44:30 until 1972-01-07, then UTC; from 1971-06-01 12:00
    // and from 2024-06-17 12:00.
    {"Africa/Monrovia", 44628270, "1971-06-01 12:00", 44628270},
    {"Africa/Monrovia", 44628270, "1972-01-06 23:59", 63593010},
    {"Africa/Monrovia", 44628270, "1972-01-07 00:30", 63592200},  // skipped
    {"Africa/Monrovia", 44628270, "1972-01-07 00:45", 63593100},
    {"Africa/Monrovia", 1718625600, "1971-06-01 12:00", 44628270},
    // New York, from 2024-06-17 12:00 EDT.
    {"America/New_York", 1718640000, "2024-03-10 01:59", 1710053940},
    {"America/New_York", 1718640000, "2024-03-10 02:30", 1710052200},  // skipped
    {"America/New_York", 1718640000, "2024-03-10 03:00", 1710054000},
    {"America/New_York", 1718640000, "2024-11-03 00:59", 1730609940},
    {"America/New_York", 1718640000, "2024-11-03 01:30", 1730615400},  // twice: EST
    {"America/New_York", 1718640000, "2024-11-03 02:00", 1730617200},
    // Berlin, from 2024-06-17 12:00 CEST.
    {"Europe/Berlin", 1718618400, "2024-03-31 02:30", 1711845000},  // skipped
    {"Europe/Berlin", 1718618400, "2024-10-27 02:30", 1729992600},  // twice: CET
    {"Europe/Berlin", 1718618400, "2024-07-15 12:00", 1721037600},
    {"Europe/Berlin", 1718618400, "2024-01-15 12:00", 1705316400},
    // London, from 2024-06-17 12:00 BST: +01 all year, as standard time,
    // until 1971-10-31 03:00.
    {"Europe/London", 1718622000, "1971-06-01 12:00", 44622000},
    {"Europe/London", 1718622000, "1971-10-31 02:30", 57724200},  // twice: GMT
    {"Europe/London", 1718622000, "1972-01-15 12:00", 64324800},
    {"Europe/London", 1718622000, "2024-07-15 12:00", 1721041200},
    // Kolkata, from 2024-06-17 12:00.
    {"Asia/Kolkata", 1718605800, "2024-06-17 12:00", 1718605800},
    {"Asia/Kolkata", 1718605800, "1970-01-01 00:00", -19800},
    // St. John's, from 2024-06-17 12:00 NDT: until 2011 the clock moved at
    // 00:01.
    {"America/St_Johns", 1718634600, "2011-03-13 00:00", 1299987000},
    {"America/St_Johns", 1718634600, "2011-03-13 00:30", 1299985200},  // skipped
    {"America/St_Johns", 1718634600, "2011-03-13 01:01", 1299987060},
    {"America/St_Johns", 1718634600, "2024-03-10 02:30", 1710046800},  // skipped
    {"America/St_Johns", 1718634600, "2024-11-03 01:30", 1730610000},  // twice: NST
    {"America/St_Johns", 1718634600, "2024-11-03 02:00", 1730611800},
    {"America/St_Johns", 1718634600, "2024-07-15 12:00", 1721053800},
    // Daylight saving for one day, from 2021-03-01 00:00 to 03-02 00:00
    // local time, three hours west and two in summer: 12:00 lies between the
    // two switches and is neither skipped nor repeated. By hand from the
    // offsets; from 2021-02-28 21:00 local time.
    {"XXX3YYY,J60/0,J61/0", 1614556800, "2021-03-01 12:00", 1614607200},  // 14:00 UTC
    {"XXX3YYY,J60/0,J61/0", 1614556800, "2021-03-01 00:30", 1614565800},  // skipped: 02:30 UTC
    {"XXX3YYY,J60/0,J61/0", 1614556800, "2021-03-01 23:30", 1614652200},  // twice: 03-02 02:30 UTC
    {"XXX3YYY,J60/0,J61/0", 1614556800, "2021-03-02 12:00", 1614697200},  // 15:00 UTC
    // Chatham, from 2024-06-17 12:00 +1245: switches at 02:45 and 03:45.
    {"Pacific/Chatham", 1718579700, "2024-09-29 02:44", 1727531940},
    {"Pacific/Chatham", 1718579700, "2024-09-29 03:00", 1727529300},  // skipped
    {"Pacific/Chatham", 1718579700, "2024-09-29 03:45", 1727532000},
    {"Pacific/Chatham", 1718579700, "2024-04-07 02:44", 1712408340},
    {"Pacific/Chatham", 1718579700, "2024-04-07 03:00", 1712412900},  // twice: +1245
    {"Pacific/Chatham", 1718579700, "2024-04-07 03:45", 1712415600},
    {"Pacific/Chatham", 1718579700, "2024-01-15 12:00", 1705270500},
};

// Weekday and month steps keep the local clock across switches of any size,
// and land on the clock aimed at moved on by the switch when it was skipped.
// Expected values from Python's zoneinfo: the reference's local date and
// time, moved on the local calendar, as an instant (fold=1; for the skipped
// row, fold=0, which is the aimed clock moved on).
constexpr LocalZoneCase kLocalStepCases[] = {
    // From Sat 2020-10-03 12:00 +1030; Lord Howe moves on to +11 at 02:00
    // on Sunday.
    {"Australia/Lord_Howe", 1601688600, "monday", 1601816400},  // 10-05 00:00 +11
    {"Australia/Lord_Howe", 1601688600, "sunday 12:00", 1601773200},
    {"Australia/Lord_Howe", 1601688600, "next saturday", 1602248400},  // 10-10 00:00
    {"Australia/Lord_Howe", 1601688600, "+1 month", 1604365200},       // 11-03 12:00
    {"Australia/Lord_Howe", 1601688600, "tomorrow", 1601775000},       // 86400 seconds on
    // From Tue 2020-10-06 12:00 +11, back across the switch.
    {"Australia/Lord_Howe", 1601946000, "last sunday", 1601731800},  // 10-04 00:00 +1030
    {"Australia/Lord_Howe", 1601946000, "-1 month", 1599355800},     // 09-06 12:00
    // From Sat 2020-04-04 12:00 +11; back to +1030 at 02:00 on Sunday.
    {"Australia/Lord_Howe", 1585962000, "monday", 1586093400},    // 04-06 00:00
    {"Australia/Lord_Howe", 1585962000, "+1 month", 1588555800},  // 05-04 12:00
    {"Australia/Lord_Howe", 1585962000, "-1 month", 1583283600},  // 03-04 12:00
    // From 2020-09-04 02:15 +1030 into the skipped half hour: 02:45 +11.
    {"Australia/Lord_Howe", 1599147900, "+1 month", 1601739900},
    // Kathmandu across its move to +0545, from Fri 1985-12-20 12:00 and Tue
    // 1985-12-31 12:00.
    {"Asia/Kathmandu", 503908200, "+1 month", 506585700},  // 1986-01-20 12:00
    {"Asia/Kathmandu", 503908200, "next friday 12:00", 504513000},
    {"Asia/Kathmandu", 504858600, "thursday 12:00", 505030500},  // 1986-01-02
    {"Asia/Kathmandu", 504858600, "next tuesday", 505419300},    // 1986-01-07 00:00
    // Dublin from 2020-01-15 12:00 GMT, Moscow from Sat 2011-03-26 12:00,
    // Caracas from 2016-04-20 12:00, Chatham from Wed 2024-09-25 12:00.
    {"Europe/Dublin", 1579089600, "+6 months", 1594810800},  // 07-15 12:00 IST
    {"Europe/Moscow", 1301130000, "sunday 12:00", 1301212800},  // 03-27 12:00 +04
    {"Europe/Moscow", 1301130000, "+1 month", 1303804800},      // 04-26 12:00 +04
    {"America/Caracas", 1461169800, "+1 month", 1463760000},    // 05-20 12:00 -04
    {"Pacific/Chatham", 1727219700, "monday 10:00", 1727640900},
    {"Pacific/Chatham", 1727219700, "+1 month", 1729808100},
    // A month step from a time written in a zone far from the local one
    // keeps the local clock and day: the instant the text names, moved by
    // whole months on the local calendar. From 2024-01-15 12:00 EST:
    // 2024-01-15 10:00 JST is 01-14 20:00 EST; a month on, 02-14 20:00 EST.
    {"America/New_York", 1705338000, "2024-01-15 10:00 JST +1 month", 1707958800},
    // 2024-07-15 10:00 +0900 is 07-14 21:00 EDT; a month on, 08-14 21:00 EDT.
    {"America/New_York", 1705338000, "2024-07-15 10:00 +0900 +1 month", 1723683600},
    // 2024-01-15 10:00 +0530 is 01-14 23:30 EST: a half-hour zone keeps its
    // minutes, 02-14 23:30 EST.
    {"America/New_York", 1705338000, "2024-01-15 10:00 +0530 +1 month", 1707971400},
    // 2022-10-06 09:55 UTC is 05:55 EDT; a month on is the day the clock is
    // put back, 11-06 05:55 EST.
    {"America/New_York", 1705338000, "2022-10-06 09:55 z +1 month", 1667732100},
    // Twelve and thirteen hours east of UTC, read in UTC from 2024-06-17
    // 12:00: 06-16 22:00 and 21:00, a month on or back.
    {"UTC0", 1718625600, "10:00 nzt +1 month", 1721167200},
    {"UTC0", 1718625600, "10:00 nzt -1 month", 1715896800},
    {"UTC0", 1718625600, "10:00 +1300 +1 month", 1721163600},
    {"UTC0", 1718625600, "10:00 +1300 -1 month", 1715893200},
    // A step back to a two-digit year takes the year window: 82 is 1982.
    {"UTC0", 1718625600, "-23300 months", 403704000},
};

// Days on which midnight comes twice (the clock put back across it, or onto
// it) or never (moved on across it), from 12:00 local time (the later
// reading): an empty text is the first instant of the day. Every such day
// of 1970-2037 in zones that moved their clocks at 00:01 or at midnight;
// from Python's zoneinfo, the earlier of the instants whose local time is
// the day's 00:00, or for a skipped midnight the first instant of the day.
constexpr LocalZoneCase kFirstMidnightCases[] = {
    // From 1993-10-31 02:31 NST: 00:01 NDT was put back to 23:01 NST.
    {"America/St_Johns", 752041860, "", 752034600},
    {"America/St_Johns", 562174200, "", 562127400},  // 1987-10-25, midnight twice
    {"America/St_Johns", 594228600, "", 594178200},  // 1988-10-30, midnight twice
    {"America/St_Johns", 625678200, "", 625631400},  // 1989-10-29, midnight twice
    {"America/St_Johns", 657127800, "", 657081000},  // 1990-10-28, midnight twice
    {"America/St_Johns", 688577400, "", 688530600},  // 1991-10-27, midnight twice
    {"America/St_Johns", 720027000, "", 719980200},  // 1992-10-25, midnight twice
    {"America/St_Johns", 752081400, "", 752034600},  // 1993-10-31, midnight twice
    {"America/St_Johns", 783531000, "", 783484200},  // 1994-10-30, midnight twice
    {"America/St_Johns", 814980600, "", 814933800},  // 1995-10-29, midnight twice
    {"America/St_Johns", 846430200, "", 846383400},  // 1996-10-27, midnight twice
    {"America/St_Johns", 877879800, "", 877833000},  // 1997-10-26, midnight twice
    {"America/St_Johns", 909329400, "", 909282600},  // 1998-10-25, midnight twice
    {"America/St_Johns", 941383800, "", 941337000},  // 1999-10-31, midnight twice
    {"America/St_Johns", 972833400, "", 972786600},  // 2000-10-29, midnight twice
    {"America/St_Johns", 1004283000, "", 1004236200},  // 2001-10-28, midnight twice
    {"America/St_Johns", 1035732600, "", 1035685800},  // 2002-10-27, midnight twice
    {"America/St_Johns", 1067182200, "", 1067135400},  // 2003-10-26, midnight twice
    {"America/St_Johns", 1099236600, "", 1099189800},  // 2004-10-31, midnight twice
    {"America/St_Johns", 1130686200, "", 1130639400},  // 2005-10-30, midnight twice
    {"America/St_Johns", 1162135800, "", 1162089000},  // 2006-10-29, midnight twice
    {"America/St_Johns", 1194190200, "", 1194143400},  // 2007-11-04, midnight twice
    {"America/St_Johns", 1225639800, "", 1225593000},  // 2008-11-02, midnight twice
    {"America/St_Johns", 1257089400, "", 1257042600},  // 2009-11-01, midnight twice
    {"America/St_Johns", 1289143800, "", 1289097000},  // 2010-11-07, midnight twice
    {"America/Goose_Bay", 562176000, "", 562129200},  // 1987-10-25, midnight twice
    {"America/Goose_Bay", 594230400, "", 594180000},  // 1988-10-30, midnight twice
    {"America/Goose_Bay", 625680000, "", 625633200},  // 1989-10-29, midnight twice
    {"America/Goose_Bay", 657129600, "", 657082800},  // 1990-10-28, midnight twice
    {"America/Goose_Bay", 688579200, "", 688532400},  // 1991-10-27, midnight twice
    {"America/Goose_Bay", 720028800, "", 719982000},  // 1992-10-25, midnight twice
    {"America/Goose_Bay", 752083200, "", 752036400},  // 1993-10-31, midnight twice
    {"America/Goose_Bay", 783532800, "", 783486000},  // 1994-10-30, midnight twice
    {"America/Goose_Bay", 814982400, "", 814935600},  // 1995-10-29, midnight twice
    {"America/Goose_Bay", 846432000, "", 846385200},  // 1996-10-27, midnight twice
    {"America/Goose_Bay", 877881600, "", 877834800},  // 1997-10-26, midnight twice
    {"America/Goose_Bay", 909331200, "", 909284400},  // 1998-10-25, midnight twice
    {"America/Goose_Bay", 941385600, "", 941338800},  // 1999-10-31, midnight twice
    {"America/Goose_Bay", 972835200, "", 972788400},  // 2000-10-29, midnight twice
    {"America/Goose_Bay", 1004284800, "", 1004238000},  // 2001-10-28, midnight twice
    {"America/Goose_Bay", 1035734400, "", 1035687600},  // 2002-10-27, midnight twice
    {"America/Goose_Bay", 1067184000, "", 1067137200},  // 2003-10-26, midnight twice
    {"America/Goose_Bay", 1099238400, "", 1099191600},  // 2004-10-31, midnight twice
    {"America/Goose_Bay", 1130688000, "", 1130641200},  // 2005-10-30, midnight twice
    {"America/Goose_Bay", 1162137600, "", 1162090800},  // 2006-10-29, midnight twice
    {"America/Goose_Bay", 1194192000, "", 1194145200},  // 2007-11-04, midnight twice
    {"America/Goose_Bay", 1225641600, "", 1225594800},  // 2008-11-02, midnight twice
    {"America/Goose_Bay", 1257091200, "", 1257044400},  // 2009-11-01, midnight twice
    {"America/Goose_Bay", 1289145600, "", 1289098800},  // 2010-11-07, midnight twice
    {"America/Moncton", 752083200, "", 752036400},  // 1993-10-31, midnight twice
    {"America/Moncton", 783532800, "", 783486000},  // 1994-10-30, midnight twice
    {"America/Moncton", 814982400, "", 814935600},  // 1995-10-29, midnight twice
    {"America/Moncton", 846432000, "", 846385200},  // 1996-10-27, midnight twice
    {"America/Moncton", 877881600, "", 877834800},  // 1997-10-26, midnight twice
    {"America/Moncton", 909331200, "", 909284400},  // 1998-10-25, midnight twice
    {"America/Moncton", 941385600, "", 941338800},  // 1999-10-31, midnight twice
    {"America/Moncton", 972835200, "", 972788400},  // 2000-10-29, midnight twice
    {"America/Moncton", 1004284800, "", 1004238000},  // 2001-10-28, midnight twice
    {"America/Moncton", 1035734400, "", 1035687600},  // 2002-10-27, midnight twice
    {"America/Moncton", 1067184000, "", 1067137200},  // 2003-10-26, midnight twice
    {"America/Moncton", 1099238400, "", 1099191600},  // 2004-10-31, midnight twice
    {"America/Moncton", 1130688000, "", 1130641200},  // 2005-10-30, midnight twice
    {"America/Moncton", 1162137600, "", 1162090800},  // 2006-10-29, midnight twice
    {"Antarctica/Casey", 1267761600, "", 1267707600},  // 2010-03-05, midnight twice
    {"Antarctica/Casey", 1477098000, "", 1477065600},  // 2016-10-22, midnight skipped
    {"Antarctica/Casey", 1552795200, "", 1552741200},  // 2019-03-17, midnight twice
    {"Antarctica/Casey", 1583640000, "", 1583586000},  // 2020-03-08, midnight twice
    {"Antarctica/Casey", 1678334400, "", 1678280400},  // 2023-03-09, midnight twice
};

void expect_local_zone_case(const LocalZoneCase& c) {
  ZoneScope zone(c.tz);
  SCOPED_TRACE(std::string(c.text) + " in " + c.tz + " from " + std::to_string(c.reference));
  date_reference record;
  ASSERT_TRUE(date_local_reference(c.reference, &record));
  EXPECT_EQ(get_date(c.text, &record), c.want);
}

TEST(GetDate, ReadsTimesWithTheOffsetTheLocalZoneHadThen) {
  for (const auto& c : kLocalZoneCases) expect_local_zone_case(c);
}

TEST(GetDate, StepsKeepTheLocalClockAcrossSwitchesOfAnySize) {
  for (const auto& c : kLocalStepCases) expect_local_zone_case(c);
}

TEST(GetDate, EmptyTextIsTheFirstMidnightOfTheDay) {
  for (const auto& c : kFirstMidnightCases) expect_local_zone_case(c);
}

// Where the zone counts leap seconds its clock runs that many seconds
// behind UTC plus its offset: a time typed is the instant the zone shows
// as that time. 27 leap seconds were inserted from 1972 to the end of 2016;
// the last at 2016-12-31 23:59:60 UTC (by hand from the published list).
TEST(GetDate, ReadsTimesAsAZoneThatCountsLeapSecondsShowsThem) {
  if (access("/usr/share/zoneinfo/right/UTC", R_OK) != 0) GTEST_SKIP() << "no right/UTC";
  const LocalZoneCase cases[] = {
      {"right/UTC", 1622592027, "2021-06-02 00:00:00", 1622592027},  // 1622592000 + 27
      {"right/UTC", 1622592027, "2017-01-01 00:00:00", 1483228827},  // 1483228800 + 27
      {"right/UTC", 1622592027, "2016-12-31 23:59:59", 1483228825},  // 23:59:60 comes between
      {"right/UTC", 1622595627, "", 1622592027},                   // 01:00 -> midnight
      {"right/UTC", 1622592027, "1972-01-01 00:00:00", 63072000},  // none before mid-1972
      // New York's clock with the same 27 seconds: 2024-11-03 01:30 EST.
      {"right/America/New_York", 1622592027, "2024-11-03 01:30", 1730615427},
  };
  for (const auto& c : cases) expect_local_zone_case(c);
  // Whatever the time, the zone shows what was typed.
  ZoneScope zone("right/America/New_York");
  for (const char* text : {"2024-03-10 03:00:00", "2012-06-30 19:59:59", "2012-06-30 20:00:00",
                           "1999-12-31 23:59:59", "2037-12-31 23:59:59"}) {
    SCOPED_TRACE(text);
    time_t t = get_date(text, nullptr);
    struct tm shown;
    ASSERT_NE(localtime_r(&t, &shown), nullptr);
    char back[32];
    strftime(back, sizeof back, "%Y-%m-%d %H:%M:%S", &shown);
    EXPECT_STREQ(back, text);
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

// --- get_date64 --------------------------------------------------------

// A row whose call fails (and leaves the result alone).
constexpr int64_t kFails = INT64_MIN;

struct Date64Case {
  const char* text;
  int64_t want;     // get_date64's value
  int32_t want_32;  // get_date's, against the same reference
};

// Against Monday 2024-06-17 12:00 UTC, in UTC: the ends of the range, the
// edges of 32 bits, years as written, far zones and steps. get_date keeps
// its own range, 1970-2037 in 32 bits, and its 0 for the instant -1.
// Values from Python's datetime.
constexpr Date64Case kRangeCases[] = {
    {"0100-01-01 00:00:00", -59011459200, -1},
    {"0099-12-31 23:59:59", kFails, 946684799},
    {"9999-12-31 23:59:59", 253402300799, -1},
    {"10000-01-01", kFails, -1},
    {"1/1/10000", kFails, -1},
    {"2038-01-19 03:14:07 UTC", 2147483647, -1},  // get_date: no year past 2037
    {"@2147483647", 2147483647, 2147483647},
    {"2038-01-19 03:14:08 UTC", 2147483648, -1},
    {"1901-12-13 20:45:52 UTC", -2147483648, -1},
    {"1901-12-13 20:45:51 UTC", -2147483649, -1},
    {"1969-12-31 23:59:59 UTC", -1, -1},  // a value like any other
    {"1970-01-01 00:00:00 UTC", 0, 0},
    {"@-1", -1, 0},
    {"@2147483648", 2147483648, -1},
    {"@253402300799", 253402300799, -1},
    {"@253402300800", kFails, -1},
    {"@-59011459201", kFails, -1},
    {"@9223372036854775807", kFails, -1},
    // Years of three digits or more are taken as written; shorter ones
    // through the window (0-37 are 2000-2037, 38-99 1938-1999), which
    // get_date applies to every year up to 99.
    {"0099-12-31", kFails, 946598400},
    {"99-12-31", 946598400, 946598400},
    {"12/31/37", 2145830400, 2145830400},
    {"1/1/38", -1009843200, -1},
    {"31 dec 0099", kFails, 946598400},
    {"dec 31, 0100", -58980009600, -1},
    {"00991231", kFails, 946598400},
    {"01000101", -59011459200, -1},
    {"00991231T1200", kFails, 946641600},
    {"00991231T10:00", kFails, 946634400},
    {"01000101T10:00", -59011423200, -1},
    {"17-JUN-0099", kFails, 929577600},
    {"jan 1 10:00 0099", kFails, 915184800},
    {"jan 1 10:00 99", 915184800, 915184800},
    {"0000000000001 day", 1718712000, 1718712000},  // leading zeros elsewhere count for nothing
    // The date counts in the zone the text names.
    {"9999-12-31 23:00 -1200", 253402340400, -1},
    {"0100-01-01 00:30 +1400", -59011507800, -1},
    {"10000-01-01 00:30 +1400", kFails, -1},
    // Steps across 2038 and 1970, to the ends of the range and past them.
    {"2038-01-19 03:14:07 UTC +1 second", 2147483648, -1},
    {"2037-12-31 UTC +1 year", 2177366400, -1},
    {"1970-01-01 UTC -1 second", -1, 0},
    {"1970-01-01 UTC -1 year", -31536000, -1},
    {"0099-12-31 23:00 UTC +1 hour", -59011459200, 946684800},
    {"0100-02-01 -1 month", -59011459200, -1},
    {"0001-01-01 UTC 99 years", -59011459200, -1},
    {"0000-12-31 UTC 1 day", kFails, 978307200},  // no text names a year 0
    {"0100-01-01 UTC -1 second", kFails, -1},
    {"9999-12-31 23:59:59 UTC +1 second", kFails, -1},
    {"9999-12-01 +1 month", kFails, -1},
    {"4294967295 seconds", 6013592895, -1},
    {"-4294967295 seconds", -2576341695, -1},
    {"7975 years", 253385236800, -1},  // 9999-06-17 12:00
    {"7976 years", kFails, -1},
    {"-1924 years", -58996987200, -1},  // 0100-06-17 12:00
    {"-1925 years", kFails, 929620800},  // get_date reads the year 99 reached as 1999
    {"4294967295 fortnight ago", kFails, -1},
};

TEST(GetDate64, ReachesTheYears100To9999WhereGetDateKeepsItsRange) {
  ZoneScope zone("UTC0");
  const int64_t now = kUtcReference.time;
  for (const auto& c : kRangeCases) {
    SCOPED_TRACE(c.text);
    int64_t got = 12345, plain = 12345;
    int status = get_date64(c.text, &now, &got);
    EXPECT_EQ(get_date64_grammar_only(c.text, &now, &plain), status);
    if (c.want == kFails) {
      EXPECT_EQ(status, -1);
      EXPECT_EQ(got, 12345);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(got, c.want);
      EXPECT_EQ(plain, c.want);
    }
    EXPECT_EQ(get_date(c.text, &kUtcReference), c.want_32);
  }
}

// Within get_date's range both give the same value, but for the instant -1.
TEST(GetDate64, GivesGetDatesValuesInItsRange) {
  ZoneScope zone("UTC0");
  const int64_t now = kUtcReference.time;
  for (const auto& c : kUtcCases) {
    SCOPED_TRACE(c.text);
    int64_t got;
    ASSERT_EQ(get_date64(c.text, &now, &got), 0);
    EXPECT_EQ(got == -1 ? 0 : got, c.want);
  }
}

// A sum of steps that leaves 64 bits fails, however far back a later step
// would bring it; one that leaves only 32 bits counts.
TEST(GetDate64, RelativeSumsThatOverflowFail) {
  ZoneScope zone("UTC0");
  const int64_t now = kUtcReference.time;
  std::string huge;
  for (int i = 0; i < 3000; ++i) huge += "4294967295 fortnights ";
  std::string there_and_back = huge + " ago " + huge;
  int64_t got = 12345;
  EXPECT_EQ(get_date64(huge.c_str(), &now, &got), -1);
  EXPECT_EQ(get_date64(there_and_back.c_str(), &now, &got), -1);
  EXPECT_EQ(got, 12345);
  EXPECT_EQ(get_date64("2147483647 seconds 2147483647 seconds -2147483647 seconds", &now, &got),
            0);
  EXPECT_EQ(got, now + 2147483647);
}

struct ZoneDateCase {
  const char* zone;
  const char* text;
  int64_t want;
};

// Times without a zone are read in the local zone, whatever the reference:
// a skipped reading with the offset after the jump, a repeated one as its
// later instant, and a month's step keeps the clock (Python's zoneinfo,
// fold=1).
constexpr ZoneDateCase kSwitchCases[] = {
    {"America/New_York", "2040-03-11 01:59:59", 2215061999},
    {"America/New_York", "2040-03-11 02:30", 2215060200},
    {"America/New_York", "2040-03-11 03:00", 2215062000},
    {"America/New_York", "2040-11-04 01:30", 2235623400},
    {"America/New_York", "2040-02-11 12:00 1 month", 2215094400},
    {"America/New_York", "2040-10-04 12:00 1 month", 2235661200},
    {"America/New_York", "1960-04-24 02:30", -305746200},
    {"America/New_York", "1960-10-30 01:30", -289416600},
    {"America/New_York", "1960-03-24 12:00 1 month", -305712000},
    {"Europe/London", "1960-04-10 02:30", -306973800},
    {"Europe/London", "1960-10-02 02:30", -291850200},
    {"Europe/London", "1960-09-02 12:00 1 month", -291816000},
    {"Europe/London", "2040-03-25 01:30", 2216248200},
    {"Europe/London", "2040-10-28 01:30", 2235000600},
    {"Europe/London", "2040-09-28 12:00 1 month", 2235038400},
    {"Europe/London", "2040-10-28 12:00 BST", 2235034800},
    {"America/New_York", "2040-03-10 12:00 1 day", 2215098000},  // a day is 24 hours
};

TEST(GetDate64, ReadsLocalTimesAcrossTheSwitchesOf1960And2040) {
  const int64_t now = kUtcReference.time;
  for (const auto& c : kSwitchCases) {
    ZoneScope zone(c.zone);
    SCOPED_TRACE(std::string(c.zone) + ": " + c.text);
    int64_t got;
    ASSERT_EQ(get_date64(c.text, &now, &got), 0);
    EXPECT_EQ(got, c.want);
    ASSERT_EQ(get_date64(c.text, nullptr, &got), 0);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(get_date(c.text, nullptr), -1);  // outside 1970-2037
  }
}

// 2040-12-31 00:00 UTC, 2040-12-30 19:00 in New York.
constexpr time_t kClockPast2038 = 2240524800;
time_t clock_past_2038(time_t* out) {
  if (out != nullptr) *out = kClockPast2038;
  return kClockPast2038;
}

// Without a reference the clock's whole value counts, past 2038 as before
// it; get_date cannot hold it (Python's zoneinfo).
TEST(GetDate64, CountsFromTheClockPast2038) {
  ZoneScope zone("America/New_York");
  tessel_test::HostDouble host;
  host.inner().time = clock_past_2038;
  const struct {
    const char* text;
    int64_t want;
  } cases[] = {
      {"now", kClockPast2038},
      {"tomorrow", kClockPast2038 + 86400},
      {"", 2240456400},       // 2040-12-30 00:00 EST
      {"12/31", 2240542800},  // 2040-12-31 00:00 EST
      {"-90 years", -599702400},  // 1950-12-30 19:00 EST
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int64_t got;
    ASSERT_EQ(get_date64(c.text, nullptr, &got), 0);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(get_date(c.text, nullptr), -1);
  }
}

TEST(GetDate64, AClockThatCannotBeReadGivesNoDate) {
  ZoneScope zone("UTC0");
  tessel_test::HostDouble host;
  host.fail({tessel_test::HostCall::time}, 1, EIO, tessel_test::HostDouble::from_then_on);
  int64_t got = 12345;
  EXPECT_EQ(get_date64("tomorrow", nullptr, &got), -1);
  EXPECT_EQ(got, 12345);
  const int64_t now = kUtcReference.time;
  EXPECT_EQ(get_date64("tomorrow", &now, &got), 0);
  EXPECT_EQ(got, 1718712000);
}

}  // namespace
