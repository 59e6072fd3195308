// make_path when another process makes a name between its status query and
// its mkdir: a directory counts as one that existed, anything else is a
// creation failure with mkdir's own error. The other process is played by
// this program's mkdir, which plants the name just before the real call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

#include "support/capture.h"
#include "support/scratch_dir.h"
#include "tessel.h"

using tessel_test::CaptureFd;
using tessel_test::ScratchDir;

namespace {

const char* plant_name;  // the name to plant on its first mkdir, or null
bool plant_file;         // a file rather than a directory

int real_mkdir(const char* path, mode_t mode) {
  return static_cast<int>(syscall(SYS_mkdir, path, mode));
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode) noexcept {
  if (plant_name != nullptr && strcmp(path, plant_name) == 0) {
    plant_name = nullptr;
    if (plant_file)
      close(open(path, O_CREAT | O_WRONLY, 0600));
    else
      real_mkdir(path, 0700);
  }
  return real_mkdir(path, mode);
}

namespace {

struct RaceCase {
  const char* note;
  const char* existing_dir;  // nullptr: none
  const char* planted;
  bool file;
  const char* path;
  int result;
  std::string err;
  const char* made;  // must exist afterwards, or nullptr
};

TEST(MakePathRace, NameMadeMeanwhileIsADirectoryOrAFailure) {
  const RaceCase cases[] = {
      {"a parent made meanwhile: not reported", nullptr, "a", false, "a/b", 0,
       "mp: made a/b\n", "a/b"},
      {"the path made meanwhile: not reported", "a", "a/b", false, "a/b", 0, "", "a/b"},
      {"a file made meanwhile in a parent's place", nullptr, "a", true, "a/b", 1,
       std::string("mp: cannot create directory `a': ") + strerror(EEXIST) + "\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ScratchDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    if (c.existing_dir) {
      ASSERT_EQ(real_mkdir(c.existing_dir, 0755), 0);
    }
    set_program_name("mp");
    plant_name = c.planted;
    plant_file = c.file;
    int result;
    std::string err;
    {
      CaptureFd capture(2);
      result = make_path(c.path, 0755, 0755, -1, -1, 1, "made %s");
      err = capture.text();
    }
    plant_name = nullptr;
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err, c.err);
    struct stat st;
    if (c.made) {
      EXPECT_TRUE(stat(c.made, &st) == 0 && S_ISDIR(st.st_mode)) << c.made;
    }
    ASSERT_EQ(chdir("/"), 0);
  }
}

}  // namespace
