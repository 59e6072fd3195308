// The clock setter, always over a scripted clock_settime: a test that
// reached the real one as root would change the machine's time.
#include <errno.h>
#include <time.h>

#include <gtest/gtest.h>

#include <string>

#include "quillet/quillet.h"
#include "tests/support/host_double.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostDouble;

int never_set(clockid_t, const struct timespec*) { return 0; }

TEST(SetClock, SetsTheRealTimeClockToWholeSeconds) {
  HostDouble host;
  host.inner().clock_settime = never_set;
  // CLOCK_REALTIME is 0 on Linux. The value goes whole in 64 bits: past
  // 2038 (2040-12-31 00:00 UTC) and before 1901 (0100-01-01).
  for (int64_t seconds : {int64_t{0}, int64_t{1615089906}, int64_t{-1}, int64_t{INT32_MAX},
                          int64_t{2240524800}, int64_t{-59011459200}}) {
    SCOPED_TRACE(seconds);
    host.clear_transcript();
    EXPECT_EQ(quillet_set_clock(&seconds), 0);
    EXPECT_EQ(host.transcript(), "clock_settime 0 " + std::to_string(seconds) + "\n");
  }
}

TEST(SetClock, AFailureGivesMinusOneWithItsErrno) {
  for (int err : {EPERM, EINVAL}) {
    SCOPED_TRACE(err);
    HostDouble host;
    host.inner().clock_settime = never_set;
    host.fail({HostCall::clock_settime}, 1, err);
    int64_t seconds = 86400;
    errno = 0;
    EXPECT_EQ(quillet_set_clock(&seconds), -1);
    EXPECT_EQ(errno, err);
  }
}

}  // namespace
