// Behaviours of the old platform's services on this host that need an
// ordinary user or unusual media to show.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/env_var.h"
#include "support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::ScratchDir;

constexpr uid_t kNobody = tessel_test::kNobodyId;

// A file of the unprivileged user in a directory it can reach.
std::string nobodys_file(const ScratchDir& dir, mode_t mode) {
  std::string f = dir.path("f");
  std::ofstream(f) << "x";
  if (chmod(dir.path().c_str(), 0711) != 0 || chown(f.c_str(), kNobody, kNobody) != 0 ||
      chmod(f.c_str(), mode) != 0)
    return {};
  return f;
}

TEST(FileModeAsOwner, HiddenChangesOnAReadOnlyFile) {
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

// A write-protected diskette: its image is readable but not writable by the
// user, so sectors read and a write is refused as write-protected.
TEST(RawDiskAsUser, WriteProtectedImageReadsAndRefusesWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;
  std::string image = dir.path("a.img");
  {
    std::ofstream out(image, std::ios::binary);
    out << 'W' << std::string(1474560 - 1, '\0');
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  EnvVar a("TESSEL_DRIVE_A", image);
  int status = tessel_test::run_in_child_as_nobody([] {
    uint32_t heads, cylinders, sectors;
    int handle = DskOpen("A:", 0, 0, &heads, &cylinders, &sectors);
    if (handle < 0) return 1;
    unsigned char sector[512] = {};
    if (DskRead(handle, 0, 0, 1, 1, sector) != 0 || sector[0] != 'W') return 2;
    if (DskWrite(handle, 0, 0, 1, 1, sector) != 19) return 3;  // ERROR_WRITE_PROTECT
    if (DskClose(handle) != 0) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// Drives opened from four threads at once: the platform's handles are shared
// by the whole process, and no thread may take or release another's.
TEST(DrivesInThreads, EachThreadKeepsItsOwnHandles) {
  ScratchDir dir;
  std::string images[4] = {dir.path("a.img"), dir.path("b.img"), dir.path("c.img"),
                           dir.path("d.img")};
  for (const std::string& image : images) std::ofstream(image) << std::string(368640, '\0');
  EnvVar a("TESSEL_DRIVE_A", images[0]);
  EnvVar b("TESSEL_DRIVE_B", images[1]);
  EnvVar c("TESSEL_DRIVE_C", images[2]);
  EnvVar d("TESSEL_DRIVE_D", images[3]);
  std::atomic<int> failures{0};
  auto work = [&](const char* name) {
    for (int i = 0; i < 30000; ++i) {
      uint32_t heads, cylinders, sectors;
      int handle = DskOpen(name, 0, 0, &heads, &cylinders, &sectors);
      if (handle < 0 || cylinders != 40 || DskClose(handle) != 0) ++failures;
    }
  };
  std::thread others[3] = {std::thread(work, "B:"), std::thread(work, "C:"),
                          std::thread(work, "D:")};
  work("A:");
  for (std::thread& t : others) t.join();
  EXPECT_EQ(failures.load(), 0);
}

// A drive closed while a copy of its open image lingers elsewhere (here a
// child forked while the drive was open and not yet gone; in the test above,
// now and then another process reading /proc/PID/fd) is free again at once:
// closing does not wait for the last copy to let go of the image's lock.
TEST(DrivesInThreads, ClosedDriveOpensAgainWhileACopyLingers) {
  ScratchDir dir;
  std::string image = dir.path("a.img");
  std::ofstream(image) << std::string(368640, '\0');
  EnvVar a("TESSEL_DRIVE_A", image);
  uint32_t heads, cylinders, sectors;
  int handle = DskOpen("A:", 0, 0, &heads, &cylinders, &sectors);
  ASSERT_GE(handle, 0);
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // holds its copies of the parent's files until told to go
    close(gate[1]);
    char c;
    _exit(read(gate[0], &c, 1) < 0 ? 1 : 0);
  }
  close(gate[0]);
  EXPECT_EQ(DskClose(handle), 0);
  int again = DskOpen("A:", 0, 0, &heads, &cylinders, &sectors);
  EXPECT_GE(again, 0);
  if (again >= 0) {
    EXPECT_EQ(DskClose(again), 0);
  }
  close(gate[1]);
  int status;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
