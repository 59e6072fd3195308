// The failure sweep (tests/support/failure_sweep.h) over free-form dates
// and compact timestamps.
#include <time.h>

#include <gtest/gtest.h>

#include "lib/datetime/date_parse.h"
#include "tessel.h"
#include "tests/support/env_var.h"
#include "tests/support/failure_sweep.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::HostCall;
using tessel_test::HostFailureSweep;
using tessel_test::Run;
using tessel_test::Sweep;
using tessel_test::sweep_row_name;

// The date rows set the zone up from nothing in every run, with TZ naming a
// zone file so that reading it is swept too, and give the shared tables
// back at the end, so that the double sees every block return. Whatever
// part of the set-up fails, the C library converts instead.
class FreshZone {
 public:
  FreshZone() : tz_("TZ", "America/New_York") { date_zone_forget(); }
  ~FreshZone() { date_zone_forget(); }

 private:
  EnvVar tz_;
};

// 2021-06-01 20:53:44 UTC (16:53:44 in New York), the clock of the date rows.
constexpr time_t kClock = 1622580824;
time_t fixed_clock(time_t* out) {
  if (out != nullptr) *out = kClock;
  return kClock;
}

// --- The table -------------------------------------------------------------

const Sweep kSweeps[] = {
    // Dates: a text without a year or a date reads the clock, which may
    // not answer. Expected values from Python's zoneinfo.
    {"get_date",
     [](Run& run) {
       FreshZone zone;
       run.inner().time = fixed_clock;
       int32_t when = run.call([] { return get_date("tomorrow 10:00", nullptr); });
       // 2021-06-02 10:00:00 EDT.
       EXPECT_EQ(when, run.failing(HostCall::time) ? -1 : 1622642400);
     }},
    {"posixtime",
     [](Run& run) {
       FreshZone zone;
       run.inner().time = fixed_clock;
       int32_t when = run.call([] { return posixtime("07041200.30"); });
       // 2021-07-04 12:00:30 EDT: the year is the clock's.
       EXPECT_EQ(when, run.failing(HostCall::time) ? -1 : 1625414430);
     }},
    {"posixtm",
     [](Run& run) {
       FreshZone zone;
       run.inner().time = fixed_clock;
       struct tm* fields = run.call([] { return posixtm("07041200"); });
       if (run.failing(HostCall::time)) {
         EXPECT_EQ(fields, nullptr);
       } else {
         ASSERT_NE(fields, nullptr);
         EXPECT_EQ(fields->tm_year, 121);
         EXPECT_EQ(fields->tm_mon, 6);
         EXPECT_EQ(fields->tm_mday, 4);
         EXPECT_EQ(fields->tm_hour, 12);
       }
     }},
};

INSTANTIATE_TEST_SUITE_P(Exports, HostFailureSweep, ::testing::ValuesIn(kSweeps),
                         sweep_row_name);

}  // namespace
