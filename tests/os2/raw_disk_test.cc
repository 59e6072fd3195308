// Raw disk access on disk images mapped to drive letters and physical disk
// numbers; a recording table shows the track transfers the walk issues.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/env_var.h"
#include "tests/support/host_double.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::Os2Call;
using tessel_test::ScratchDir;

constexpr uint64_t k144 = 1474560, k360 = 368640, k720 = 737280;
constexpr uint64_t kCylinder = 255 * 63 * 512;  // of a hard disk image

// An image of SIZE bytes whose every sector starts with its index.
std::string make_image(const ScratchDir& dir, const std::string& name, uint64_t size) {
  std::string path = dir.path(name);
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  if (size <= 4 * k144) {
    for (uint32_t s = 0; s < size / 512; ++s) EXPECT_EQ(pwrite(fd, &s, 4, off_t{s} * 512), 4);
  }
  close(fd);
  return path;
}

uint32_t sector_index(const unsigned char* sector) {
  uint32_t s;
  memcpy(&s, sector, 4);
  return s;
}

std::string transfers;  // "read h0 c0 s11 n8" per track transfer

uint32_t recording_ioctl(uint32_t handle, uint32_t category, uint32_t function, void* parm,
                         uint32_t parm_max, uint32_t* parm_len, void* data, uint32_t data_max,
                         uint32_t* data_len) {
  if (function == 0x64 || function == 0x44) {
    EXPECT_EQ(parm_max, 265u);
    auto* p = static_cast<unsigned char*>(parm);
    unsigned count = os2_get16(p, 7);
    EXPECT_GE(data_max, count * 512u);  // the density probe offers 1024
    transfers += std::string(function == 0x64 ? "read" : "write") + " h" +
                 std::to_string(os2_get16(p, 1)) + " c" + std::to_string(os2_get16(p, 3)) +
                 " s" + std::to_string(os2_get16(p, 9)) + " n" + std::to_string(count) + "\n";
  }
  return os2_linux_calls().DosDevIOCtl(handle, category, function, parm, parm_max, parm_len,
                                       data, data_max, data_len);
}

class RecordedDisk {
 public:
  RecordedDisk() {
    transfers.clear();
    host_.os2().DosDevIOCtl = recording_ioctl;
  }
  HostDouble& host() { return host_; }

 private:
  HostDouble host_;
};

TEST(RawDisk, DeviceNamesAreLettersOrNumberedDisks) {
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"A:", 1}, {"z:", 1}, {"$1:", 1}, {"$0:", 1},  {"C:\\", 0}, {"$A:", 0},
               {"$12:", 0}, {"1:", 0}, {"A", 0},  {"", 0},    {"AB:", 0},  {"$1", 0}};
  for (const auto& c : cases) EXPECT_EQ(dsk_isdev(c.name), c.want) << c.name;
  EXPECT_EQ(dsk_isdev(nullptr), 0);
}

TEST(RawDisk, DisketteGeometryAndSectorAddressing) {
  ScratchDir dir;
  EnvVar a("TESSEL_DRIVE_A", make_image(dir, "a.img", k144));
  RecordedDisk disk;
  int fd = dsk_open("A:", 0, 0);
  ASSERT_EQ(fd, 0);
  uint64_t size;
  uint32_t per_cylinder;
  ASSERT_EQ(dsk_size(fd, &size, &per_cylinder), 0);
  EXPECT_EQ(size, k144);
  EXPECT_EQ(per_cylinder, 36u);

  std::vector<unsigned char> buffer(20 * 512);
  transfers.clear();
  ASSERT_EQ(dsk_lseek(fd, 9216, 0), 9216);  // sector 18: cylinder 0, head 1, number 1
  ASSERT_EQ(dsk_read(fd, buffer.data(), 512), 512);
  EXPECT_EQ(sector_index(buffer.data()), 18u);
  EXPECT_EQ(transfers, "read h1 c0 s1 n1\n");

  transfers.clear();
  ASSERT_EQ(dsk_lseek(fd, 10 * 512, 0), 5120);
  ASSERT_EQ(dsk_read(fd, buffer.data(), 20 * 512), 20 * 512);
  EXPECT_EQ(transfers, "read h0 c0 s11 n8\nread h1 c0 s1 n12\n");
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(sector_index(&buffer[i * 512]), 10 + i);
  EXPECT_EQ(dsk_lseek(fd, 0, 1), 30 * 512);

  // On from sector 30 (head 1, number 13) into the next cylinder.
  transfers.clear();
  ASSERT_EQ(dsk_read(fd, buffer.data(), 20 * 512), 20 * 512);
  EXPECT_EQ(transfers, "read h1 c0 s13 n6\nread h0 c1 s1 n14\n");
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(sector_index(&buffer[i * 512]), 30 + i);
  EXPECT_EQ(dsk_lseek(fd, 0, 1), 50 * 512);
  EXPECT_EQ(dsk_close(fd), 0);
}

TEST(RawDisk, EndOfDiskAndMisuse) {
  ScratchDir dir;
  std::string image = make_image(dir, "a.img", k144);
  EnvVar a("TESSEL_DRIVE_A", image);
  int fd = dsk_open("a:", 0, 1);
  ASSERT_EQ(fd, 0);
  std::vector<unsigned char> buffer(4 * 512, 0xAB);
  EXPECT_EQ(dsk_read(fd, buffer.data(), 1000), -1);
  EXPECT_EQ(dsk_read(fd, buffer.data(), 0), 0);
  for (int bad : {-1, 1, 4, 256}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(dsk_read(bad, buffer.data(), 512), -1);
    EXPECT_EQ(dsk_write(bad, buffer.data(), 512), -1);
    EXPECT_EQ(dsk_lseek(bad, 0, 0), -1);
    EXPECT_EQ(dsk_close(bad), -1);
    uint64_t size;
    uint32_t spc;
    EXPECT_EQ(dsk_size(bad, &size, &spc), -1);
  }
  ASSERT_EQ(dsk_lseek(fd, 1024, 0), 1024);
  EXPECT_EQ(dsk_lseek(fd, 100, 0), -1);      // unaligned: position unchanged
  EXPECT_EQ(dsk_lseek(fd, 0, 1), 1024);
  EXPECT_EQ(dsk_lseek(fd, 0, 7), 1024);      // unknown whence: unchanged
  EXPECT_EQ(dsk_lseek(fd, 0, 2), static_cast<int64_t>(k144));  // the end itself is allowed
  EXPECT_EQ(dsk_read(fd, buffer.data(), 512), 0);
  errno = 0;
  EXPECT_EQ(dsk_lseek(fd, 512, 2), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(dsk_lseek(fd, 0, 1), 0);         // a failed seek beyond the end rewinds
  EXPECT_EQ(dsk_lseek(fd, -512, 1), -1);     // before the start is beyond the end too

  ASSERT_EQ(dsk_lseek(fd, -1024, 2), static_cast<int64_t>(k144 - 1024));
  errno = 0;
  EXPECT_EQ(dsk_write(fd, buffer.data(), 4 * 512), 1024);  // 2 of 4 sectors fit
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(dsk_close(fd), 0);
  EXPECT_EQ(dsk_close(fd), -1);

  int raw = open(image.c_str(), O_RDONLY);
  unsigned char last[4];
  ASSERT_EQ(pread(raw, last, 4, k144 - 512), 4);
  close(raw);
  EXPECT_EQ(last[0], 0xAB);
}

TEST(RawDisk, FourDescriptorsAndTheLowestFreeIsReused) {
  ScratchDir dir;
  std::vector<std::unique_ptr<EnvVar>> drives;
  for (char letter : std::string("ABDEF"))
    drives.push_back(std::make_unique<EnvVar>(std::string("TESSEL_DRIVE_") + letter,
                                              make_image(dir, std::string(1, letter), k360)));
  EXPECT_EQ(dsk_open("A:", 0, 0), 0);
  EXPECT_EQ(dsk_open("B:", 0, 0), 1);
  EXPECT_EQ(dsk_open("D:", 0, 0), 2);
  EXPECT_EQ(dsk_open("E:", 0, 0), 3);
  EXPECT_EQ(dsk_open("F:", 0, 0), -1);
  EXPECT_EQ(dsk_close(1), 0);
  EXPECT_EQ(dsk_open("A:", 0, 0), -1);  // held deny-read-write by descriptor 0
  EXPECT_EQ(dsk_open("F:", 0, 0), 1);
  for (int fd = 0; fd < 4; ++fd) EXPECT_EQ(dsk_close(fd), 0);
}

TEST(RawDisk, DoubleDensityDisketteInAHighDensityDrive) {
  struct Case {
    const char* drive_kind;
    uint64_t media;
    uint32_t cylinders, heads, sectors;
  } cases[] = {
      {"1200K", k360, 40, 2, 9},  // 15 sectors recommended, sector 15 missing
      {"1440K", k720, 80, 2, 9},  // 18 sectors recommended: cylinders stay
      {"1440K", k144, 80, 2, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.drive_kind) + " " + std::to_string(c.media));
    ScratchDir dir;
    EnvVar a("TESSEL_DRIVE_A", make_image(dir, "a.img", c.media));
    EnvVar kind("TESSEL_DRIVE_A_KIND", c.drive_kind);
    uint32_t heads = 0, cylinders = 0, sectors = 0;
    int handle = DskOpen("A:", 0, 0, &heads, &cylinders, &sectors);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(cylinders, c.cylinders);
    EXPECT_EQ(heads, c.heads);
    EXPECT_EQ(sectors, c.sectors);
    EXPECT_EQ(DskClose(handle), 0);
    int fd = dsk_open("A:", 0, 0);
    uint64_t size;
    uint32_t spc;
    ASSERT_EQ(dsk_size(fd, &size, &spc), 0);
    EXPECT_EQ(size, c.media);
    dsk_close(fd);
  }
}

TEST(RawDisk, PhysicalDiskSectorsRoundTrip) {
  ScratchDir dir;
  const uint64_t cylinder = 255 * 63 * 512;
  std::string image = make_image(dir, "disk.img", 2 * cylinder + 1000);
  EnvVar disk("TESSEL_DISK_1", image);
  uint32_t heads = 0, cylinders = 0, sectors = 0;
  int handle = DskOpen("$1:", 0, 1, &heads, &cylinders, &sectors);
  ASSERT_GE(handle, 0);
  EXPECT_NE(handle & 0x1000, 0);
  EXPECT_EQ(heads, 255u);
  EXPECT_EQ(cylinders, 2u);
  EXPECT_EQ(sectors, 63u);
  uint32_t h2, c2, s2;
  EXPECT_EQ(DskOpen("$1:", 0, 1, &h2, &c2, &s2), -1);  // locked by the first

  std::vector<unsigned char> out(3 * 512), in(3 * 512);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 7);
  ASSERT_EQ(DskWrite(handle, 3, 1, 5, 3, out.data()), 0);
  ASSERT_EQ(DskRead(handle, 3, 1, 5, 3, in.data()), 0);
  EXPECT_EQ(in, out);
  int raw = open(image.c_str(), O_RDONLY);
  std::vector<unsigned char> on_disk(out.size());
  ASSERT_EQ(pread(raw, on_disk.data(), on_disk.size(), ((1 * 255 + 3) * 63 + 4) * 512),
            static_cast<ssize_t>(on_disk.size()));
  close(raw);
  EXPECT_EQ(on_disk, out);
  EXPECT_NE(DskRead(handle, 0, 2, 1, 1, in.data()), 0);   // beyond the last cylinder
  EXPECT_NE(DskRead(handle, 0, 0, 64, 1, in.data()), 0);  // beyond the track
  EXPECT_EQ(DskRead(handle, 0, 0, 1, 65, in.data()), 87);  // more than the track table
  EXPECT_EQ(DskClose(handle), 0);
  handle = DskOpen("$1:", 0, 1, &h2, &c2, &s2);  // the lock went with the close
  EXPECT_GE(handle, 0);
  EXPECT_EQ(DskClose(handle), 0);
  EXPECT_EQ(DskOpen("$2:", 0, 0, &h2, &c2, &s2), -1);  // not mapped
  EXPECT_EQ(DskOpen("C:x", 0, 0, &h2, &c2, &s2), -1);
}

// A write-protected diskette: its image is readable but not writable by the
// user, so sectors read and a write is refused as write-protected.
TEST(RawDisk, WriteProtectedImageReadsAndRefusesWritesAsAUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;
  std::string image = dir.path("a.img");
  {
    std::ofstream out(image, std::ios::binary);
    out << 'W' << std::string(k144 - 1, '\0');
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

TEST(RawDisk, EveryFailureOfOpenGivesItsHandleBack) {
  ScratchDir dir;
  EnvVar a("TESSEL_DRIVE_A", make_image(dir, "a.img", k144));
  EnvVar disk("TESSEL_DISK_1", make_image(dir, "disk.img", 255 * 63 * 512));
  for (const char* name : {"A:", "$1:"}) {
    for (int nth = 1;; ++nth) {
      HostDouble fault;
      fault.fail_os2({Os2Call::DosOpen, Os2Call::DosPhysicalDisk, Os2Call::DosDevIOCtl}, nth, 31);
      uint32_t heads, cylinders, sectors;
      int handle = DskOpen(name, 1, 1, &heads, &cylinders, &sectors);
      bool fired_in_open = fault.fired();
      SCOPED_TRACE(std::string(name) + " " + fault.describe());
      EXPECT_EQ(fault.open_handles(), handle >= 0 ? 1 : 0);
      // A failed release keeps the handle; the fault fires once, so the
      // second close gives it back.
      if (handle >= 0 && DskClose(handle) != 0 && !fired_in_open) DskClose(handle);
      EXPECT_EQ(fault.open_handles(), 0);
      if (!fault.fired()) break;
    }
  }
}

TEST(RawDisk, CloseUnlocksThenReleases) {
  ScratchDir dir;
  EnvVar a("TESSEL_DRIVE_A", make_image(dir, "a.img", k360));
  uint32_t heads, cylinders, sectors;
  int handle = DskOpen("A:", 0, 0, &heads, &cylinders, &sectors);
  ASSERT_GE(handle, 0);
  HostDouble host;
  EXPECT_EQ(DskClose(handle), 0);
  std::string h = std::to_string(handle);
  EXPECT_EQ(host.os2_transcript(), "DosDevIOCtl " + h + " 8 0x1\nDosClose " + h + "\n");
}

// A device that reports no geometry at all.
uint32_t s_open(const char*, uint32_t* handle, uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                void*) {
  *handle = 9;
  return 0;
}
uint32_t s_close(uint32_t) { return 0; }
uint32_t s_zero_geometry(uint32_t, uint32_t, uint32_t, void*, uint32_t, uint32_t*, void* data,
                         uint32_t data_max, uint32_t*) {
  if (data != nullptr) memset(data, 0, data_max);
  return 0;
}

TEST(RawDisk, NoGeometryMeansNothingToTransferNotACrash) {
  HostDouble host;
  host.os2().DosOpen = s_open;
  host.os2().DosClose = s_close;
  host.os2().DosDevIOCtl = s_zero_geometry;
  int fd = dsk_open("A:", 0, 0);
  ASSERT_GE(fd, 0);
  unsigned char buffer[512] = {};
  EXPECT_EQ(dsk_read(fd, buffer, 512), 0);
  errno = 0;
  EXPECT_EQ(dsk_write(fd, buffer, 512), 0);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(dsk_close(fd), 0);
}

// Sixty-five sectors are one more than a track table holds: refused before
// any device control is issued, so no sector is read or written and the
// caller's buffer keeps what it held.
TEST(RawDisk, MoreSectorsThanATrackTableHoldsAreRefusedUntouched) {
  ScratchDir dir;
  std::string diskette = make_image(dir, "a.img", k144);
  std::string disk = make_image(dir, "disk.img", kCylinder);
  EnvVar a("TESSEL_DRIVE_A", diskette);
  EnvVar one("TESSEL_DISK_1", disk);
  for (const char* name : {"A:", "$1:"}) {
    uint32_t heads, cylinders, sectors;
    int handle = DskOpen(name, 0, 0, &heads, &cylinders, &sectors);
    ASSERT_GE(handle, 0) << name;
    for (bool write : {false, true}) {
      SCOPED_TRACE(std::string(name) + (write ? " write" : " read"));
      std::vector<unsigned char> buffer(66 * 512, 0xCD);
      RecordedDisk recorded;
      HostDouble& host = recorded.host();
      int rc = write ? DskWrite(handle, 0, 0, 1, 65, buffer.data())
                     : DskRead(handle, 0, 0, 1, 65, buffer.data());
      EXPECT_EQ(rc, 87);  // ERROR_INVALID_PARAMETER
      EXPECT_EQ(transfers, "");
      EXPECT_EQ(host.count(HostCall::pread) + host.count(HostCall::pwrite), 0);
      EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xCD), 66 * 512);
    }
    EXPECT_EQ(DskClose(handle), 0);
  }
}

// The device parameters of a drive as the geometry request returns them,
// the whole BIOS parameter block written out by hand: 512-byte sectors, one
// sector per cluster, one reserved sector, two FATs, no root entries or FAT
// sectors, the sector count in 16 bits when it fits (else 0) and always in
// 32, the media byte, the geometry, the device type (7 for a 1.44 MB drive,
// 5 for a fixed disk) and the attributes (2: removable with a change line;
// 1: fixed). A 1.44 MB diskette is 80 x 2 x 18 = 2880 (0x0B40) sectors; a
// hard disk image of five cylinders 5 x 255 x 63 = 80325 (0x0139C5).
TEST(RawDisk, GeometryRequestFillsTheParameterBlock) {
  ScratchDir dir;
  struct Case {
    const char* what;
    uint64_t size;
    unsigned char bpb[36];
  } cases[] = {
      {"1.44 MB diskette",
       k144,
       {0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0x00, 0x00, 0x40, 0x0B, 0xF0, 0x00,
        0x00, 0x12, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x0B, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x00, 0x07, 0x02, 0x00}},
      {"hard disk",
       5 * kCylinder,
       {0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00,
        0x00, 0x3F, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC5, 0x39, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x05, 0x01, 0x00}},
  };
  const Os2Calls& os2l = os2_linux_calls();
  for (const auto& c : cases) {
    EnvVar a("TESSEL_DRIVE_A", make_image(dir, "a.img", c.size));
    uint32_t handle = 0, action = 0;
    ASSERT_EQ(os2l.DosOpen("A:", &handle, &action, 0, 0, 1, 0xA010, nullptr), 0u) << c.what;
    for (unsigned char command : {0, 1}) {  // the drive's recommended, the media's
      SCOPED_TRACE(std::string(c.what) + ", command " + std::to_string(command));
      unsigned char bpb[40];
      memset(bpb, 0xEE, sizeof bpb);
      uint32_t parm_len = 1, data_len = 0;
      ASSERT_EQ(os2l.DosDevIOCtl(handle, 8, 0x63, &command, 1, &parm_len, bpb, 36, &data_len),
                0u);
      EXPECT_EQ(data_len, 36u);
      EXPECT_EQ(std::vector<unsigned char>(bpb, bpb + 36),
                std::vector<unsigned char>(c.bpb, c.bpb + 36));
      EXPECT_EQ(bpb[36], 0xEE);  // nothing beyond the block
    }
    EXPECT_EQ(os2l.DosClose(handle), 0u);
  }
}

// A physical disk's image that its user may only read is write-protected
// media: it opens, its sectors read, and a write is refused.
TEST(RawDisk, PhysicalDiskTheUserMayOnlyReadIsWriteProtected) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  ScratchDir dir;
  std::string image = make_image(dir, "disk.img", kCylinder);
  {
    int raw = open(image.c_str(), O_WRONLY);
    uint32_t mark = 1;  // as make_image marks smaller images
    ASSERT_EQ(pwrite(raw, &mark, 4, 512), 4);
    close(raw);
  }
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(image.c_str(), 0444), 0);
  EnvVar one("TESSEL_DISK_1", image);
  int status = tessel_test::run_in_child_as_nobody([] {
    uint32_t heads, cylinders, sectors;
    int handle = DskOpen("$1:", 0, 0, &heads, &cylinders, &sectors);
    if (handle < 0) return 1;
    unsigned char sector[512] = {};
    if (DskRead(handle, 0, 0, 2, 1, sector) != 0 || sector_index(sector) != 1) return 2;
    if (DskWrite(handle, 0, 0, 2, 1, sector) != 19) return 3;  // ERROR_WRITE_PROTECT
    if (DskClose(handle) != 0) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
  int raw = open(image.c_str(), O_RDONLY);
  unsigned char first[4];
  ASSERT_EQ(pread(raw, first, 4, 512), 4);
  close(raw);
  EXPECT_EQ(sector_index(first), 1u);
}

// A physical disk mapped to what holds no disk is not ready, and nothing
// opened on the way stays open.
TEST(RawDisk, PhysicalDiskThatIsNoImageIsNotReady) {
  ScratchDir dir;
  struct Case {
    const char* what;
    std::string place;
  } cases[] = {{"a directory", dir.path()}, {"a character device", "/dev/null"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnvVar one("TESSEL_DISK_1", c.place);
    HostDouble host;
    unsigned char data[2] = {0xEE, 0xEE};
    char parm[3] = {'1', ':', '\0'};
    EXPECT_EQ(os2_linux_calls().DosPhysicalDisk(2, data, sizeof data, parm, sizeof parm),
              21u);  // ERROR_NOT_READY
    EXPECT_EQ(host.open_descriptors(), 0) << host.transcript();
    EXPECT_EQ(data[0], 0xEE);
  }
}

// The count of physical disks is that of the disks mapped from the first
// on; a function the call does not know is refused.
TEST(RawDisk, PhysicalDiskCountAndUnknownFunctions) {
  ScratchDir dir;
  EnvVar one("TESSEL_DISK_1", make_image(dir, "one.img", kCylinder));
  EnvVar two("TESSEL_DISK_2", make_image(dir, "two.img", kCylinder));
  EnvVar three("TESSEL_DISK_3", nullptr);
  const Os2Calls& os2l = os2_linux_calls();
  unsigned char count[2] = {0xEE, 0xEE};
  ASSERT_EQ(os2l.DosPhysicalDisk(1, count, sizeof count, nullptr, 0), 0u);
  EXPECT_EQ(os2_get16(count, 0), 2);
  EXPECT_EQ(os2l.DosPhysicalDisk(1, count, 1, nullptr, 0), 87u);  // no room for the count
  for (uint32_t function : {0u, 4u, 9u}) {
    SCOPED_TRACE(function);
    char parm[3] = {'1', ':', '\0'};
    EXPECT_EQ(os2l.DosPhysicalDisk(function, count, sizeof count, parm, sizeof parm),
              1u);  // ERROR_INVALID_FUNCTION
  }
}

// An empty image is media of no cylinders: it opens, and every transfer
// fails (the sector is not found) without a byte written or a division by
// its zero size.
TEST(RawDisk, EmptyImageHasNoCylindersAndNoSectorTransfers) {
  ScratchDir dir;
  std::string diskette = make_image(dir, "a.img", 0), disk = make_image(dir, "disk.img", 0);
  EnvVar a("TESSEL_DRIVE_A", diskette);
  EnvVar one("TESSEL_DISK_1", disk);
  for (const char* name : {"A:", "$1:"}) {
    SCOPED_TRACE(name);
    uint32_t heads = 9, cylinders = 9, sectors = 9;
    int handle = DskOpen(name, 0, 0, &heads, &cylinders, &sectors);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(cylinders, 0u);
    unsigned char sector[512] = {};
    EXPECT_EQ(DskRead(handle, 0, 0, 1, 1, sector), 27);  // ERROR_SECTOR_NOT_FOUND
    EXPECT_EQ(DskWrite(handle, 0, 0, 1, 1, sector), 27);
    EXPECT_EQ(DskClose(handle), 0);

    int fd = dsk_open(name, 0, 0);
    ASSERT_GE(fd, 0);
    uint64_t size = 1;
    uint32_t per_cylinder;
    ASSERT_EQ(dsk_size(fd, &size, &per_cylinder), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(dsk_read(fd, sector, 512), 0);
    errno = 0;
    EXPECT_EQ(dsk_write(fd, sector, 512), 0);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(dsk_close(fd), 0);
  }
  struct stat st;
  ASSERT_EQ(stat(diskette.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  ASSERT_EQ(stat(disk.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace
