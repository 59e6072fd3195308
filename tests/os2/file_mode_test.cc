// The attribute word and its letter view, on files of a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <errno.h>
#include <string.h>

#include <fstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/host_double.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::Os2Call;
using tessel_test::ScratchDir;

TEST(Modestring, ShowsArchivedHiddenSystem) {
  struct Case {
    uint32_t mode;
    const char* view;
  } cases[] = {{0, "---"},    {0x27, "ahs"}, {0x10, "---"}, {0x01, "---"},
               {0x20, "a--"}, {0x02, "-h-"}, {0x04, "--s"}, {0xFFFFFFFF, "ahs"}};
  for (const auto& c : cases) EXPECT_STREQ(modestring(c.mode), c.view) << c.mode;
}

TEST(Modestring, EveryCallOverwritesTheSameView) {
  char* first = modestring(0x20);
  char* second = modestring(0x04);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "--s");
}

TEST(FileMode, MissingPathFailsWithoutWriting) {
  ScratchDir dir;
  HostDouble host;
  EXPECT_EQ(getfmode(dir.path("missing").c_str()), 0xFFFFFFFFu);
  EXPECT_EQ(setfmode(dir.path("missing").c_str(), 0x20), -1);
  // 2: ERROR_FILE_NOT_FOUND
  std::string query = "DosQueryPathInfo " + dir.path("missing") + " 1 -> 2\n";
  EXPECT_EQ(host.os2_transcript(), query + query);
}

TEST(FileMode, FailedWriteIsReported) {
  ScratchDir dir;
  const std::string f = dir.path("f");
  std::ofstream(f) << "x";
  {
    HostDouble host;
    host.fail_os2({Os2Call::DosSetPathInfo}, 1, 5);
    EXPECT_EQ(setfmode(f.c_str(), 0x20), -1);
    EXPECT_TRUE(host.fired());
  }
  // The stored bits of a read-only file are written with read-only lifted
  // for a moment; when that write fails the file is read-only again,
  // whether the word asked to keep read-only or to clear it.
  for (uint32_t word : {0x03u, 0x02u}) {
    SCOPED_TRACE(word);
    ASSERT_EQ(chmod(f.c_str(), 0444), 0);
    HostDouble host;
    host.fail({HostCall::setxattr}, 1, EIO);
    EXPECT_EQ(setfmode(f.c_str(), word), -1);
    EXPECT_TRUE(host.fired());
    EXPECT_EQ(tessel_test::mode_of(f), 0444);
  }
}

// The hidden, system and archived bits live beside the file: where they are
// missing, hidden from this user or the file system keeps none, the file
// has none of them; where reading them fails otherwise, the word is not
// known, and no guess passes for it (nor is anything changed).
TEST(FileMode, StoredBitsThatCannotBeReadFailTheCall) {
  ScratchDir dir;
  const std::string f = dir.path("f");
  std::ofstream(f) << "x";
  ASSERT_EQ(chmod(f.c_str(), 0644), 0);
  struct Case {
    int err;
    uint32_t word;  // 0xFFFFFFFF: the call fails
  } cases[] = {{ENODATA, 0}, {ENOTSUP, 0}, {EACCES, 0}, {EPERM, 0}, {ERANGE, 0},
               {EIO, 0xFFFFFFFF}, {ENOMEM, 0xFFFFFFFF}, {ENOENT, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strerrorname_np(c.err));
    HostDouble host;
    host.fail({HostCall::getxattr}, 1, c.err, HostDouble::from_then_on);
    EXPECT_EQ(getfmode(f.c_str()), c.word);
    EXPECT_EQ(setfmode(f.c_str(), 0x01), c.word == 0 ? 0 : -1);
    EXPECT_EQ(tessel_test::mode_of(f) & 0222, c.word == 0 ? 0 : 0200);
    ASSERT_EQ(chmod(f.c_str(), 0644), 0);
  }
}

TEST(FileMode, ReadOnlyFromTheOwnerWriteBitAndDatesKept) {
  ScratchDir dir;
  std::string f = dir.path("f");
  std::ofstream(f) << "x";
  chmod(f.c_str(), 0664);
  struct timespec times[2] = {{981173106, 0}, {981173106, 0}};  // 2001-02-03 04:05:06 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  uint32_t mode = getfmode(f.c_str());
  EXPECT_EQ(mode & 0x11, 0u);
  ASSERT_EQ(setfmode(f.c_str(), mode | 0x01), 0);
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(st.st_mtime, 981173106);
  EXPECT_EQ(st.st_atime, 981173106);
  EXPECT_EQ(getfmode(f.c_str()) & 0x01, 0x01u);
  ASSERT_EQ(setfmode(f.c_str(), mode), 0);  // clearing it restores owner write
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(getfmode(dir.path().c_str()) & 0x10, 0x10u);
}

// A file of the unprivileged user in a directory it can reach.
std::string nobodys_file(const ScratchDir& dir, mode_t mode) {
  std::string f = dir.path("f");
  std::ofstream(f) << "x";
  if (chmod(dir.path().c_str(), 0711) != 0 ||
      chown(f.c_str(), tessel_test::kNobodyId, tessel_test::kNobodyId) != 0 ||
      chmod(f.c_str(), mode) != 0)
    return {};
  return f;
}

// The owner of a read-only file changes its hidden bit; the file stays
// read-only for everyone.
TEST(FileMode, HiddenChangesOnAReadOnlyFileAsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;
  std::string f = nobodys_file(dir, 0444);
  ASSERT_FALSE(f.empty());
  if (setxattr(f.c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "the temporary directory's file system has no user xattrs";
  removexattr(f.c_str(), "user.probe");
  int status = tessel_test::run_in_child_as_nobody([&] {
    if (getfmode(f.c_str()) != 0x01) return 1;
    if (setfmode(f.c_str(), 0x03) != 0) return 2;  // read-only and hidden
    if (getfmode(f.c_str()) != 0x03) return 3;
    if (setfmode(f.c_str(), 0x01) != 0) return 4;  // hidden cleared, still read-only
    if (getfmode(f.c_str()) != 0x01) return 5;
    return 0;
  });
  EXPECT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(FileMode, HiddenSystemArchivedAreKeptBesideTheFile) {
  ScratchDir dir;
  std::string f = dir.path("f");
  std::ofstream(f) << "x";
  if (setxattr(f.c_str(), "user.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "the temporary directory's file system has no user xattrs";
  ASSERT_EQ(setfmode(f.c_str(), 0x27), 0);
  EXPECT_EQ(getfmode(f.c_str()), 0x27u);
  EXPECT_STREQ(modestring(getfmode(f.c_str())), "ahs");
  char text[16] = {};
  ASSERT_GT(getxattr(f.c_str(), "user.DOSATTRIB", text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "0x26");
  ASSERT_EQ(setfmode(f.c_str(), 0x12), 0);  // the directory bit comes from the file
  EXPECT_EQ(getfmode(f.c_str()), 0x02u);
}

}  // namespace
