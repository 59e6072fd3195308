// Test helper: run under a chosen TZ, with the C library's zone set up for it,
// and put the old value back afterwards.
#pragma once

#include <time.h>

#include "tests/support/env_var.h"

namespace tessel_test {

class ZoneScope {
 public:
  explicit ZoneScope(const char* tz) : tz_("TZ", tz) { tzset(); }
  ~ZoneScope() {
    tz_.restore();
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  EnvVar tz_;
};

}  // namespace tessel_test
