// quillet_local_time against the C library's own conversion, which it must
// match field for field, also when TZ changes between calls.
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "quillet/quillet.h"
#include "tests/support/broken_down_time.h"
#include "tests/support/zone_scope.h"

namespace {

using tessel_test::same_tm;
using tessel_test::ZoneScope;

// Instants around New York's and Lord Howe's switches of 2024, and the ends
// of the range.
const int32_t kInstants[] = {0,          1710054000, 1710053999, 1730613600, 1730613599,
                             1712415600, 1712417400, 1728142200, INT32_MIN,  INT32_MAX,
                             1718625600, -1};

TEST(LocalTime, MatchesTheLibraryAsTzChanges) {
  const char* const kZones[] = {"America/New_York", "Australia/Lord_Howe", "", "UTC0",
                                "EST5EDT,M3.2.0,M11.1.0", "America/New_York", ":Europe/Dublin",
                                "Not/A_Zone"};
  for (const char* zone : kZones) {
    ZoneScope scope(zone);
    for (int32_t t : kInstants) {
      SCOPED_TRACE(std::string(zone) + " at " + std::to_string(t));
      time_t value = t;
      struct tm want, got;
      ASSERT_NE(localtime_r(&value, &want), nullptr);
      ASSERT_EQ(quillet_local_time(t, &got), 0);
      EXPECT_TRUE(same_tm(want, got));
    }
  }
}

TEST(LocalTime, NoRecordIsAFailure) { EXPECT_EQ(quillet_local_time(0, nullptr), -1); }

}  // namespace
