#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/files.h"
#include "tests/support/host_double.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

using tessel_test::CaptureFd;
using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::mode_of;
using tessel_test::ScratchDir;

namespace {

constexpr mode_t kCallerMask = 027;

// Runs each test inside a scratch directory with a known file-creation mask,
// and checks that every call hands that mask back.
class MakePath : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    saved_mask_ = umask(kCallerMask);
    set_program_name("mp");
  }
  void TearDown() override {
    umask(saved_mask_);
    ASSERT_EQ(chdir("/"), 0);
  }

  struct Outcome {
    int result;
    std::string err;
  };
  Outcome call(const char* path, int mode, int intermediate, const char* verbose,
               int keep = 1, uid_t owner = static_cast<uid_t>(-1),
               gid_t group = static_cast<gid_t>(-1)) {
    CaptureFd err(2);
    int result = make_path(path, mode, intermediate, owner, group, keep, verbose);
    mode_t mask = umask(kCallerMask);
    EXPECT_EQ(mask, kCallerMask) << "mask not restored after " << path;
    return {result, err.text()};
  }

  ScratchDir dir_;
  mode_t saved_mask_ = 0;
};

// Made under the caller's mask, so 0750.
void make_dirs(const std::vector<const char*>& dirs) {
  for (const char* d : dirs) ASSERT_EQ(mkdir(d, 0755), 0) << d;
}

void make_file(const char* name) {
  int fd = open(name, O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
}

struct PathCase {
  const char* note;
  std::vector<const char*> existing_dirs;
  const char* existing_file;  // nullptr: none
  const char* path;
  int result;
  std::string err;
  std::vector<std::pair<const char*, int>> modes;  // -1: must not exist
  std::pair<const char*, const char*> link{};  // a symbolic link and its target
};

TEST_F(MakePath, CreatesReportsAndRefuses) {
  const PathCase cases[] = {
      {"parents get the intermediate mode, the path its own", {"a"}, nullptr, "a/b/c", 0,
       "mp: made a/b\nmp: made a/b/c\n", {{"a", 0750}, {"a/b", 0751}, {"a/b/c", 0710}}},
      {"nothing existing", {}, nullptr, "x/y", 0, "mp: made x\nmp: made x/y\n",
       {{"x", 0751}, {"x/y", 0710}}},
      {"an existing directory is left alone and not reported", {"a"}, nullptr, "a", 0, "",
       {{"a", 0750}}},
      {"a file as the path", {}, "f", "f", 1, "mp: `f' exists but is not a directory\n", {}},
      {"a file on the way", {"a"}, "a/f", "a/f/c", 1,
       "mp: `a/f' exists but is not a directory\n", {{"a/f/c", -1}}},
      {"doubled slashes count once; the path is named as given", {}, nullptr, "a//b", 0,
       "mp: made a\nmp: made a//b\n", {{"a", 0751}, {"a/b", 0710}}},
      // Trailing separators name no further level: the directory before
      // them is the last one, with its own mode and one report.
      {"a trailing slash", {"a"}, nullptr, "a/b/", 0, "mp: made a/b/\n", {{"a/b", 0710}}},
      {"trailing slashes with a parent to make", {}, nullptr, "a/b//", 0,
       "mp: made a\nmp: made a/b//\n", {{"a", 0751}, {"a/b", 0710}}},
      {"a trailing slash on an existing directory", {"a"}, nullptr, "a/", 0, "", {{"a", 0750}}},
      {"a trailing slash on a file", {}, "f", "f/", 1,
       "mp: `f' exists but is not a directory\n", {}},
      {"a trailing slash after a '.' component", {}, nullptr, "p/./", 0,
       "mp: made p\nmp: made p/./\n", {{"p", 0751}}},
      {"separators alone name the root, which exists", {}, nullptr, "//", 0, "", {}},
      {"a drive prefix is never made on its own", {"C:"}, nullptr, "C:/x/y", 0,
       "mp: made C:/x\nmp: made C:/x/y\n", {{"C:/x", 0751}, {"C:/x/y", 0710}}},
      {"the first prefix after a drive is C:/x", {}, nullptr, "C:/x/y", 1,
       "mp: cannot create directory `C:/x': No such file or directory\n", {{"C:", -1}}},
      {"a '.' component below a made parent is no new directory", {}, nullptr, "a/./b", 0,
       "mp: made a\nmp: made a/./b\n", {{"a/b", 0710}}},
      {"a missing parent of a '.' component", {}, nullptr, "p/.", 0,
       "mp: made p\nmp: made p/.\n", {{"p", 0751}}},
      // mkdir only says that the name exists; the status query says why it
      // is no directory.
      {"a symbolic link to itself on the way", {}, nullptr, "loop/x", 1,
       "mp: cannot create directory `loop': " + std::string(strerror(ELOOP)) + "\n",
       {{"loop/x", -1}}, {"loop", "loop"}},
      {"a dangling symbolic link on the way", {}, nullptr, "dangling/x", 1,
       "mp: cannot create directory `dangling': " + std::string(strerror(EEXIST)) + "\n",
       {{"gone", -1}}, {"dangling", "gone"}},
      // A ".." component climbs out of a directory made here, to names that
      // may exist: they are queried like any other.
      {"the path itself is found once its parent is made: still reported", {}, nullptr,
       "x/../x", 0, "mp: made x\nmp: made x/../x\n", {{"x", 0751}}},
      {"an existing directory beside the made one", {"m"}, nullptr, "x/../m", 0,
       "mp: made x\nmp: made x/../m\n", {{"x", 0751}, {"m", 0750}}},
      // A file is never a directory that was made: refused, not reported.
      {"a file beside the made one", {}, "f", "x/../f", 1,
       "mp: made x\nmp: `x/../f' exists but is not a directory\n", {{"x", 0751}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ScratchDir sub;
    ASSERT_EQ(chdir(sub.path().c_str()), 0);
    make_dirs(c.existing_dirs);
    if (c.existing_file) make_file(c.existing_file);
    if (c.link.first) {
      ASSERT_EQ(symlink(c.link.second, c.link.first), 0);
    }
    Outcome got = call(c.path, 0710, 0751, "made %s");
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.err, c.err);
    for (auto& [path, mode] : c.modes) EXPECT_EQ(mode_of(path), mode) << path;
  }
}

// Another process that makes a name between make_path's status query and its
// mkdir is played by a scripted mkdir, which plants the name just before
// making the call.
struct Planting {
  const char* name;  // planted on its first mkdir, then null
  bool file;         // a file rather than a directory
};
Planting planting;

int planting_mkdir(const char* path, mode_t mode) {
  if (planting.name != nullptr && strcmp(path, planting.name) == 0) {
    planting.name = nullptr;
    if (planting.file)
      close(open(path, O_CREAT | O_WRONLY, 0600));
    else
      host_linux_calls().mkdir(path, 0700);
  }
  return host_linux_calls().mkdir(path, mode);
}

struct MeanwhileCase {
  const char* note;
  std::vector<const char*> existing_dirs;
  Planting planted;
  int failed_mkdir;  // the mkdir that fails with EACCES, or 0
  const char* path;
  int result;
  std::string err;
  std::vector<std::pair<const char*, int>> modes;  // -1: must not exist
};

TEST_F(MakePath, ANameMadeMeanwhileIsADirectoryOrAFailure) {
  const MeanwhileCase cases[] = {
      {"a parent made meanwhile: not reported", {}, {"a", false}, 0, "a/b", 0,
       "mp: made a/b\n", {{"a", 0700}, {"a/b", 0755}}},
      {"the path made meanwhile: not reported", {"a"}, {"a/b", false}, 0, "a/b", 0, "",
       {{"a/b", 0700}}},
      // Anything else there is a creation failure with mkdir's own error.
      {"a file made meanwhile in a parent's place", {}, {"a", true}, 0, "a/b", 1,
       std::string("mp: cannot create directory `a': ") + strerror(EEXIST) + "\n",
       {{"a/b", -1}}},
      // The first mkdir tries the whole path; the second is the parent's.
      {"a parent's mkdir refused", {}, {}, 2, "a/b", 1,
       std::string("mp: cannot create directory `a': ") + strerror(EACCES) + "\n",
       {{"a", -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ScratchDir sub;
    ASSERT_EQ(chdir(sub.path().c_str()), 0);
    make_dirs(c.existing_dirs);
    HostDouble host;
    host.inner().mkdir = planting_mkdir;
    planting = c.planted;
    if (c.failed_mkdir != 0) host.fail({HostCall::mkdir}, c.failed_mkdir, EACCES);
    Outcome got = call(c.path, 0755, 0755, "made %s");
    planting = {};
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(host.live_allocations(), 0);
    for (auto& [path, mode] : c.modes) EXPECT_EQ(mode_of(path), mode) << path;
  }
}

TEST_F(MakePath, ExistingDirectoryGetsTheModeUnlessKept) {
  make_dirs({"a"});
  EXPECT_EQ(call("a", 0700, 0700, "made %s", 0).err, "");
  EXPECT_EQ(mode_of("a"), 0700);
  EXPECT_EQ(call("a", 0711, 0700, nullptr, 1).result, 0);
  EXPECT_EQ(mode_of("a"), 0700);
  // Named with a trailing '/', it is the same directory: its mode changes,
  // and it is not reported as made.
  Outcome got = call("a/", 0750, 0700, "made %s", 0);
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(mode_of("a"), 0750);
  EXPECT_EQ(call("a//", 0705, 0700, nullptr, 1).result, 0);
  EXPECT_EQ(mode_of("a"), 0750);
}

TEST_F(MakePath, ParentsWithoutOwnerWriteAndSearchAreProtectedAtTheEnd) {
  Outcome got = call("a/b/c", 0750, 0500, nullptr);
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(mode_of("a"), 0500);
  EXPECT_EQ(mode_of("a/b"), 0500);
  EXPECT_EQ(mode_of("a/b/c"), 0750);
  // Also for a parent that a ".." component climbs out of again.
  got = call("x/../x", 0710, 0500, "made %s");
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.err, "mp: made x\nmp: made x/../x\n");
  EXPECT_EQ(mode_of("x"), 0500);
}

TEST_F(MakePath, SpecialBitsAreSetOnlyWithAnOwnerAndAGroup) {
  // mkdir drops set-group-id; only the later mode change puts it there.
  EXPECT_EQ(call("a/b", 02750, 02755, nullptr, 1, 0, 0).result, 0);
  EXPECT_EQ(mode_of("a"), 02755);
  EXPECT_EQ(mode_of("a/b"), 02750);
  EXPECT_EQ(call("c/d", 02750, 02755, nullptr).result, 0);
  EXPECT_EQ(mode_of("c") & 02000, 0);
  EXPECT_EQ(mode_of("c/d") & 02000, 0);
}

TEST_F(MakePath, OverlongNameIsReportedWithTheSystemText) {
  std::string name(NAME_MAX + 1, 'n');
  std::string path = "a/" + name + "/c";
  Outcome got = call(path.c_str(), 0755, 0755, nullptr);
  EXPECT_EQ(got.result, 1);
  EXPECT_EQ(got.err, "mp: cannot create directory `a/" + name + "': " +
                         strerror(ENAMETOOLONG) + "\n");
  EXPECT_EQ(mode_of("a"), 0755);  // made before the failure, and kept
}

// Runs BODY in a child process as the unprivileged user; its stderr and exit
// status come back.
std::pair<int, std::string> as_nobody(const std::function<int()>& body) {
  CaptureFd err(2);
  int status = tessel_test::run_in_child_as_nobody(body);
  return {status, err.text()};
}

TEST_F(MakePath, ReprotectionRunsDeepestFirst) {
  // Without search permission on a, a/b could no longer be changed: only
  // the deepest-first order succeeds for an ordinary user.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  auto [result, err] = as_nobody([] { return make_path("a/b/c", 0700, 0400, -1, -1, 1, nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err, "");
  EXPECT_EQ(mode_of("a"), 0400);
  EXPECT_EQ(mode_of("a/b"), 0400);
}

TEST_F(MakePath, RefusalNamesTheDirectoryAndTheSystemText) {
  make_dirs({"locked"});
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  auto [result, err] = as_nobody([] { return make_path("locked/x/y", 0755, 0755, -1, -1, 1, nullptr); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(err, std::string("mp: cannot create directory `locked/x': ") + strerror(EACCES) + "\n");
  EXPECT_EQ(mode_of("locked/x"), -1);
}

TEST(IsDir, OnlyExistingDirectories) {
  ScratchDir dir;
  std::string file = dir.path("f");
  int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(isdir(dir.path().c_str()), 1);
  EXPECT_EQ(isdir(file.c_str()), 0);
  EXPECT_EQ(isdir(dir.path("missing").c_str()), 0);
  EXPECT_EQ(isdir(""), 0);
}

}  // namespace
