// The failure sweep (tests/support/failure_sweep.h) over the clock setter.
#include <errno.h>
#include <time.h>

#include <gtest/gtest.h>

#include "quillet/quillet.h"
#include "tests/support/failure_sweep.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostFailureSweep;
using tessel_test::Run;
using tessel_test::Sweep;
using tessel_test::sweep_row_name;

// --- The table -------------------------------------------------------------

const Sweep kSweeps[] = {
    // The clock setter, over a clock that is never set.
    {"quillet_set_clock",
     [](Run& run) {
       static int64_t set_to;
       set_to = -1;
       run.inner().clock_settime = [](clockid_t, const struct timespec* when) {
         set_to = static_cast<int64_t>(when->tv_sec);
         return 0;
       };
       int64_t seconds = 2240524800;  // beyond 32 bits
       int status = run.call([&] { return quillet_set_clock(&seconds); });
       if (run.clean()) {
         EXPECT_EQ(status, 0);
         EXPECT_EQ(set_to, 2240524800);
       } else {
         EXPECT_EQ(status, -1);
         EXPECT_EQ(errno, run.err());
         EXPECT_EQ(set_to, -1);
       }
     }},
};

INSTANTIATE_TEST_SUITE_P(Exports, HostFailureSweep, ::testing::ValuesIn(kSweeps),
                         sweep_row_name);

}  // namespace
