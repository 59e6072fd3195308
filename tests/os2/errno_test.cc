// The old platform's kernel calls report through their return codes only: a
// failing call leaves the C library's errno as the caller had it.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/env_var.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::ScratchDir;

TEST(Os2Errno, FailingPlatformCallsLeaveErrnoAlone) {
  ScratchDir dir;
  std::string missing = dir.path("missing");
  EnvVar no_c("TESSEL_DRIVE_C", "");
  EnvVar gone("TESSEL_DRIVE_Q", missing);
  EnvVar disk("TESSEL_DISK_9", missing);

  errno = EDOM;
  EXPECT_EQ(getfmode(missing.c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(errno, EDOM) << "getfmode";

  errno = EDOM;
  EXPECT_EQ(setfmode(missing.c_str(), 0x20), -1);
  EXPECT_EQ(errno, EDOM) << "setfmode";

  errno = EDOM;
  void* block = &dir;
  uint32_t length = 7;
  GetEAs(missing.c_str(), &block, &length);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(block, &dir);
  EXPECT_EQ(errno, EDOM) << "GetEAs";

  errno = EDOM;
  EXPECT_EQ(read_filesystem_list(0, 0), nullptr);
  EXPECT_EQ(errno, EDOM) << "read_filesystem_list";

  errno = EDOM;
  uint32_t heads = 0, cylinders = 0, sectors = 0;
  EXPECT_EQ(DskOpen("$9:", 0, 0, &heads, &cylinders, &sectors), -1);
  EXPECT_EQ(errno, EDOM) << "DskOpen";
}

}  // namespace
