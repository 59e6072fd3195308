// tessel_local_time and tessel_utc_time, the exported conversions, against
// the C library's own localtime_r and gmtime_r: field for field, for
// instants inside and beyond 32 bits, as TZ changes and from several
// threads at once; and the zone names of the records, which must stay valid
// after the tables they came from are gone.
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdint.h>
#include <time.h>

#include <string>
#include <thread>
#include <vector>

#include "lib/zone/civil.h"
#include "lib/zone/zone_setup.h"
#include "tessel.h"
#include "tests/support/broken_down_time.h"
#include "tests/support/zone_scope.h"

namespace {

using tessel_test::same_tm;
using tessel_test::ZoneScope;

// 1900-01-01, 1901-12-13 20:45:52 (the 32-bit edge), 1969-12-31 23:59:59,
// 2038-01-19 03:14:08, 2040-12-31, 2100-01-01 and 2514-05-30 (2^34 s:
// beyond the tables, where the C library converts), all UTC; and instants
// around New York's and Lord Howe's switches of 2024 and the 32-bit ends.
const int64_t kInstants[] = {-2208988800, INT32_MIN,  -1,         0,          int64_t{INT32_MAX} + 1,
                             2240524800,  4102444800, int64_t{1} << 34,       1710054000,
                             1710053999,  1730613600, 1730613599, 1712415600, 1712417400,
                             1728142200,  INT32_MAX,  1718625600};

// TZ changes between the calls, in the spellings a user gives it: the
// date program's local times are these.
TEST(LocalTime, MatchesTheLibraryInsideAndBeyond32Bits) {
  for (const char* zone : {"America/New_York", "Australia/Lord_Howe", "", "UTC0",
                           "EST5EDT,M3.2.0,M11.1.0", "America/New_York", ":Europe/Dublin",
                           "Not/A_Zone"}) {
    ZoneScope scope(zone);
    for (int64_t t : kInstants) {
      SCOPED_TRACE(std::string(zone) + " at " + std::to_string(t));
      time_t value = static_cast<time_t>(t);
      struct tm want, got;
      ASSERT_NE(localtime_r(&value, &want), nullptr);
      ASSERT_EQ(tessel_local_time(t, &got), 0);
      EXPECT_TRUE(same_tm(want, got));
    }
  }
}

// A world clock: one instant converted in twelve zones, more than the
// shared tables keep, and the records shown afterwards. Freed memory is
// overwritten here, so a name left pointing into a freed table shows.
TEST(LocalTime, ZoneNamesOutliveTheTablesTheyCameFrom) {
  const char* const kClock[] = {
      "America/New_York", "Europe/London",    "Asia/Tokyo",       "Australia/Sydney",
      "America/Los_Angeles", "Europe/Berlin", "Asia/Kolkata",     "America/Sao_Paulo",
      "Africa/Johannesburg", "Pacific/Auckland", "Asia/Kathmandu", "America/St_Johns"};
  const int64_t kInstant = 1718625600;  // 2024-06-17 12:00 UTC
  struct tm shown[12];
  std::string want[12];
  mallopt(M_PERTURB, 0xa5);
  for (int i = 0; i < 12; ++i) {
    ZoneScope scope(kClock[i]);
    time_t value = kInstant;
    struct tm library;
    ASSERT_NE(localtime_r(&value, &library), nullptr);
    want[i] = library.tm_zone;
    ASSERT_EQ(tessel_local_time(kInstant, &shown[i]), 0);
  }
  for (int i = 0; i < 12; ++i) EXPECT_STREQ(shown[i].tm_zone, want[i].c_str()) << kClock[i];
  mallopt(M_PERTURB, 0);
}

// Real zones from the year 100 to 9999: before a zone's first change (its
// local mean time), within the tables, and past them under the zone's last
// rule. Each row is an instant, the local date and time it shows, its
// weekday and offset, all from Python's zoneinfo; the wall reading must
// also come back to the instant.
struct ZoneMoment {
  const char* zone;
  int64_t instant;
  int local[6];  // year, month, day, hour, minute, second
  int weekday;
  long east;
};

const ZoneMoment kZoneMoments[] = {
    {"America/New_York", -59011439638, {100, 1, 1, 0, 30, 0}, 5, -17762},
    {"America/New_York", -5348703838, {1800, 7, 4, 12, 0, 0}, 5, -17762},
    {"America/New_York", -2147483648, {1901, 12, 13, 15, 45, 52}, 5, -18000},
    {"America/New_York", -299836800, {1960, 7, 1, 12, 0, 0}, 5, -14400},
    {"America/New_York", 2224771200, {2040, 7, 1, 12, 0, 0}, 0, -14400},
    {"America/New_York", 4102462800, {2100, 1, 1, 0, 0, 0}, 5, -18000},
    {"America/New_York", 253402318799, {9999, 12, 31, 23, 59, 59}, 5, -18000},
    {"Europe/London", -59011459125, {100, 1, 1, 0, 0, 0}, 5, -75},
    {"Europe/London", -5364619125, {1800, 1, 1, 12, 0, 0}, 3, -75},
    {"Europe/London", -2147483649, {1901, 12, 13, 20, 45, 51}, 5, 0},
    {"Europe/London", -306972000, {1960, 4, 10, 3, 0, 0}, 0, 3600},
    {"Europe/London", 2235004200, {2040, 10, 28, 2, 30, 0}, 0, 0},  // just after the switch
    {"Europe/London", 4118122800, {2100, 7, 1, 12, 0, 0}, 4, 3600},
    {"Europe/London", 253402300799, {9999, 12, 31, 23, 59, 59}, 5, 0},
    {"Australia/Lord_Howe", -59006399780, {100, 3, 1, 0, 0, 0}, 1, 38180},
    {"Australia/Lord_Howe", -5333164581, {1800, 12, 31, 23, 59, 59}, 3, 38180},
    {"Australia/Lord_Howe", -315655200, {1960, 1, 1, 0, 0, 0}, 5, 36000},
    {"Australia/Lord_Howe", 2210202000, {2040, 1, 15, 12, 0, 0}, 0, 39600},
    {"Australia/Lord_Howe", 4115475000, {2100, 6, 1, 6, 0, 0}, 2, 37800},
    {"Australia/Lord_Howe", 253386322200, {9999, 6, 30, 12, 0, 0}, 3, 37800},
    {"Asia/Kolkata", -59011437208, {100, 1, 1, 12, 0, 0}, 5, 21208},
    {"Asia/Kolkata", -5364683608, {1800, 1, 1, 0, 0, 0}, 3, 21208},
    {"Asia/Kolkata", -2147483170, {1901, 12, 14, 2, 15, 0}, 6, 19270},
    {"Asia/Kolkata", -315639000, {1960, 1, 1, 0, 0, 0}, 5, 19800},
    {"Asia/Kolkata", 2208969000, {2040, 1, 1, 0, 0, 0}, 0, 19800},
    {"Asia/Kolkata", 253402237800, {9999, 12, 31, 12, 0, 0}, 5, 19800},
    {"Pacific/Kiritimati", -5364624640, {1800, 1, 1, 0, 0, 0}, 3, -37760},
    {"Pacific/Kiritimati", 2208938400, {2040, 1, 1, 0, 0, 0}, 0, 50400},
    {"Pacific/Kiritimati", 253402246800, {9999, 12, 31, 23, 0, 0}, 5, 50400},
};

TEST(LocalTime, RealZonesFromTheYear100To9999) {
  for (const ZoneMoment& m : kZoneMoments) {
    ZoneScope scope(m.zone);
    SCOPED_TRACE(std::string(m.zone) + " at " + std::to_string(m.instant));
    struct tm got;
    ASSERT_EQ(tessel_local_time(m.instant, &got), 0);
    const int fields[6] = {got.tm_year + 1900, got.tm_mon + 1, got.tm_mday,
                           got.tm_hour,        got.tm_min,     got.tm_sec};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(fields[i], m.local[i]) << "field " << i;
    EXPECT_EQ(got.tm_wday, m.weekday);
    EXPECT_EQ(got.tm_gmtoff, m.east);
    int64_t wall = civil::days_from_civil(m.local[0], static_cast<unsigned>(m.local[1]),
                                          static_cast<unsigned>(m.local[2])) *
                       civil::kSecondsPerDay +
                   (m.local[3] * 60 + m.local[4]) * 60 + m.local[5];
    int64_t instant;
    ASSERT_TRUE(zone_current_wall_time(wall, &instant));
    EXPECT_EQ(instant, m.instant);
  }
}

TEST(LocalTime, NoRecordOrNoYearIsAFailure) {
  struct tm got;
  EXPECT_EQ(tessel_local_time(0, nullptr), -1);
  EXPECT_EQ(tessel_local_time(INT64_MAX, &got), -1);  // no year of an int holds it
}

// UTC from the calendar against gmtime_r: around 1970, the 32-bit edges,
// the ends of the calendar's own range (where gmtime_r takes over) and
// beyond any year of an int. Each second of a day, and a day of each
// month, so that a slip of the clock or of the calendar shows.
TEST(UtcTime, MatchesTheLibraryFieldForField) {
  const int64_t kDay = civil::kSecondsPerDay;
  std::vector<int64_t> instants = {INT64_MIN, -(int64_t{1} << 55), -62135596801, -62135596800,
                                   -59011459201, INT32_MIN, -1, 0, INT32_MAX,
                                   int64_t{INT32_MAX} + 1, 253402300799, 253402300800,
                                   civil::kFirstDay * kDay - 1, civil::kFirstDay * kDay,
                                   civil::kLastDay * kDay + kDay - 1, (civil::kLastDay + 1) * kDay,
                                   int64_t{1} << 55, INT64_MAX};
  for (int64_t s = -kDay; s <= kDay; s += 1) instants.push_back(s);
  for (int64_t d = -800; d <= 800; ++d) instants.push_back(d * 31 * kDay + 45296);
  for (int64_t t : instants) {
    SCOPED_TRACE(t);
    time_t value = static_cast<time_t>(t);
    struct tm want, got;
    bool converts = gmtime_r(&value, &want) != nullptr;
    ASSERT_EQ(tessel_utc_time(t, &got), converts ? 0 : -1);
    if (converts) {
      EXPECT_TRUE(same_tm(want, got));
    }
  }
  EXPECT_EQ(tessel_utc_time(0, nullptr), -1);
}

TEST(LocalTime, ThreadsConvertAtOnce) {
  ZoneScope scope("Europe/Dublin");
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i, &mismatches] {
      for (int64_t t = 1700000000 + i; t < 1700000000 + 400 * 86400; t += 3607) {
        time_t value = static_cast<time_t>(t);
        struct tm want, got;
        if (localtime_r(&value, &want) == nullptr || tessel_local_time(t, &got) != 0 ||
            !same_tm(want, got))
          ++mismatches[i];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mismatches[i], 0) << "thread " << i;
}

}  // namespace
