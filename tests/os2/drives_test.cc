// The drive list and drive usage, against scripted drives and against
// directories and images mapped to drive letters.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "support/env_var.h"
#include "tests/os2/os2_fake.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::Os2Table;
using tessel_test::ScratchDir;

struct ScriptedDrive {
  bool ioctl_ok = true;
  unsigned char media = 1;  // non-zero: fixed
  bool attach_ok = true;
  uint16_t attach_type = 3;
  std::string driver = "HPFS";
  std::string label;        // empty: the label query fails
  uint32_t alloc[4] = {};   // sectors per unit, units, free units, bytes per sector
};
std::map<char, ScriptedDrive> drives;
std::string opened;  // letters DosOpen was asked for, in order
int open_handles = 0;

uint32_t s_open(const char* name, uint32_t* handle, uint32_t*, uint32_t size, uint32_t attr,
                uint32_t flag, uint32_t mode, void* eas) {
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(attr, 0u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(mode, 0xA010u);
  EXPECT_EQ(eas, nullptr);
  EXPECT_EQ(strlen(name), 2u);
  opened += name[0];
  if (!drives.count(name[0])) return 15;
  *handle = static_cast<uint32_t>(name[0]);
  ++open_handles;
  return 0;
}
uint32_t s_close(uint32_t) {
  --open_handles;
  return 0;
}
uint32_t s_ioctl(uint32_t handle, uint32_t category, uint32_t function, void* parm,
                 uint32_t parm_max, uint32_t* parm_len, void* data, uint32_t data_max,
                 uint32_t* data_len) {
  EXPECT_EQ(category, 8u);
  EXPECT_EQ(function, 0x20u);
  EXPECT_EQ(parm, nullptr);
  EXPECT_EQ(parm_max, 0u);
  EXPECT_EQ(*parm_len, 0u);
  EXPECT_EQ(data_max, 64u);
  EXPECT_EQ(*data_len, 0u);
  const ScriptedDrive& d = drives[static_cast<char>(handle)];
  static_cast<unsigned char*>(data)[0] = d.media;
  return d.ioctl_ok ? 0 : 31;
}
uint32_t s_attach(const char* device, uint32_t ordinal, uint32_t level, void* buffer,
                  uint32_t* length) {
  EXPECT_EQ(ordinal, 0u);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(*length, 64u);
  const ScriptedDrive& d = drives[device[0]];
  if (!d.attach_ok) return 15;
  auto* out = static_cast<char*>(buffer);
  memset(out, 0, 64);
  os2_put16(out, 0, d.attach_type);
  os2_put16(out, 2, 2);
  os2_put16(out, 4, static_cast<uint16_t>(d.driver.size()));
  memcpy(out + 8, device, 3);
  memcpy(out + 11, d.driver.c_str(), d.driver.size() + 1);
  return 0;
}
uint32_t s_fsinfo(uint32_t drive, uint32_t level, void* buffer, uint32_t length) {
  char letter = static_cast<char>(64 + drive);
  if (!drives.count(letter)) return 15;
  const ScriptedDrive& d = drives[letter];
  auto* out = static_cast<char*>(buffer);
  if (level == 2) {
    EXPECT_EQ(length, 17u);
    if (d.label.empty()) return 125;
    out[4] = static_cast<char>(d.label.size());
    memcpy(out + 5, d.label.c_str(), d.label.size() + 1);
    return 0;
  }
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(length, 18u);
  os2_put32(out, 0, 0);
  for (int i = 0; i < 3; ++i) os2_put32(out, 4 + 4 * i, d.alloc[i]);
  os2_put16(out, 16, static_cast<uint16_t>(d.alloc[3]));
  return 0;
}

class ScriptedMachine {
 public:
  explicit ScriptedMachine(std::map<char, ScriptedDrive> script) {
    drives = std::move(script);
    opened.clear();
    open_handles = 0;
    table_->DosOpen = s_open;
    table_->DosClose = s_close;
    table_->DosDevIOCtl = s_ioctl;
    table_->DosQueryFSAttach = s_attach;
    table_->DosQueryFSInfo = s_fsinfo;
  }

 private:
  Os2Table table_;
};

void free_list(drive_entry* list) {
  while (list != nullptr) {
    drive_entry* next = list->next;
    if (list->volume_label[0] != '\0') free(list->volume_label);
    free(list->drive_name);
    free(list->type_text);
    free(list);
    list = next;
  }
}

std::string describe(const drive_entry* list) {
  std::string out;
  for (; list != nullptr; list = list->next)
    out += std::to_string(list->drive_number) + " " + list->drive_name + " [" +
           list->volume_label + "] " + list->type_text + "\n";
  return out;
}

TEST(DriveList, FloppyMaskAdmitsTheDisketteDrives) {
  struct Case {
    int mask;
    const char* probed_first;
  } cases[] = {{0, "C"}, {1, "AC"}, {2, "BC"}, {3, "ABC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    ScriptedMachine machine({});
    EXPECT_EQ(read_filesystem_list(0, c.mask), nullptr);  // every probe fails
    EXPECT_EQ(opened.substr(0, strlen(c.probed_first)), c.probed_first);
    EXPECT_EQ(opened.size(), 24u + strlen(c.probed_first) - 1);
    EXPECT_EQ(opened.back(), 'Z');
  }
}

TEST(DriveList, DescribesEachDriveThatAnswersInLetterOrder) {
  ScriptedDrive hpfs;
  hpfs.label = "SYSTEM";
  ScriptedDrive diskette;
  diskette.media = 0;
  diskette.attach_ok = false;
  ScriptedDrive network;
  network.attach_type = 4;
  network.driver = "LAN";
  ScriptedDrive other;
  other.attach_type = 7;
  other.driver = "CDFS";
  other.media = 0;
  ScriptedDrive broken;  // answers the open, not the media query: left out
  broken.ioctl_ok = false;
  ScriptedMachine machine(
      {{'A', diskette}, {'C', hpfs}, {'E', other}, {'F', broken}, {'X', network}});
  drive_entry* list = read_filesystem_list(0, 3);
  EXPECT_EQ(describe(list),
            "1 A: [] removable\n"
            "3 C: [SYSTEM] HPFS, local, fixed\n"
            "5 E: [] CDFS, removable\n"
            "24 X: [] LAN, remote, fixed\n");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->volume_label, list->next->next->volume_label);  // one shared empty label
  EXPECT_EQ(open_handles, 0);  // every drive closed, the failing one too
  free_list(list);
}

TEST(DriveUsage, CountsBlocksOfFiveHundredTwelveBytes) {
  ScriptedDrive c;
  c.alloc[0] = 4, c.alloc[1] = 1000, c.alloc[2] = 250, c.alloc[3] = 512;
  ScriptedDrive big;  // 2 TiB in 4 KiB units: more blocks than 32 bits hold
  big.alloc[0] = 8, big.alloc[1] = 0x20000000, big.alloc[2] = 0x100000, big.alloc[3] = 512;
  ScriptedMachine machine({{'C', c}, {'D', big}});
  volume_usage u = {9, 9, 9, 9, 9};
  ASSERT_EQ(get_fs_usage("C:", "ignored", &u), 0);
  EXPECT_EQ(u.total_blocks, 4000u);
  EXPECT_EQ(u.free_blocks, 1000u);
  EXPECT_EQ(u.available_blocks, 1000u);
  EXPECT_EQ(u.total_nodes, 0u);
  EXPECT_EQ(u.free_nodes, 0u);
  ASSERT_EQ(get_fs_usage("D:\\any\\path", nullptr, &u), 0);
  EXPECT_EQ(u.total_blocks, 0xFFFFFFFFu);
  EXPECT_EQ(u.free_blocks, 8u * 0x100000u);
}

TEST(DriveUsage, FailureLeavesTheRecordUntouched) {
  ScriptedDrive c;
  c.alloc[0] = 1, c.alloc[1] = 1, c.alloc[2] = 1, c.alloc[3] = 512;
  ScriptedMachine machine({{'C', c}});
  for (const char* path : {"c:", "E:", ""}) {
    SCOPED_TRACE(path);
    volume_usage u = {7, 7, 7, 7, 7};
    EXPECT_EQ(get_fs_usage(path, "", &u), -1);
    EXPECT_EQ(u.total_blocks + u.free_blocks + u.available_blocks + u.total_nodes + u.free_nodes,
              35u);
  }
}

// Drive letters mapped to a scratch directory and to images on this host.
TEST(DriveList, MapsDirectoriesAndImagesToDriveLetters) {
  ScratchDir dir;
  { std::ofstream(dir.path("floppy.img"), std::ios::binary) << std::string(1474560, '\0'); }
  EnvVar a("TESSEL_DRIVE_A", dir.path("floppy.img"));
  EnvVar b("TESSEL_DRIVE_B", dir.path("absent.img"));  // a drive without media
  EnvVar c("TESSEL_DRIVE_C", dir.path());
  EnvVar d("TESSEL_DRIVE_D", "");                       // no drive D
  drive_entry* list = read_filesystem_list(0, 3);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(describe(list).substr(0, 20), "1 A: [] removable\n3 ");
  ASSERT_NE(list->next, nullptr);
  const drive_entry* cdrive = list->next;
  EXPECT_STREQ(cdrive->drive_name, "C:");
  EXPECT_TRUE(std::regex_match(cdrive->type_text,
                               std::regex("[A-Z0-9._]+, (local|remote), (fixed|removable)")))
      << cdrive->type_text;
  free_list(list);

  struct statvfs vfs;
  ASSERT_EQ(statvfs(dir.path().c_str(), &vfs), 0);
  volume_usage u;
  ASSERT_EQ(get_fs_usage("C:", nullptr, &u), 0);
  EXPECT_EQ(u.total_blocks, uint64_t{vfs.f_blocks} * vfs.f_frsize / 512);
  EXPECT_EQ(get_fs_usage("A:", nullptr, &u), -1);  // no file system served on an image
  EXPECT_EQ(get_fs_usage("B:", nullptr, &u), -1);
  EXPECT_EQ(get_fs_usage("D:", nullptr, &u), -1);
}

}  // namespace
