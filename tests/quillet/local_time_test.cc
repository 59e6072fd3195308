// The local times the date program shows are libtessel's tessel_local_time
// (libquillet has no conversion of its own): it must match the C library's
// own conversion field for field when TZ changes between calls, in the
// spellings a user gives TZ, and the zone names of its records must stay
// valid after the tables they came from are gone.
#include <gtest/gtest.h>
#include <malloc.h>
#include <time.h>

#include <string>

#include "tessel.h"
#include "tests/support/broken_down_time.h"
#include "tests/support/zone_scope.h"

namespace {

using tessel_test::same_tm;
using tessel_test::ZoneScope;

// Instants around New York's and Lord Howe's switches of 2024, the ends of
// the 32-bit range, and 2040-12-31 and 1900-01-01 00:00 UTC beyond it.
const int64_t kInstants[] = {0,          1710054000, 1710053999, 1730613600, 1730613599,
                             1712415600, 1712417400, 1728142200, INT32_MIN,  INT32_MAX,
                             1718625600, -1,         2240524800, -2208988800};

TEST(ProgramLocalTime, MatchesTheLibraryAsTzChanges) {
  const char* const kZones[] = {"America/New_York", "Australia/Lord_Howe", "", "UTC0",
                                "EST5EDT,M3.2.0,M11.1.0", "America/New_York", ":Europe/Dublin",
                                "Not/A_Zone"};
  for (const char* zone : kZones) {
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
TEST(ProgramLocalTime, ZoneNamesOutliveTheTablesTheyCameFrom) {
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

}  // namespace
