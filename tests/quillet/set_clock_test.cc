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
  // CLOCK_REALTIME is 0 on Linux.
  for (int32_t seconds : {0, 1615089906, -1, INT32_MAX}) {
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
    int32_t seconds = 86400;
    errno = 0;
    EXPECT_EQ(quillet_set_clock(&seconds), -1);
    EXPECT_EQ(errno, err);
  }
}

}  // namespace
