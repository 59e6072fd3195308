// tessel_local_time, the exported conversion, against the C library's own
// localtime_r: field for field, for instants inside and beyond 32 bits, as
// TZ changes and from several threads at once.
#include <gtest/gtest.h>
#include <stdint.h>
#include <time.h>

#include <string>
#include <thread>
#include <vector>

#include "tessel.h"
#include "tests/support/broken_down_time.h"
#include "tests/support/zone_scope.h"

namespace {

using tessel_test::same_tm;
using tessel_test::ZoneScope;

// 1900-01-01, 1901-12-13 20:45:52 (the 32-bit edge), 1969-12-31 23:59:59,
// 2038-01-19 03:14:08, 2040-12-31, 2100-01-01 and 2514-05-30 (2^34 s:
// beyond the tables, where the C library converts), all UTC.
const int64_t kInstants[] = {-2208988800, INT32_MIN, -1,         0,
                             int64_t{INT32_MAX} + 1, 2240524800, 4102444800, int64_t{1} << 34};

TEST(LocalTime, MatchesTheLibraryInsideAndBeyond32Bits) {
  for (const char* zone : {"America/New_York", "Australia/Lord_Howe", "UTC0",
                           "EST5EDT,M3.2.0,M11.1.0", "Not/A_Zone"}) {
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

TEST(LocalTime, NoRecordOrNoYearIsAFailure) {
  struct tm got;
  EXPECT_EQ(tessel_local_time(0, nullptr), -1);
  EXPECT_EQ(tessel_local_time(INT64_MAX, &got), -1);  // no year of an int holds it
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
