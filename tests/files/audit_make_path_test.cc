// make_path on paths that climb back out of a directory it has just made
// with a ".." component: what lies beyond may exist already, so it is
// queried like any other name, and reported or refused accordingly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/capture.h"
#include "support/scratch_dir.h"
#include "tessel.h"

using tessel_test::CaptureFd;
using tessel_test::ScratchDir;

namespace {

// The permission bits of PATH, or -1 when it does not exist.
int mode_of(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

struct ClimbCase {
  const char* note;
  const char* existing_dir;   // nullptr: none
  const char* existing_file;  // nullptr: none
  const char* path;
  int intermediate;
  int result;
  const char* err;
  std::vector<std::pair<const char*, int>> modes;
};

TEST(MakePathClimbing, NameBeyondAMadeParentIsQueriedFirst) {
  const ClimbCase cases[] = {
      {"the path itself is found once its parent is made: still reported", nullptr, nullptr,
       "x/../x", 0751, 0, "mp: made x\nmp: made x/../x\n", {{"x", 0751}}},
      {"an existing directory beside the made one", "m", nullptr, "x/../m", 0751, 0,
       "mp: made x\nmp: made x/../m\n", {{"x", 0751}, {"m", 0700}}},
      {"re-protection still follows", nullptr, nullptr, "x/../x", 0500, 0,
       "mp: made x\nmp: made x/../x\n", {{"x", 0500}}},
      // A file is never a directory that was made: refused, not reported.
      {"a file beside the made one", nullptr, "f", "x/../f", 0751, 1,
       "mp: made x\nmp: `x/../f' exists but is not a directory\n", {{"x", 0751}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ScratchDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    mode_t saved = umask(0);
    if (c.existing_dir) {
      ASSERT_EQ(mkdir(c.existing_dir, 0700), 0);
    }
    if (c.existing_file) {
      int fd = open(c.existing_file, O_CREAT | O_WRONLY, 0600);
      ASSERT_GE(fd, 0);
      close(fd);
    }
    umask(027);
    set_program_name("mp");
    int result;
    std::string err;
    {
      CaptureFd capture(2);
      result = make_path(c.path, 0710, c.intermediate, -1, -1, 1, "made %s");
      err = capture.text();
    }
    EXPECT_EQ(umask(saved), 027);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err, c.err);
    for (auto& [path, mode] : c.modes) EXPECT_EQ(mode_of(path), mode) << path;
    ASSERT_EQ(chdir("/"), 0);
  }
}

}  // namespace
