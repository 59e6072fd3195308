/*
 * Exercises listing a directory, finding the working directory at any depth, and saving, restoring
 * and freeing a record of it. Some tests use real scratch directories; others put scripted
 * functions beneath a HostDouble, which logs calls, injects failures and counts live blocks. The
 * scripted functions take their answers from file-scope variables, so a test must set these before
 * the call it checks: fake for savedir, cwd_needed and path_max_answer for xgetcwd. Tests that
 * change the working directory share a fixture that returns to the starting one.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/host_double.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

using tessel_test::CaptureFd;
using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::ScratchDir;

namespace {

// The names of a name list, in order, and the bytes it takes.
std::vector<std::string> names_of(const char* list, size_t* bytes = nullptr) {
  std::vector<std::string> names;
  const char* p = list;
  for (; *p != '\0'; p += strlen(p) + 1) names.push_back(p);
  // The loop stops on the empty name that ends the list, so the count takes in its zero byte: for
  // "a", "bc" P stands at 5 and the size is 6.
  if (bytes != nullptr) *bytes = p + 1 - list;
  return names;
}

// A directory reader under the test's control: each pass over the directory
// (the first, then one per rewind) delivers its own entries. Failures and
// allocations are the double's.
struct FakeDirectory {
  // Needs at least one pass; the last one serves all later rewinds too.
  std::vector<std::vector<std::string>> passes;
  size_t pass = 0, next = 0;
  // Reused by each reading, so a name lasts only until the next one.
  struct dirent entry;
};
FakeDirectory* fake = nullptr;

// The handle is not a real DIR, so every directory call that receives it must be one of the fakes
// below.
DIR* fake_opendir(const char*) { return reinterpret_cast<DIR*>(fake); }
struct dirent* fake_readdir(DIR*) {
  const auto& names = fake->passes[std::min(fake->pass, fake->passes.size() - 1)];
  // errno is left alone here: a null from readdir means the end only when errno has not changed.
  if (fake->next == names.size()) return nullptr;
  snprintf(fake->entry.d_name, sizeof fake->entry.d_name, "%s", names[fake->next++].c_str());
  return &fake->entry;
}
void fake_rewinddir(DIR*) {
  ++fake->pass;
  fake->next = 0;
}
int fake_closedir(DIR*) {
  errno = EBADF;  // on success: the caller must not care
  return 0;
}

// Starts from the real Linux calls, so that allocation and the rest still work, and replaces just
// the four directory calls.
HostCalls fake_directory_calls() {
  HostCalls table = host_linux_calls();
  table.opendir = fake_opendir;
  table.readdir = fake_readdir;
  table.rewinddir = fake_rewinddir;
  table.closedir = fake_closedir;
  return table;
}

class SaveDirFake : public ::testing::Test {
 protected:
  void SetUp() override { fake = &dir; }
  // Cleared before dir is destroyed, so the pointer never outlives its directory.
  void TearDown() override { fake = nullptr; }
  FakeDirectory dir;
  HostDouble host{fake_directory_calls()};
};

TEST(SaveDir, ListsTheNamesWithoutDotAndDotDot) {
  ScratchDir scratch;
  scratch.write("a");
  scratch.write("bc");
  char* list = savedir(scratch.path().c_str());
  ASSERT_NE(list, nullptr);
  size_t bytes;
  auto names = names_of(list, &bytes);
  std::sort(names.begin(), names.end());  // reading order is the file system's
  EXPECT_EQ(names, (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(bytes, 6u);  // a NUL b c NUL NUL
  free(list);

  // An empty directory gives an empty list, not null, which is kept for failures.
  std::filesystem::create_directory(scratch.path("empty"));
  list = savedir(scratch.path("empty").c_str());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], '\0');
  free(list);
}

TEST(SaveDir, UnreadablePathsGiveNullWithTheSystemsError) {
  ScratchDir scratch;
  scratch.write("file");
  struct {
    std::string path;
    int want_errno;
  } cases[] = {
      {scratch.path("file"), ENOTDIR},
      {scratch.path("missing"), ENOENT},
      {"", ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    errno = 0;
    EXPECT_EQ(savedir(c.path.c_str()), nullptr);
    EXPECT_EQ(errno, c.want_errno);
  }
}

// The first pass counts 2 bytes for "x" and its zero byte. Storing it needs 1 + 2 = 3 with the
// list's final zero byte, so the block grows to 2 + 1024 = 1026. Usually the counted but unstored
// dot entries leave room for that last byte.
TEST_F(SaveDirFake, ADirectoryWithoutDotEntriesGrowsOnceBy1024) {
  dir.passes = {{"x"}};
  char* list = savedir("d");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::string(list, 3), std::string("x\0\0", 3));
  EXPECT_EQ(host.transcript(),
            "opendir d\nreaddir\nreaddir\nrewinddir\nmalloc 2\nreaddir\nrealloc 1026\n"
            "readdir\nclosedir\n");
  free(list);
}

TEST_F(SaveDirFake, NamesAddedBetweenThePassesAreKept) {
  std::vector<std::string> added;
  for (char c : {'n', 'o', 'p', 'q', 'r'}) added.push_back(std::string(255, c));
  // The second pass also moves the dot entries between the names: they must be skipped wherever
  // they turn up.
  dir.passes = {{".", "..", "a"}, {"a", ".", added[0], "..", added[1], added[2], added[3], added[4]}};
  char* list = savedir("d");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> want = {"a"};
  want.insert(want.end(), added.begin(), added.end());
  EXPECT_EQ(names_of(list), want);
  // By hand: 7 bytes counted. The first long name needs 2 + 255 + 2 = 259,
  // one step to 1031; the fifth needs 1026 + 257 = 1283, another step.
  std::string sizes;
  std::istringstream lines(host.transcript());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("malloc", 0) == 0 || line.rfind("realloc", 0) == 0) sizes += line + "\n";
  // The fourth long name needs 770 + 257 = 1027 bytes and still fits in 1031, so only two growths
  // appear.
  EXPECT_EQ(sizes, "malloc 7\nrealloc 1031\nrealloc 2055\n");
  free(list);
}

// The readdir failures fall on the readings that would have met the end, the third and the sixth.
// Both cases return null, so only errno tells a failed reading from a finished directory.
TEST(SaveDirFailure, EveryFailureGivesNullClosesFreesAndKeepsItsErrno) {
  struct Case {
    const char* what;
    HostCall call;
    int nth;
    int err;
  };
  // Two names and no dot entries: the block must grow. The readings are
  // x, y, the end; then x, y, the end again.
  const Case cases[] = {
      {"allocation", HostCall::malloc, 1, ENOMEM},
      {"growth", HostCall::realloc, 1, ENOMEM},
      {"close", HostCall::closedir, 1, EIO},
      {"first reading", HostCall::readdir, 3, EIO},
      {"second reading", HostCall::readdir, 6, EOVERFLOW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDirectory dir;
    dir.passes = {{"x", "y"}};
    fake = &dir;
    HostDouble host(fake_directory_calls());
    host.fail({c.call}, c.nth, c.err);
    errno = 0;
    EXPECT_EQ(savedir("d"), nullptr);
    // The fake closedir sets EBADF even when it succeeds, so this holds only if savedir keeps the
    // first error across its clean-up.
    EXPECT_EQ(errno, c.err);
    EXPECT_TRUE(host.fired());
    EXPECT_EQ(host.count(HostCall::opendir), 1);
    EXPECT_EQ(host.count(HostCall::closedir), 1);
    EXPECT_EQ(host.live_allocations(), 0);
    fake = nullptr;
  }
}

// Each test leaves the process in the working directory it found.
class WorkingDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Held as a descriptor, so that the way back needs no path name.
    home_ = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(home_, 0);
    set_program_name("prog");
  }
  void TearDown() override {
    EXPECT_EQ(fchdir(home_), 0);
    close(home_);
  }
  // A directory of the scratch area, made the working directory.
  std::string enter(const std::string& rel) {
    // Symbolic links are resolved first, because getcwd reports the physical path that the tests
    // compare with.
    std::string path = std::filesystem::canonical(scratch_.path()).string() + "/" + rel;
    std::filesystem::create_directories(path);
    EXPECT_EQ(chdir(path.c_str()), 0);
    return path;
  }
  ScratchDir scratch_;

 private:
  int home_ = -1;
};

TEST_F(WorkingDirectory, XgetcwdGivesTheAbsolutePathOfAnyLength) {
  std::string path = enter(std::string(250, 'd') + "/" + std::string(200, 'e'));
  char* cwd = xgetcwd();
  ASSERT_NE(cwd, nullptr);
  EXPECT_EQ(cwd, path);
  free(cwd);

  // Past the system's path limit (4096 here): reached by relative steps,
  // and taken down the same way, since no whole path can name it.
  const std::string step(250, 'z');
  // 20 steps of 251 bytes, slash included, add 5020 bytes to the path.
  const int depth = 20;
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdir(step.c_str(), 0700), 0);
    ASSERT_EQ(chdir(step.c_str()), 0);
    path += "/" + step;
  }
  ASSERT_GT(path.size(), 5000u);
  cwd = xgetcwd();
  // Not an ASSERT: the steps below must still take the deep tree down when this fails.
  EXPECT_EQ(cwd != nullptr ? std::string(cwd) : "(null)", path);
  free(cwd);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_EQ(rmdir(step.c_str()), 0);
  }
}

// getcwd that succeeds only with a buffer of at least cwd_needed bytes.
size_t cwd_needed;
std::vector<size_t> cwd_sizes;
long path_max_answer;
char* fake_getcwd(char* buffer, size_t size) {
  // Recorded before the size test, so that refused buffers are listed as well.
  cwd_sizes.push_back(size);
  if (size < cwd_needed) {
    errno = ERANGE;
    return nullptr;
  }
  // cwd_needed includes the zero byte; the text is filler, as only its length is checked.
  memset(buffer, 'p', cwd_needed - 1);
  buffer[cwd_needed - 1] = '\0';
  return buffer;
}
long fake_pathconf(const char* path, int name) {
  EXPECT_STREQ(path, "/");
  EXPECT_EQ(name, _PC_PATH_MAX);
  return path_max_answer;
}

// With a limit of 100 and 170 bytes needed, buffers of 102, 134 and 166 are refused and 198 is
// accepted. A limit of -1 or 0 counts as unknown and gives 1024 + 2 = 1026.
TEST(Xgetcwd, GrowsByThirtyTwoBytesFromThePathLimitPlusTwo) {
  struct {
    long path_max;
    size_t needed;
    std::vector<size_t> want_sizes;  // by hand: limit + 2, then + 32 each
  } cases[] = {
      {100, 102, {102}},
      {100, 103, {102, 134}},
      {100, 170, {102, 134, 166, 198}},
      {-1, 1027, {1026, 1058}},  // no limit known: 1024
      {0, 10, {1026}},
  };
  HostDouble host;
  host.inner().getcwd = fake_getcwd;
  host.inner().pathconf = fake_pathconf;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.needed);
    path_max_answer = c.path_max;
    cwd_needed = c.needed;
    cwd_sizes.clear();
    char* cwd = xgetcwd();
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(strlen(cwd), c.needed - 1);
    EXPECT_EQ(cwd_sizes, c.want_sizes);
    free(cwd);
  }
}

TEST(Xgetcwd, AFailureOtherThanTooSmallGivesNullAndFreesTheBuffer) {
  HostDouble host;
  host.inner().getcwd = fake_getcwd;
  host.inner().pathconf = fake_pathconf;
  path_max_answer = 100;
  cwd_needed = 200;  // the first buffer is too small, so the second is a grown one
  // The first call fails with ERANGE at 102 bytes, which leads to a retry at 134; the injected
  // EACCES there must end the loop.
  host.fail({HostCall::getcwd}, 2, EACCES);
  errno = 0;
  EXPECT_EQ(xgetcwd(), nullptr);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(host.live_allocations(), 0);
}

TEST_F(WorkingDirectory, SaveAndRestoreComeBackAfterAChange) {
  std::string first = enter("first");
  saved_directory saved;
  // A stale value, to show that save_cwd sets the field itself.
  saved.dir_descriptor = 7;
  ASSERT_EQ(save_cwd(&saved), 0);
  EXPECT_EQ(saved.dir_descriptor, -1);
  EXPECT_EQ(saved.dir_name, first);
  char* name = saved.dir_name;

  enter("second");
  EXPECT_EQ(restore_cwd(&saved), 0);
  EXPECT_EQ(std::filesystem::current_path().string(), first);
  enter("third");
  EXPECT_EQ(restore_cwd(&saved), 0);  // a record serves any number of times
  EXPECT_EQ(std::filesystem::current_path().string(), first);
  // The same pointer: restoring neither replaces nor releases the saved name.
  EXPECT_EQ(saved.dir_name, name);
  EXPECT_EQ(saved.dir_descriptor, -1);
  free_cwd(&saved);
}

TEST_F(WorkingDirectory, SaveReportsAWorkingDirectoryThatIsGone) {
  std::string gone = enter("gone");
  // Linux lets a process remove the directory it stands in; getcwd then fails with ENOENT.
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  saved_directory saved;
  CaptureFd err(2);
  EXPECT_EQ(save_cwd(&saved), 1);
  EXPECT_EQ(err.text(), std::string("prog: cannot get current directory: ") +
                            strerror(ENOENT) + "\n");
  EXPECT_EQ(saved.dir_descriptor, -1);
  EXPECT_EQ(saved.dir_name, nullptr);
  // A record left by a failed save, with no descriptor and a null name, can still be passed to
  // free_cwd.
  free_cwd(&saved);
}

TEST_F(WorkingDirectory, RestoreReportsASavedDirectoryThatIsGone) {
  std::string gone = enter("gone");
  saved_directory saved;
  ASSERT_EQ(save_cwd(&saved), 0);
  enter("elsewhere");
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  CaptureFd err(2);
  EXPECT_EQ(restore_cwd(&saved), 1);
  EXPECT_EQ(err.text(), "prog: " + gone + ": " + strerror(ENOENT) + "\n");
  // A failed restore keeps the name, so the record must still be freed.
  EXPECT_EQ(saved.dir_name, gone);
  free_cwd(&saved);
}

TEST(FreeCwd, ClosesADescriptorTheRecordHolds) {
  int fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  saved_directory saved = {fd, strdup("/")};
  free_cwd(&saved);
  // fcntl fails with EBADF on a descriptor that is no longer open.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

// Descriptor 0 is a valid one, so only -1 stands for none. The abort happens in the death test's
// child process, and the test program goes on.
TEST(RestoreCwdDeathTest, ARecordWithADescriptorAborts) {
  char root[] = "/";
  saved_directory saved = {0, root};
  EXPECT_EXIT(restore_cwd(&saved), ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
