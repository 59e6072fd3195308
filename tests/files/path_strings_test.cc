/*
 * Checks the path and string helpers against tables of inputs and expected results, then
 * euidaccess under borrowed ids. The string tests run in the test process itself: functions that
 * edit in place get a local copy to work on, and those that return a new string have it freed
 * after the checks. A HostDouble makes an allocation fail on demand. The access tests need root:
 * the fixture creates files with chosen owners and modes, a child process with other ids runs the
 * table through run_cases, and the parent expects a status of 0.
 */
#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/support/host_double.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::ScratchDir;

namespace {

TEST(Basename, StartsAfterTheLastSlashBackslashOrColon) {
  struct {
    const char* path;
    // Counted from the start of path. For "dir/" it is 4, the terminating NUL, so a trailing
    // separator gives an empty name and not "dir".
    size_t want_offset;
  } cases[] = {
      {"c:\\dir\\file.txt", 7}, {"c:file", 2}, {"dir/", 4}, {"name", 0},
      {"a/b\\c:d", 6},          {"C:", 2},     {"", 0},     {"/", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(basename(c.path), c.path + c.want_offset);  // a pointer into the text
  }
}

// The whole run of slashes goes, so "/usr//lib" gives "/usr". A run at the very start leaves "/",
// and a path without a slash gives ".". A trailing slash is itself the last run: "a/b/" loses only
// that slash and gives "a/b".
TEST(Dirname, CopiesThePartBeforeTheLastRunOfSlashes) {
  struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"c:\\dir\\file", "."},  // only '/' separates here
      {"/usr//lib", "/usr"},  {"file", "."}, {"/", "/"},     {"a/b", "a"},
      {"a//b", "a"},          {"/b", "/"},   {"//b", "/"},   {"a/b/", "a/b"},
      {"///", "/"},           {"", "."},     {"c:/x", "c:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string path = c.path;
    char* dir = dirname(path.data());
    ASSERT_NE(dir, nullptr);
    EXPECT_STREQ(dir, c.want);
    EXPECT_EQ(path, c.path);  // the argument is left alone
    // The result must be storage of its own, because it is freed next; a pointer into the argument
    // would hand the string's own buffer to free.
    EXPECT_NE(dir, path.data());
    free(dir);
  }
}

TEST(StripTrailingSlashes, TurnsBackslashesAndDropsTrailingSlashes) {
  struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"dir\\sub\\", "dir/sub"},
      {"c:/", "c:/"},
      {"C:\\", "C:/"},
      {"/", "/"},
      {"///", "/"},
      {"c://", "c:"},  // only the three-character root is kept
      {"a/b//", "a/b"},
      {"", ""},
      {"1:/", "1:"},  // a drive is a letter
      {"name", "name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The function edits its argument, so it gets a writable copy. The string object does not
    // notice a NUL written earlier in its buffer and keeps its old size, which is why the result
    // is compared as C text.
    std::string path = c.path;
    strip_trailing_slashes(path.data());
    EXPECT_STREQ(path.c_str(), c.want);
  }
}

TEST(Stpcpy, ReturnsTheNulWrittenSoCallsChain) {
  char buffer[16];
  // The filler shows how far each copy writes: after the empty string only buffer[0] has changed.
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(stpcpy(buffer, ""), buffer);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');
  // The inner call returns buffer + 2, the NUL after "ab". The outer one starts by overwriting it
  // and ends at 2 + 3 = 5.
  char* end = stpcpy(stpcpy(buffer, "ab"), "cde");
  EXPECT_EQ(end, buffer + 5);
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(buffer[6], '#');
}

TEST(Strndup, CopiesAtMostNCharacters) {
  struct {
    const char* source;
    size_t n;
    const char* want;
  } cases[] = {
      {"abc", 2, "ab"}, {"abc", 5, "abc"},        {"abc", 3, "abc"}, {"abc", 0, ""},
      {"", 4, ""},      {"abc", SIZE_MAX, "abc"},  // no n + 1: the copy's own length
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    char* copy = strndup(c.source, c.n);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, c.want);
    free(copy);
  }
  // The source need not be terminated within n.
  const char unterminated[3] = {'x', 'y', 'z'};
  // The array has no NUL, so the length has to be found without looking past n characters; an
  // unbounded strlen would read beyond the array.
  char* copy = strndup(unterminated, 3);
  EXPECT_STREQ(copy, "xyz");
  free(copy);
}

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reports an impossible request instead of returning null.
TEST(Strndup, ExhaustedMemoryGivesNull) {
  errno = 0;
  EXPECT_EQ(strndup("abc", SIZE_MAX / 2), nullptr);
  EXPECT_EQ(errno, ENOMEM);
}
#endif

// At namespace scope because the lambdas below become plain function pointers and so cannot
// capture. They are arrays because dirname takes a writable char*. One has a directory part to
// copy and the other yields ".", which must be allocated too.
char with_slash[] = "a/b", without_slash[] = "b";

TEST(PathCopies, ExhaustedMemoryGivesNullWithEnomem) {
  struct {
    const char* what;
    char* (*copy)();
  } cases[] = {
      {"dirname a/b", [] { return dirname(with_slash); }},
      {"dirname b", [] { return dirname(without_slash); }},
      {"strndup", [] { return strndup("abc", 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new double for each case starts the count of malloc calls again, so the first allocation
    // of each copy is the one that fails.
    HostDouble host;
    host.fail({HostCall::malloc}, 1, ENOMEM);
    errno = 0;
    EXPECT_EQ(c.copy(), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    // Shows that the null came from the scripted failure.
    EXPECT_TRUE(host.fired());
  }
}

// The ids are read once per process, so every check runs in a child that
// takes its ids first (run_in_child_as): the test process itself never calls
// euidaccess. A child's status is the number of failed checks, each printed.
using tessel_test::run_in_child_as;

struct AccessCase {
  const char* file;
  int mode;
  int want_errno;  // 0: allowed
};

// Runs inside the child, where a failed gtest expectation would not reach the parent's results.
// Mismatches are therefore printed and counted, and the count becomes the child's status. A result
// other than 0 or -1 is a failure even when errno matches.
int run_cases(const std::string& dir, std::initializer_list<AccessCase> cases) {
  int failures = 0;
  for (const auto& c : cases) {
    errno = 0;
    int result = euidaccess((dir + "/" + c.file).c_str(), c.mode);
    int got = result == 0 ? 0 : errno;
    if (got != c.want_errno || (result != 0 && result != -1)) {
      fprintf(stderr, "euidaccess(%s, %d): result %d errno %d, want errno %d\n", c.file, c.mode,
              result, got, c.want_errno);
      ++failures;
    }
  }
  return failures;
}

class EuidAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to take other ids";
    // The child needs search permission on the directory; without it each lookup would end in
    // EACCES before the file's own bits were considered.
    ASSERT_EQ(chmod(scratch.path().c_str(), 0755), 0);
  }
  void make(const char* name, uid_t owner, gid_t group, mode_t mode) {
    std::string path = scratch.write(name);
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    // Set explicitly, so the umask has no say in the bits under test.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  }
  ScratchDir scratch;
};

constexpr uid_t kNobody = tessel_test::kNobodyId;
// Neither root nor kNobody, so a file can belong to someone else by owner, by group or by both.
constexpr uid_t kStranger = 4321;

TEST_F(EuidAccess, DifferingIdsPickOwnerThenGroupThenOtherBits) {
  make("owner_r", kNobody, kStranger, 0400);
  make("group_r", kStranger, kNobody, 0040);
  make("other_rx", kStranger, kStranger, 0005);
  make("owner_none", kNobody, kStranger, 0077);  // the owner's triple decides alone
  make("nothing", kNobody, kNobody, 0000);
  std::string dir = scratch.path();
  // The ids are real user, effective user, real group, effective group. Here the real user is
  // root, so a check by real ids would allow reading owner_none; the expected EACCES proves that
  // the effective ones count.
  EXPECT_EQ(run_in_child_as(0, kNobody, 0, kNobody,
                            [&] {
                              return run_cases(dir,
                                               {
                                                   {"owner_r", R_OK, 0},
                                                   {"owner_r", W_OK, EACCES},
                                                   {"group_r", R_OK, 0},
                                                   {"group_r", R_OK | W_OK, EACCES},
                                                   {"other_rx", R_OK | X_OK, 0},
                                                   {"other_rx", W_OK, EACCES},
                                                   {"owner_none", R_OK, EACCES},
                                                   {"nothing", F_OK, 0},
                                                   {"nothing", 010, 0},  // only the low bits count
                                                   {"missing", F_OK, ENOENT},
                                               });
                            }),
            0);
  // One user, two groups (a set-group-id program): the check still takes
  // the effective ids, and only the effective group may read this file.
  make("group_only", kStranger, kStranger, 0040);
  // By the real group, kNobody, group_only would fall to its other bits, which are 0, and reading
  // would be refused.
  EXPECT_EQ(run_in_child_as(kNobody, kNobody, kNobody, kStranger,
                            [&] {
                              return run_cases(dir, {
                                                        {"group_only", R_OK, 0},
                                                        {"group_only", W_OK, EACCES},
                                                        {"owner_r", R_OK, 0},
                                                    });
                            }),
            0);
}

// Reading and writing succeed even with mode 0000. Executing needs an execute bit in any triple:
// group_x passes though the caller is neither its owner nor in its group. For plain, 0644, the
// other bits are 4 and lack the 1 that X_OK asks for, so R_OK | X_OK fails as a whole.
TEST_F(EuidAccess, EffectiveRootNeedsAnExecuteBitOnlyForExecute) {
  make("plain", kStranger, kStranger, 0644);
  make("group_x", kStranger, kStranger, 0010);
  make("none", kStranger, kStranger, 0000);
  make("other_x", kStranger, kStranger, 0001);
  std::string dir = scratch.path();
  EXPECT_EQ(run_in_child_as(kNobody, 0, kNobody, 0,
                            [&] {
                              return run_cases(dir, {
                                                        {"none", R_OK | W_OK, 0},
                                                        {"group_x", X_OK, 0},
                                                        // No execute bit: the other bits decide.
                                                        {"plain", X_OK, EACCES},
                                                        {"plain", R_OK | X_OK, EACCES},
                                                        {"other_x", X_OK, 0},
                                                    });
                            }),
            0);
}

TEST_F(EuidAccess, EqualIdsUseTheOrdinaryCheckAndAreNotReadAgain) {
  make("root_only", 0, 0, 0600);
  make("readable", 0, 0, 0644);
  std::string dir = scratch.path();
  EXPECT_EQ(run_in_child_as(kNobody, kNobody, kNobody, kNobody,
                            [&] {
                              int failures = run_cases(dir, {
                                                                {"root_only", R_OK, EACCES},
                                                                {"readable", R_OK, 0},
                                                                {"readable", W_OK, EACCES},
                                                                {"missing", R_OK, ENOENT},
                                                            });
                              // Back to effective root (the saved id allows it): the
                              // ids read first still hold.
                              if (seteuid(0) != 0) return 50;
                              // Ids read afresh would now show an effective root, which may read a
                              // 0600 file, so EACCES means the first ones are still in use. The
                              // status 50 for a failed seteuid cannot be mistaken for a count of
                              // failed checks, which is at most 4 + 1 = 5 here.
                              return failures + run_cases(dir, {{"root_only", R_OK, EACCES}});
                            }),
            0);
}

}  // namespace
