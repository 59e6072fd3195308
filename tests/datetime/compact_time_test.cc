// posixtime and posixtm: compact timestamps MMDDhhmm[[CC]YY][.ss]. Expected
// values were worked out with Python's datetime.
#include <gtest/gtest.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include "lib/datetime/compact_time.h"
#include "lib/datetime/date_parse.h"
#include "tests/support/capture.h"
#include "tests/support/host_double.h"
#include "tests/support/zone_scope.h"
#include "tessel.h"

namespace {

using tessel_test::ZoneScope;

struct CompactCase {
  const char* text;
  int32_t want;
};

constexpr CompactCase kUtcCases[] = {
    {"0102030495", 789015840},        // 1995-01-02 03:04
    {"0102030469", -31438560},        // 69 is 1969
    {"0102030437", 2114478240},       // 37 is 2037
    {"010203041995.30", 789015870},   // with seconds
    {"0101000024.61", 1704067261},    // 61 seconds normalise to 00:01:01
    {"023100002023", 1677801600},     // 31 February is 3 March
    {"023100002024", 1709337600},     // or 2 March in a leap year
};

TEST(Posixtime, ConvertsTimestampsInUtc) {
  ZoneScope zone("UTC0");
  for (const auto& c : kUtcCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(posixtime(c.text), c.want);
  }
}

TEST(Posixtime, LocalTimeDecidesDaylightSaving) {
  ZoneScope zone("America/New_York");
  EXPECT_EQ(posixtime("070412002024"), 1720108800);  // 12:00 EDT is 16:00 UTC
  EXPECT_EQ(posixtime("010212002024"), 1704214800);  // 12:00 EST is 17:00 UTC
  // Seconds past 59 count on from 01:59:59 EST, over the jump at 02:00:
  // 03:00 EDT, not the skipped 02:00 read as 01:00 EST (Python's zoneinfo).
  EXPECT_EQ(posixtime("031001592024.60"), 1710054000);
  EXPECT_EQ(posixtime("031001592024.61"), 1710054001);
  struct tm* tm = posixtm("070412002024");
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->tm_isdst, 1);
}

// A repeated hour is read as its later instance and a skipped one with the
// offset after the jump, as get_date reads them, whatever was converted
// before. Python's zoneinfo: datetime(2024, 11, 3, 1, 30, fold=1) is
// 1730615400; 2024-03-10 02:30 with fold=1 gives 1710052200, 01:30 EST.
TEST(Posixtime, RepeatedAndSkippedHoursDoNotDependOnEarlierCalls) {
  ZoneScope zone("America/New_York");
  for (const char* before : {"070412002024", "010212002024", "110301302024", "031002302024"}) {
    SCOPED_TRACE(before);
    posixtime(before);
    EXPECT_EQ(posixtime("110301302024"), 1730615400);
    EXPECT_EQ(posixtime("031002302024"), 1710052200);
    struct tm* tm = posixtm("110301302024");
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->tm_hour, 1);
    EXPECT_EQ(tm->tm_isdst, 0);
    EXPECT_STREQ(tm->tm_zone, "EST");
    tm = posixtm("031002302024");
    ASSERT_NE(tm, nullptr);
    EXPECT_EQ(tm->tm_hour, 1);
    EXPECT_EQ(tm->tm_min, 30);
    EXPECT_STREQ(tm->tm_zone, "EST");
  }
}

// Where the zone counts leap seconds, the time written is the time the zone
// shows: 27 of them before 2021 (by hand from the published list).
TEST(Posixtime, ReadsTimesAsAZoneThatCountsLeapSecondsShowsThem) {
  if (access("/usr/share/zoneinfo/right/UTC", R_OK) != 0) GTEST_SKIP() << "no right/UTC";
  ZoneScope zone("right/UTC");
  EXPECT_EQ(posixtime("060200002021"), 1622592027);
  struct tm* tm = posixtm("060200002021.30");
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->tm_mday, 2);
  EXPECT_EQ(tm->tm_hour, 0);
  EXPECT_EQ(tm->tm_sec, 30);
  // The second inserted at the end of 2016, the 27th: 1483228800 + 26.
  EXPECT_EQ(posixtime("123123592016.60"), 1483228826);
  tm = posixtm("123123592016.60");
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->tm_mday, 31);
  EXPECT_EQ(tm->tm_sec, 60);
  EXPECT_EQ(posixtime("010100002017"), 1483228827);
}

// The record's zone name stays readable after its zone's table is gone.
TEST(Posixtime, TheRecordsZoneNameOutlivesTheZonesTable) {
  struct tm kept;
  {
    ZoneScope zone("QQQ-7");
    struct tm* tm = posixtm("010212002024");
    ASSERT_NE(tm, nullptr);
    kept = *tm;
  }
  mallopt(M_PERTURB, 0xa5);
  for (const char* other : {"Europe/Dublin", "Asia/Tokyo", "UTC0", "Europe/Moscow",
                            "Asia/Kathmandu", "Pacific/Auckland", "Africa/Monrovia",
                            "America/Sao_Paulo", "Australia/Lord_Howe"}) {
    ZoneScope zone(other);
    posixtime("010212002024");
  }
  date_zone_forget();
  mallopt(M_PERTURB, 0);
  EXPECT_STREQ(kept.tm_zone, "QQQ");
}

TEST(Posixtime, WithoutAYearUsesTheCurrentLocalYear) {
  ZoneScope zone("UTC0");
  time_t now = time(nullptr);
  struct tm today;
  gmtime_r(&now, &today);
  struct tm* tm = posixtm("01020304");
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->tm_year, today.tm_year);
  EXPECT_EQ(tm->tm_mon, 0);
  EXPECT_EQ(tm->tm_mday, 2);
  EXPECT_EQ(tm->tm_hour, 3);
  EXPECT_EQ(tm->tm_min, 4);
  EXPECT_EQ(tm->tm_sec, 0);
}

// Without a year the clock names it; when it cannot be read there is no
// year (its -1 would make it 1969), while a timestamp with one needs no clock.
TEST(Posixtime, WithoutAYearAClockThatCannotBeReadGivesNoTime) {
  ZoneScope zone("UTC0");
  tessel_test::HostDouble host;
  host.fail({tessel_test::HostCall::time}, 1, EIO, tessel_test::HostDouble::from_then_on);
  EXPECT_EQ(posixtime("01020304"), -1);
  EXPECT_EQ(posixtm("01020304.05"), nullptr);
  EXPECT_EQ(posixtime("0102030495"), 789015840);  // 1995-01-02 03:04, as above
  EXPECT_EQ(host.count(tessel_test::HostCall::time), 2);
}

TEST(Posixtime, PosixtmGivesTheNormalisedRecord) {
  ZoneScope zone("UTC0");
  struct tm* tm = posixtm("023100002023");
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->tm_mon, 2);
  EXPECT_EQ(tm->tm_mday, 3);
  EXPECT_EQ(tm->tm_wday, 5);   // 2023-03-03 was a Friday
  EXPECT_EQ(tm->tm_yday, 61);
  EXPECT_EQ(posixtm("13010000"), nullptr);
}

constexpr const char* kInvalidTimestamps[] = {
    "", "01020304.5", "01020304.", "0102030", "01020304199", "0102030419951",
    "01020304.123", "0102030495.", ".30",
    "13010000", "00010000", "01320000", "01000000", "01012400", "01010060", "01010000.62",
    " 01020304", "01020304 ", "0102 0304", "0102030a", "+1020304", "\xff",
    "010203041899",  // a four-digit year below 1900
    "0102030468",    // 2068 does not fit 32 bits
    "0201000038",    // nor does February 2038
};

TEST(Posixtime, RejectsInvalidTimestampsAndPrintsNothing) {
  ZoneScope zone("UTC0");
  tessel_test::CaptureFd out(1), err(2);
  for (const char* text : kInvalidTimestamps) {
    SCOPED_TRACE(text);
    EXPECT_EQ(posixtime(text), -1);
  }
  EXPECT_EQ(out.text(), "");
  EXPECT_EQ(err.text(), "");
}

// The year check is the grammar's own: 1899 is rejected by the parser,
// while 1900 is accepted there and fails only in the conversion.
TEST(Posixtime, ParserRejectsYearsBefore1900) {
  compact_position = "010203041899";
  EXPECT_EQ(posixtime_zzparse(), 1);
  compact_position = "010203041900";
  EXPECT_EQ(posixtime_zzparse(), 0);
}

// The exported parser keeps its position at the end of the text it read: a
// second call reads no further, even where another timestamp follows the
// text's NUL in memory.
TEST(Posixtime, ExportedParserStopsAtTheEndOfItsText) {
  static const char texts[] = "01020304\0" "0102030495";
  compact_position = texts;
  EXPECT_EQ(posixtime_zzparse(), 0);
  EXPECT_EQ(posixtime_zzparse(), 1);
  EXPECT_EQ(posixtime_zzparse(), 1);
}

// Before anything has set up its record, the exported parser reads an empty
// text, which it rejects. A fresh process: the test above moves the position.
TEST(Posixtime, ExportedParserStartsAtAnEmptyText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit(posixtime_zzparse()), ::testing::ExitedWithCode(1), "");
}

// --- posixtime64 -----------------------------------------------------

constexpr int64_t kFails = INT64_MIN;

struct Compact64Case {
  const char* text;
  int64_t want;     // posixtime64's value; kFails: it fails
  int32_t want_32;  // posixtime's
};

// In UTC: the full year from 1900 to 9999, the 32-bit edges, and the
// two-digit window (Python's datetime).
constexpr Compact64Case kRangeCases[] = {
    {"010100001900", -2208988800, -1},
    {"123123591899", kFails, -1},  // the full year must be 1900 or later
    {"123123599999", 253402300740, -1},
    {"123123599999.59", 253402300799, -1},
    {"123123599999.60", kFails, -1},  // counts on into the year 10000
    {"011903142038.07", 2147483647, 2147483647},
    {"011903142038.08", 2147483648, -1},
    {"121320451901.52", -2147483648, -2147483648},
    {"121320451901.51", -2147483649, -1},
    {"123123591969.59", -1, -1},  // a value; posixtime cannot tell it from a failure
    {"010203042068", 3092699040, -1},
    {"0102030468", 3092699040, -1},  // 68 is 2068
    {"0102030469", -31438560, -31438560},
    {"13010000", kFails, -1},
};

TEST(Posixtime64, ReadsFullYearsUpTo9999WherePosixtimeKeeps32Bits) {
  ZoneScope zone("UTC0");
  for (const auto& c : kRangeCases) {
    SCOPED_TRACE(c.text);
    int64_t got = 12345;
    if (c.want == kFails) {
      EXPECT_EQ(posixtime64(c.text, &got), -1);
      EXPECT_EQ(got, 12345);
    } else {
      EXPECT_EQ(posixtime64(c.text, &got), 0);
      EXPECT_EQ(got, c.want);
    }
    EXPECT_EQ(posixtime(c.text), c.want_32);
    // posixtm gives a record exactly where posixtime gives a value.
    EXPECT_EQ(posixtm(c.text) != nullptr, c.want_32 != -1);
  }
}

// The local zone decides, in 2040 as in 1960 (Python's zoneinfo).
TEST(Posixtime64, LocalTimeDecidesDaylightSavingPast2038AndBefore1970) {
  ZoneScope zone("America/New_York");
  int64_t got;
  ASSERT_EQ(posixtime64("031101592040.60", &got), 0);  // over the jump: 03:00 EDT
  EXPECT_EQ(got, 2215062000);
  ASSERT_EQ(posixtime64("070412001960", &got), 0);  // 12:00 EDT
  EXPECT_EQ(got, -299577600);
  EXPECT_EQ(posixtime("070412001960"), -299577600);
}

time_t clock_past_2038(time_t* out) {
  if (out != nullptr) *out = 2240524800;  // 2040-12-31 00:00 UTC
  return 2240524800;
}

// Without a year the clock's names it, past 2038 too.
TEST(Posixtime64, WithoutAYearUsesTheClocksYearPast2038) {
  ZoneScope zone("UTC0");
  tessel_test::HostDouble host;
  host.inner().time = clock_past_2038;
  int64_t got;
  ASSERT_EQ(posixtime64("01020304", &got), 0);
  EXPECT_EQ(got, 2209086240);  // 2040-01-02 03:04 UTC
  EXPECT_EQ(posixtime("01020304"), -1);
  EXPECT_EQ(posixtm("01020304"), nullptr);
}

}  // namespace
