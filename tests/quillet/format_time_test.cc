// The time formatter: every directive of the date program's list, the
// padding modifiers, %s as the instant given, records of the years 0100 to
// 9999, and the size contract.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <gtest/gtest.h>

#include <string>

#include "quillet/quillet.h"
#include "tessel.h"
#include "tests/support/zone_scope.h"

namespace {

// Sunday 2021-03-07 04:05:06 UTC: single digits in every numeric field, so
// that padding shows. 1615089906 and the week numbers were worked out by
// hand (1 January 2021 was a Friday) and checked with Python's datetime.
struct tm sunday_in_march() {
  struct tm tm = {};
  tm.tm_year = 121;
  tm.tm_mon = 2;
  tm.tm_mday = 7;
  tm.tm_hour = 4;
  tm.tm_min = 5;
  tm.tm_sec = 6;
  tm.tm_wday = 0;
  tm.tm_yday = 65;
  tm.tm_gmtoff = 0;
  tm.tm_zone = "XYZ";
  return tm;
}
const int64_t kSunday = 1615089906;

std::string format(const char* fmt, const struct tm& tm, int64_t seconds = kSunday) {
  char out[512];
  size_t n = quillet_format_time(out, sizeof out, fmt, &tm, seconds);
  EXPECT_EQ(n, strlen(out)) << fmt;
  return std::string(out, n);
}

struct DirectiveCase {
  const char* format;
  const char* want;
};

// The C locale's names and layouts (the test never calls setlocale).
constexpr DirectiveCase kDirectives[] = {
    {"%%", "%"},         {"%a", "Sun"},         {"%A", "Sunday"},
    {"%b", "Mar"},       {"%B", "March"},       {"%c", "Sun Mar  7 04:05:06 2021"},
    {"%d", "07"},        {"%D", "03/07/21"},    {"%e", " 7"},
    {"%h", "Mar"},       {"%H", "04"},          {"%I", "04"},
    {"%j", "066"},       {"%k", " 4"},          {"%l", " 4"},
    {"%m", "03"},        {"%M", "05"},          {"%n", "\n"},
    {"%p", "AM"},        {"%r", "04:05:06 AM"}, {"%s", "1615089906"},
    {"%S", "06"},        {"%t", "\t"},          {"%T", "04:05:06"},
    {"%U", "10"},        {"%w", "0"},           {"%W", "09"},
    {"%x", "03/07/21"},  {"%X", "04:05:06"},    {"%y", "21"},
    {"%Y", "2021"},      {"%Z", "XYZ"},
    {"%a %b %e %H:%M:%S %Z %Y", "Sun Mar  7 04:05:06 XYZ 2021"},
    {"at %H%%", "at 04%"},
    {"%F %z", "2021-03-07 +0000"},  // beyond the list: strftime's meaning
    {"50%", "50%"},                 // a lone '%' at the end stands for itself
    {"%_", "%_"},
};

TEST(FormatTime, ExpandsEveryListedDirective) {
  struct tm tm = sunday_in_march();
  for (const auto& c : kDirectives) EXPECT_EQ(format(c.format, tm), c.want) << c.format;
}

// %:z is the offset with a colon, from the record's own offset; an offset
// with seconds (the local mean times of old zone data) drops them, as %z
// does.
TEST(FormatTime, ColonZoneIsTheOffsetWithAColon) {
  struct Case {
    long gmtoff;
    const char* want;
  };
  const Case cases[] = {
      {0, "+00:00 +0000"},        {19800, "+05:30 +0530"},    {20700, "+05:45 +0545"},
      {-14400, "-04:00 -0400"},   {-34200, "-09:30 -0930"},   {50400, "+14:00 +1400"},
      {-17762, "-04:56 -0456"},   // New York's mean time, -4:56:02
      {-59, "-00:00 -0000"},      // less than a minute west is still west
  };
  for (const Case& c : cases) {
    struct tm tm = sunday_in_march();
    tm.tm_gmtoff = c.gmtoff;
    EXPECT_EQ(format("%:z %z", tm), c.want) << c.gmtoff;
  }
  const struct tm tm = sunday_in_march();
  EXPECT_EQ(format("%Y-%m-%dT%H:%M:%S%:z", tm), "2021-03-07T04:05:06+00:00");
  EXPECT_EQ(format("%:", tm), "%:");  // not a directive: as before
}

// The C locale's weekday names for every tm_wday, Sunday first, full and
// abbreviated (written out by hand); a day outside 0..6 has no name.
// The year of the record plus 1900 leaves int at the ends of tm_year's
// range; its last two digits are still those of the true year (by hand:
// 2147485547 and -2147481748, whose 52 counts up from -48).
TEST(FormatTime, TwoDigitYearOfEveryRecordYear) {
  struct tm tm = sunday_in_march();
  tm.tm_year = INT_MAX;
  EXPECT_EQ(format("%y %D", tm), "47 03/07/47");
  tm.tm_year = INT_MIN;
  EXPECT_EQ(format("%y", tm), "52");
}

TEST(FormatTime, NamesEveryWeekday) {
  struct {
    int wday;
    const char* full;
    const char* abbreviated;
  } days[] = {
      {0, "Sunday", "Sun"},   {1, "Monday", "Mon"},   {2, "Tuesday", "Tue"},
      {3, "Wednesday", "Wed"}, {4, "Thursday", "Thu"}, {5, "Friday", "Fri"},
      {6, "Saturday", "Sat"}, {7, "?", "?"},          {-1, "?", "?"},
  };
  struct tm tm = sunday_in_march();
  for (const auto& d : days) {
    tm.tm_wday = d.wday;
    EXPECT_EQ(format("%A|%a", tm), std::string(d.full) + "|" + d.abbreviated) << d.wday;
  }
}

TEST(FormatTime, AfternoonAndMidnightHoursOnTheTwelveHourClock) {
  struct tm tm = sunday_in_march();
  tm.tm_hour = 0;
  EXPECT_EQ(format("%I %l %p", tm), "12 12 AM");
  tm.tm_hour = 12;
  EXPECT_EQ(format("%I %l %p", tm), "12 12 PM");
  tm.tm_hour = 23;
  EXPECT_EQ(format("%I %l %p %k", tm), "11 11 PM 23");
}

constexpr DirectiveCase kModifiers[] = {
    {"%-d", "7"},   {"%_d", " 7"},  {"%-e", "7"},     {"%_e", " 7"},  {"%-H", "4"},
    {"%_H", " 4"},  {"%-I", "4"},   {"%-j", "66"},    {"%_j", " 66"}, {"%-k", "4"},
    {"%-l", "4"},   {"%-m", "3"},   {"%_m", " 3"},    {"%-M", "5"},   {"%_S", " 6"},
    {"%-U", "10"},  {"%-W", "9"},   {"%_W", " 9"},    {"%-y", "21"},  {"%-Y", "2021"},
    {"%-s", "1615089906"},
    {"%-a", "Sun"},  // not numeric: the modifier changes nothing
    // A width or another flag: the C library's strftime reads the whole
    // directive (its documented extensions: the numeric pad is the
    // directive's own, '^' makes capitals).
    {"%5d", "00007"},  {"%_5d", "    7"},  {"%10B", "     March"},  {"%^a", "SUN"},
    {"%3", "%3"},      {"%^", "%^"},      // unfinished at the end: as written
    {"%12s", "001615089906"},  {"%_12s", "  1615089906"},  {"%-12s", "1615089906"},
    // The alternative forms: the C locale has none, so each is the plain
    // directive; a modifier left at the end stands for itself.
    {"%Ey", "21"},  {"%OH", "04"},  {"%Ec", "Sun Mar  7 04:05:06 2021"},  {"%OS", "06"},
    {"x%E", "x%E"},  {"%O", "%O"},
};

TEST(FormatTime, HyphenDropsAndUnderscoreSpacesThePadding) {
  struct tm tm = sunday_in_march();
  for (const auto& c : kModifiers) EXPECT_EQ(format(c.format, tm), c.want) << c.format;
}

// %s is the instant given, whatever the record: no field is read for it,
// so a format of %s alone may come with an empty record (the date program
// gives no other), and %s alone and %s among other directives agree.
TEST(FormatTime, SecondsAreTheInstantGiven) {
  const struct tm empty = {};
  // Before 1970, at and beyond the 32-bit edges, at the ends of the years
  // 0100..9999 (Python's datetime: 0100-01-01 and 9999-12-31 23:59:59 UTC).
  for (int64_t t : {int64_t{1622580824}, int64_t{0}, int64_t{-1}, int64_t{INT32_MIN},
                    int64_t{INT32_MIN} - 1, int64_t{INT32_MAX}, int64_t{INT32_MAX} + 1,
                    int64_t{-59011459200}, int64_t{253402300799}, int64_t{INT64_MIN},
                    int64_t{INT64_MAX}}) {
    std::string want = std::to_string(t);
    EXPECT_EQ(format("%s", empty, t), want);
    EXPECT_EQ(format("%s", sunday_in_march(), t), want);
    EXPECT_EQ(format("<%s|%-s|%_s>", empty, t), "<" + want + "|" + want + "|" + want + ">");
    EXPECT_EQ(format("%_24s", empty, t), std::string(24 - want.size(), ' ') + want);
    EXPECT_EQ(format("%024s", empty, t),
              (t < 0 ? "-" : "") + std::string(24 - want.size(), '0') + want.substr(t < 0));
  }
  // The size contract holds for %s alone: ten digits need eleven bytes.
  struct tm tm = sunday_in_march();
  char out[16];
  errno = 0;
  EXPECT_EQ(quillet_format_time(out, 10, "%s", &tm, kSunday), 0u);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(quillet_format_time(out, 11, "%s", &tm, kSunday), 10u);
  EXPECT_STREQ(out, "1615089906");
}

// In a zone that counts leap seconds the clock shows 27 seconds less than a
// plain count from 1970 gives for 2021-06-01 20:53:44 UTC (the leap seconds
// of 1972 to 2016, by hand); %s is the instant, with and without other
// directives. It once counted from the fields: "+%s %T" gave 1622580797.
TEST(FormatTime, SecondsInALeapSecondZoneAreTheInstant) {
  tessel_test::ZoneScope scope("right/UTC");
  struct tm tm;
  ASSERT_EQ(tessel_local_time(1622580824, &tm), 0);
  EXPECT_EQ(format("%s", tm, 1622580824), "1622580824");
  EXPECT_EQ(format("%s %T", tm, 1622580824), "1622580824 20:53:17");
}

// The records the date program formats, from its two conversions (the C
// library's gmtime_r under -u, libtessel's local time otherwise), over the
// whole range of years: never a wrong year or weekday. Lines from Python's
// datetime and zoneinfo, computed once.
TEST(FormatTime, RecordsOfTheYearsOneHundredToNineThousandNineHundredNinetyNine) {
  const char* const kFields = "%a %A %Y %y %j %U %W %w %m/%d %T %s";
  struct Case {
    int64_t t;
    const char* utc;
  };
  const Case cases[] = {
      {-59011459200, "Fri Friday 100 00 001 00 00 5 01/01 00:00:00 -59011459200"},
      {-59006318400, "Mon Monday 100 00 060 09 09 1 03/01 12:00:00 -59006318400"},
      {-12219292800, "Fri Friday 1582 82 288 41 41 5 10/15 00:00:00 -12219292800"},
      {-2208988800, "Mon Monday 1900 00 001 00 01 1 01/01 00:00:00 -2208988800"},
      {-2147483649, "Fri Friday 1901 01 347 49 49 5 12/13 20:45:51 -2147483649"},
      {-1, "Wed Wednesday 1969 69 365 52 52 3 12/31 23:59:59 -1"},
      {2147483648, "Tue Tuesday 2038 38 019 03 03 2 01/19 03:14:08 2147483648"},
      {2240611200, "Tue Tuesday 2041 41 001 00 00 2 01/01 00:00:00 2240611200"},
      {4107542399, "Sun Sunday 2100 00 059 09 08 0 02/28 23:59:59 4107542399"},
      {253402300799, "Fri Friday 9999 99 365 52 52 5 12/31 23:59:59 253402300799"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    time_t value = static_cast<time_t>(c.t);
    struct tm tm;
    ASSERT_NE(gmtime_r(&value, &tm), nullptr);
    EXPECT_EQ(format(kFields, tm, c.t), c.utc);
    tessel_test::ZoneScope scope("UTC0");
    ASSERT_EQ(tessel_local_time(c.t, &tm), 0);
    EXPECT_EQ(format(kFields, tm, c.t), c.utc);
  }
  // In New York, and in the default layouts.
  const Case new_york[] = {
      {-2208988800, "Sun Dec 31 19:00:00 EST 1899"},
      {2256566400, "Thu Jul  4 12:00:00 EDT 2041"},
      {253402300799, "Fri Dec 31 18:59:59 EST 9999"},
  };
  tessel_test::ZoneScope scope("America/New_York");
  for (const Case& c : new_york) {
    struct tm tm;
    ASSERT_EQ(tessel_local_time(c.t, &tm), 0);
    EXPECT_EQ(format("%a %b %e %H:%M:%S %Z %Y", tm, c.t), c.utc) << c.t;
  }
  time_t first = -59011459200;
  struct tm tm;
  ASSERT_NE(gmtime_r(&first, &tm), nullptr);
  EXPECT_EQ(format("%a %b %e %H:%M:%S UTC %Y", tm, first), "Fri Jan  1 00:00:00 UTC 100");
}

TEST(FormatTime, NegativeSecondsKeepTheirSignWithEveryModifier) {
  time_t t = -2147483648LL;
  struct tm utc;
  gmtime_r(&t, &utc);
  EXPECT_EQ(format("%s|%-s|%_s", utc, t), "-2147483648|-2147483648|-2147483648");
  EXPECT_EQ(format("%Y-%m-%d %H:%M:%S %y", utc), "1901-12-13 20:45:52 01");
}

// The date program's two default layouts, for records at the edges of
// what a line of four-digit year and two-place fields holds and beyond
// them. Expected lines written by hand from the directives' rules.
TEST(FormatTime, DefaultLayoutsForEveryKindOfRecord) {
  struct Case {
    void (*change)(struct tm&);
    const char* local;      // "%a %b %e %H:%M:%S %Z %Y"
    const char* universal;  // "%a %b %e %H:%M:%S UTC %Y"
  };
  const Case cases[] = {
      {[](struct tm&) {}, "Sun Mar  7 04:05:06 XYZ 2021", "Sun Mar  7 04:05:06 UTC 2021"},
      {[](struct tm& tm) { tm.tm_mday = 31, tm.tm_hour = 23, tm.tm_min = 59, tm.tm_sec = 60; },
       "Sun Mar 31 23:59:60 XYZ 2021", "Sun Mar 31 23:59:60 UTC 2021"},
      {[](struct tm& tm) { tm.tm_year = 1000 - 1900, tm.tm_zone = "+1030"; },
       "Sun Mar  7 04:05:06 +1030 1000", "Sun Mar  7 04:05:06 UTC 1000"},
      {[](struct tm& tm) { tm.tm_year = 9999 - 1900, tm.tm_zone = nullptr; },
       "Sun Mar  7 04:05:06  9999", "Sun Mar  7 04:05:06 UTC 9999"},
      {[](struct tm& tm) { tm.tm_year = 999 - 1900; }, "Sun Mar  7 04:05:06 XYZ 999",
       "Sun Mar  7 04:05:06 UTC 999"},
      {[](struct tm& tm) { tm.tm_year = 10000 - 1900; }, "Sun Mar  7 04:05:06 XYZ 10000",
       "Sun Mar  7 04:05:06 UTC 10000"},
      {[](struct tm& tm) { tm.tm_year = -1 - 1900; }, "Sun Mar  7 04:05:06 XYZ -1",
       "Sun Mar  7 04:05:06 UTC -1"},
      {[](struct tm& tm) { tm.tm_mday = 100, tm.tm_hour = -1; }, "Sun Mar 100 -1:05:06 XYZ 2021",
       "Sun Mar 100 -1:05:06 UTC 2021"},
      {[](struct tm& tm) { tm.tm_wday = 7, tm.tm_mon = 12; }, "? ?  7 04:05:06 XYZ 2021",
       "? ?  7 04:05:06 UTC 2021"},
      // Zones one character either side of the three most names have.
      {[](struct tm& tm) { tm.tm_zone = "AB"; }, "Sun Mar  7 04:05:06 AB 2021",
       "Sun Mar  7 04:05:06 UTC 2021"},
      {[](struct tm& tm) { tm.tm_zone = "ABCD"; }, "Sun Mar  7 04:05:06 ABCD 2021",
       "Sun Mar  7 04:05:06 UTC 2021"},
      // Two places hold fields past 63 too; the tenth day has no padding.
      {[](struct tm& tm) { tm.tm_mday = 10, tm.tm_min = 64, tm.tm_sec = 99; },
       "Sun Mar 10 04:64:99 XYZ 2021", "Sun Mar 10 04:64:99 UTC 2021"},
      // The record years at the ends of int (sums worked out with python3).
      {[](struct tm& tm) { tm.tm_year = INT_MAX; }, "Sun Mar  7 04:05:06 XYZ 2147485547",
       "Sun Mar  7 04:05:06 UTC 2147485547"},
      {[](struct tm& tm) { tm.tm_year = INT_MIN; }, "Sun Mar  7 04:05:06 XYZ -2147481748",
       "Sun Mar  7 04:05:06 UTC -2147481748"},
  };
  for (const auto& c : cases) {
    struct tm tm = sunday_in_march();
    c.change(tm);
    EXPECT_EQ(format("%a %b %e %H:%M:%S %Z %Y", tm), c.local);
    EXPECT_EQ(format("%a %b %e %H:%M:%S UTC %Y", tm), c.universal);
  }
  // A line of N characters needs N + 1 bytes; every shorter buffer is too
  // small, whichever part stops fitting, with names of three characters
  // and of others.
  for (const char* zone : {"XYZ", "+1030", ""}) {
    struct tm tm = sunday_in_march();
    tm.tm_zone = zone;
    const std::string line = std::string("Sun Mar  7 04:05:06 ") + zone + " 2021";
    char out[40];
    for (size_t size = 0; size <= line.size() + 1; ++size) {
      errno = 0;
      size_t n = quillet_format_time(out, size, "%a %b %e %H:%M:%S %Z %Y", &tm, kSunday);
      if (size == line.size() + 1) {
        EXPECT_EQ(n, line.size()) << zone;
        EXPECT_EQ(out, line);
      } else {
        EXPECT_EQ(n, 0u) << zone << " " << size;
        EXPECT_EQ(errno, ERANGE) << zone << " " << size;
      }
    }
  }
}

TEST(FormatTime, ReturnsZeroWithErangeWhenTheExpansionDoesNotFit) {
  struct tm tm = sunday_in_march();
  const char* fmt = "%Y-%m-%d";  // 10 characters
  char out[16];
  errno = 0;
  EXPECT_EQ(quillet_format_time(out, 11, fmt, &tm, kSunday), 10u);
  EXPECT_STREQ(out, "2021-03-07");
  EXPECT_EQ(errno, 0);
  for (size_t size : {0, 1, 5, 10}) {
    errno = 0;
    EXPECT_EQ(quillet_format_time(out, size, fmt, &tm, kSunday), 0u) << size;
    EXPECT_EQ(errno, ERANGE) << size;
  }
  // Text outside directives counts the same.
  errno = 0;
  EXPECT_EQ(quillet_format_time(out, 3, "abc", &tm, kSunday), 0u);
  EXPECT_EQ(errno, ERANGE);
  // A name that ends at the last byte before the NUL's place still fits.
  errno = 0;
  EXPECT_EQ(quillet_format_time(out, 7, "%A", &tm, kSunday), 6u);
  EXPECT_STREQ(out, "Sunday");
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(quillet_format_time(out, 6, "%A", &tm, kSunday), 0u);
  EXPECT_EQ(errno, ERANGE);
}

TEST(FormatTime, AnEmptyExpansionIsZeroWithoutErange) {
  struct tm tm = sunday_in_march();
  char out[8] = "junk";
  for (const char* zone : {"", static_cast<const char*>(nullptr)}) {
    tm.tm_zone = zone;
    errno = 0;
    EXPECT_EQ(quillet_format_time(out, sizeof out, "%Z", &tm, kSunday), 0u);
    EXPECT_EQ(errno, 0);
    EXPECT_STREQ(out, "");
  }
  errno = 0;
  EXPECT_EQ(quillet_format_time(out, 1, "", &tm, kSunday), 0u);
  EXPECT_EQ(errno, 0);
}

TEST(FormatTime, LongExpansionsAreWrittenWhole) {
  struct tm tm = sunday_in_march();
  std::string fmt, want;
  for (int i = 0; i < 100; ++i) {
    fmt += "%A %B|";
    want += "Sunday March|";
  }
  std::string out(want.size() + 1, '\0');
  EXPECT_EQ(quillet_format_time(out.data(), out.size(), fmt.c_str(), &tm, kSunday), want.size());
  EXPECT_EQ(out.c_str(), want);
  errno = 0;
  EXPECT_EQ(quillet_format_time(out.data(), want.size(), fmt.c_str(), &tm, kSunday), 0u);
  EXPECT_EQ(errno, ERANGE);
}

// Fields wider than any scratch space the formatter might keep: each comes
// out whole, as the C library's strftime writes it into a buffer large
// enough, and a block one byte short of it is too small.
TEST(FormatTime, WideFieldsComeOutWhole) {
  struct tm tm = sunday_in_march();
  const char* formats[] = {
      "[%512d]", "%600a", "%-600d", "%^600B", "%1000Y", "%_3000M", "%4000c",
      "%0000000000000000000000700d",  // a width spelt with many digits
      "%^#_-_-_-_-_-_-_-_-_-_-_-_-_-_-_600A",  // and many flags
      "%600Ey|%600Od|%600z",
  };
  for (const char* fmt : formats) {
    SCOPED_TRACE(fmt);
    std::string want(1 << 16, '\0');
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    want.resize(strftime(want.data(), want.size(), fmt, &tm));
#pragma GCC diagnostic pop
    ASSERT_GT(want.size(), 500u);
    std::string out(want.size() + 1, '\0');
    EXPECT_EQ(quillet_format_time(out.data(), out.size(), fmt, &tm, kSunday), want.size());
    EXPECT_EQ(out.c_str(), want);
    errno = 0;
    EXPECT_EQ(quillet_format_time(out.data(), want.size(), fmt, &tm, kSunday), 0u);
    EXPECT_EQ(errno, ERANGE);
  }
  // Wider than the block, however it is spelt: too small, never empty.
  char out[4096];
  for (const char* fmt : {"%5000d", "%99999999999999999999d", "%2147483647a"}) {
    errno = 0;
    EXPECT_EQ(quillet_format_time(out, sizeof out, fmt, &tm, kSunday), 0u) << fmt;
    EXPECT_EQ(errno, ERANGE) << fmt;
  }
}

}  // namespace
