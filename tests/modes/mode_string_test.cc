#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/scratch_dir.h"
#include "tessel.h"

using tessel_test::ScratchDir;

namespace {

struct ModeCase {
  uint16_t mode;
  const char* want;
};
constexpr ModeCase kModeCases[] = {
    {040755, "drwxr-xr-x"},
    {0100644, "-rw-r--r--"},
    {020620, "crw--w----"},
    {010600, "prw-------"},   // the pipe bit lies outside the field 0160000
    {0110644, "-rw-r--r--"},  // ... and beside another kind's field it is ignored
    {0140777, "srwxrwxrwx"},
    {0104755, "-rwsr-xr-x"},
    {0104644, "-rwSr--r--"},
    {0102710, "-rwx--s---"},
    {0102700, "-rwx--S---"},
    {0106111, "---s--s--x"},
    {0101777, "-rwxrwxrwx"},  // the sticky bit is not shown
    {0, "?---------"},
    {0120777, "?rwxrwxrwx"},  // symbolic link: no letter of its own
    {060644, "?rw-r--r--"},   // block device: likewise
    {0170000, "?---------"},
};

TEST(ModeString, RendersTypeLettersPermissionsAndSetIdBits) {
  for (const auto& c : kModeCases) {
    SCOPED_TRACE(c.mode);
    char buffer[12];
    memset(buffer, '#', sizeof buffer);
    mode_string(c.mode, buffer);
    EXPECT_EQ(std::string(buffer, 10), c.want);
    EXPECT_EQ(buffer[10], '#');  // no terminating NUL, nothing beyond
  }
}

TEST(ModeString, FileModeStringUsesTheStatusRecordsMode) {
  struct stat status;
  memset(&status, 0, sizeof status);
  status.st_mode = S_IFDIR | S_ISGID | 0750;
  char buffer[11] = "##########";
  filemodestring(&status, buffer);
  EXPECT_STREQ(buffer, "drwxr-s---");

  ASSERT_EQ(stat("/", &status), 0);  // real status queries
  filemodestring(&status, buffer);
  EXPECT_EQ(buffer[0], 'd');
  ScratchDir scratch;
  ASSERT_EQ(mkfifo(scratch.path("pipe").c_str(), 0640), 0);
  ASSERT_EQ(stat(scratch.path("pipe").c_str(), &status), 0);
  filemodestring(&status, buffer);
  EXPECT_STREQ(buffer, "prw-r-----");
}

}  // namespace
