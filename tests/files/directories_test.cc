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
#include <string>
#include <vector>

#include "lib/files/directory_calls.h"
#include "support/capture.h"
#include "support/scratch_dir.h"
#include "tessel.h"

using tessel_test::CaptureFd;
using tessel_test::ScratchDir;

namespace {

// The names of a name list, in order, and the bytes it takes.
std::vector<std::string> names_of(const char* list, size_t* bytes = nullptr) {
  std::vector<std::string> names;
  const char* p = list;
  for (; *p != '\0'; p += strlen(p) + 1) names.push_back(p);
  if (bytes != nullptr) *bytes = p + 1 - list;
  return names;
}

void touch(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

// A directory reader and allocator under the test's control: each pass over
// the directory (the first, then one per rewind) delivers its own entries,
// and any call can be made to fail.
struct FakeDirectory {
  std::vector<std::vector<std::string>> passes;
  size_t pass = 0, next = 0;
  int read_errno_in_pass[2] = {0, 0};  // readdir fails at the end of a pass
  int close_errno = 0;
  bool malloc_fails = false, realloc_fails = false;
  std::vector<size_t> malloc_sizes, realloc_sizes;
  int opened = 0, closed = 0;
  struct dirent entry;
};
FakeDirectory* fake = nullptr;

DIR* fake_opendir(const char*) {
  ++fake->opened;
  return reinterpret_cast<DIR*>(fake);
}
struct dirent* fake_readdir(DIR*) {
  const auto& names = fake->passes[std::min(fake->pass, fake->passes.size() - 1)];
  if (fake->next == names.size()) {
    if (fake->pass < 2 && fake->read_errno_in_pass[fake->pass] != 0)
      errno = fake->read_errno_in_pass[fake->pass];
    return nullptr;
  }
  snprintf(fake->entry.d_name, sizeof fake->entry.d_name, "%s", names[fake->next++].c_str());
  return &fake->entry;
}
void fake_rewinddir(DIR*) {
  ++fake->pass;
  fake->next = 0;
}
int fake_closedir(DIR*) {
  ++fake->closed;
  int result = fake->close_errno != 0 ? -1 : 0;
  errno = fake->close_errno != 0 ? fake->close_errno : EBADF;  // the caller must not care
  return result;
}
void* fake_malloc(size_t size) {
  fake->malloc_sizes.push_back(size);
  if (fake->malloc_fails) {
    errno = ENOMEM;
    return nullptr;
  }
  return malloc(size);
}
void* fake_realloc(void* block, size_t size) {
  fake->realloc_sizes.push_back(size);
  if (fake->realloc_fails) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, size);
}

// Installs TABLE for the lifetime of the object.
class InstalledCalls {
 public:
  explicit InstalledCalls(const DirectoryCalls& table) : table_(table) {
    old_ = files_install_directory_calls(&table_);
  }
  ~InstalledCalls() { files_install_directory_calls(old_); }

 private:
  DirectoryCalls table_;
  const DirectoryCalls* old_;
};

DirectoryCalls fake_directory_calls() {
  DirectoryCalls table = files_directory_calls();
  table.opendir = fake_opendir;
  table.readdir = fake_readdir;
  table.rewinddir = fake_rewinddir;
  table.closedir = fake_closedir;
  table.malloc = fake_malloc;
  table.realloc = fake_realloc;
  return table;
}

class SaveDirFake : public ::testing::Test {
 protected:
  void SetUp() override { fake = &dir; }
  void TearDown() override { fake = nullptr; }
  FakeDirectory dir;
  InstalledCalls calls{fake_directory_calls()};
};

TEST(SaveDir, ListsTheNamesWithoutDotAndDotDot) {
  ScratchDir scratch;
  touch(scratch.path("a"));
  touch(scratch.path("bc"));
  char* list = savedir(scratch.path().c_str());
  ASSERT_NE(list, nullptr);
  size_t bytes;
  auto names = names_of(list, &bytes);
  std::sort(names.begin(), names.end());  // reading order is the file system's
  EXPECT_EQ(names, (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(bytes, 6u);  // a NUL b c NUL NUL
  free(list);

  std::filesystem::create_directory(scratch.path("empty"));
  list = savedir(scratch.path("empty").c_str());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list[0], '\0');
  free(list);
}

TEST(SaveDir, UnreadablePathsGiveNullWithTheSystemsError) {
  ScratchDir scratch;
  touch(scratch.path("file"));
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

TEST_F(SaveDirFake, ADirectoryWithoutDotEntriesGrowsOnceBy1024) {
  dir.passes = {{"x"}};
  char* list = savedir("d");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::string(list, 3), std::string("x\0\0", 3));
  EXPECT_EQ(dir.malloc_sizes, std::vector<size_t>{2});
  EXPECT_EQ(dir.realloc_sizes, std::vector<size_t>{1026});
  EXPECT_EQ(dir.closed, 1);
  free(list);
}

TEST_F(SaveDirFake, NamesAddedBetweenThePassesAreKept) {
  std::vector<std::string> added;
  for (char c : {'n', 'o', 'p', 'q', 'r'}) added.push_back(std::string(255, c));
  dir.passes = {{".", "..", "a"}, {"a", ".", added[0], "..", added[1], added[2], added[3], added[4]}};
  char* list = savedir("d");
  ASSERT_NE(list, nullptr);
  std::vector<std::string> want = {"a"};
  want.insert(want.end(), added.begin(), added.end());
  EXPECT_EQ(names_of(list), want);
  // By hand: 7 bytes counted. The first long name needs 2 + 255 + 2 = 259,
  // one step to 1031; the fifth needs 1026 + 257 = 1283, another step.
  EXPECT_EQ(dir.malloc_sizes, std::vector<size_t>{7});
  EXPECT_EQ(dir.realloc_sizes, (std::vector<size_t>{1031, 2055}));
  free(list);
}

TEST_F(SaveDirFake, EveryFailureGivesNullClosesAndKeepsItsErrno) {
  struct Case {
    const char* what;
    void (*arrange)(FakeDirectory*);
    int want_errno;
  };
  const Case cases[] = {
      {"allocation", [](FakeDirectory* d) { d->malloc_fails = true; }, ENOMEM},
      {"growth", [](FakeDirectory* d) { d->realloc_fails = true; }, ENOMEM},
      {"close", [](FakeDirectory* d) { d->close_errno = EIO; }, EIO},
      {"first reading", [](FakeDirectory* d) { d->read_errno_in_pass[0] = EIO; }, EIO},
      {"second reading", [](FakeDirectory* d) { d->read_errno_in_pass[1] = EOVERFLOW; },
       EOVERFLOW},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir = FakeDirectory();
    dir.passes = {{"x", "y"}};  // no dot entries: the block must grow
    c.arrange(&dir);
    errno = 0;
    EXPECT_EQ(savedir("d"), nullptr);
    EXPECT_EQ(errno, c.want_errno);
    EXPECT_EQ(dir.opened, 1);
    EXPECT_EQ(dir.closed, 1);
  }
}

// Each test leaves the process in the working directory it found.
class WorkingDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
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
  const int depth = 20;
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdir(step.c_str(), 0700), 0);
    ASSERT_EQ(chdir(step.c_str()), 0);
    path += "/" + step;
  }
  ASSERT_GT(path.size(), 5000u);
  cwd = xgetcwd();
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
  cwd_sizes.push_back(size);
  if (size < cwd_needed) {
    errno = ERANGE;
    return nullptr;
  }
  memset(buffer, 'p', cwd_needed - 1);
  buffer[cwd_needed - 1] = '\0';
  return buffer;
}
long fake_pathconf(const char* path, int name) {
  EXPECT_STREQ(path, "/");
  EXPECT_EQ(name, _PC_PATH_MAX);
  return path_max_answer;
}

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
  DirectoryCalls table = files_directory_calls();
  table.getcwd = fake_getcwd;
  table.pathconf = fake_pathconf;
  InstalledCalls calls(table);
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

TEST_F(WorkingDirectory, SaveAndRestoreComeBackAfterAChange) {
  std::string first = enter("first");
  saved_directory saved;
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
  EXPECT_EQ(saved.dir_name, name);
  EXPECT_EQ(saved.dir_descriptor, -1);
  free_cwd(&saved);
}

TEST_F(WorkingDirectory, SaveReportsAWorkingDirectoryThatIsGone) {
  std::string gone = enter("gone");
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  saved_directory saved;
  CaptureFd err(2);
  EXPECT_EQ(save_cwd(&saved), 1);
  EXPECT_EQ(err.text(), std::string("prog: cannot get current directory: ") +
                            strerror(ENOENT) + "\n");
  EXPECT_EQ(saved.dir_descriptor, -1);
  EXPECT_EQ(saved.dir_name, nullptr);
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
  EXPECT_EQ(saved.dir_name, gone);
  free_cwd(&saved);
}

TEST(FreeCwd, ClosesADescriptorTheRecordHolds) {
  int fd = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  saved_directory saved = {fd, strdup("/")};
  free_cwd(&saved);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(RestoreCwdDeathTest, ARecordWithADescriptorAborts) {
  char root[] = "/";
  saved_directory saved = {0, root};
  EXPECT_EXIT(restore_cwd(&saved), ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
