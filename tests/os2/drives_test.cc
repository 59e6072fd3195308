// The drive list and drive usage, against scripted drives and against
// directories and images mapped to drive letters.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_exit.h"
#include "tests/support/env_var.h"
#include "tests/support/host_double.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::HostDouble;
using tessel_test::run_program;
using tessel_test::RunOptions;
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
    host_.os2().DosOpen = s_open;
    host_.os2().DosClose = s_close;
    host_.os2().DosDevIOCtl = s_ioctl;
    host_.os2().DosQueryFSAttach = s_attach;
    host_.os2().DosQueryFSInfo = s_fsinfo;
  }

 private:
  HostDouble host_;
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

// One listing learns each drive's place once and reads the mount table
// once, however many mounted drives it lists; the next listing learns them
// afresh.
TEST(DriveList, ReadsTheMountTableOncePerList) {
  ScratchDir dir;
  ASSERT_EQ(mkdir(dir.path("d").c_str(), 0755), 0);
  EnvVar c("TESSEL_DRIVE_C", dir.path());
  EnvVar d("TESSEL_DRIVE_D", dir.path("d"));
  HostDouble host;
  auto count = [&](const std::string& line) {
    std::string text = "\n" + host.transcript();
    size_t n = 0;
    for (size_t at = 0; (at = text.find("\n" + line + "\n", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  for (int listing = 1; listing <= 2; ++listing) {
    SCOPED_TRACE(listing);
    host.clear_transcript();
    drive_entry* list = read_filesystem_list(0, 0);
    EXPECT_EQ(describe(list).substr(0, 2), "3 ");
    free_list(list);
    EXPECT_EQ(count("open /proc/self/mountinfo"), 1u) << host.transcript();
    EXPECT_EQ(count("stat " + dir.path()), 1u);
    EXPECT_EQ(count("stat " + dir.path("d")), 1u);
  }
}

// A system tool by absolute path, so that neither the runner's PATH nor the
// environment given to the tool decides which one runs; empty when missing.
std::string system_tool(const char* name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
    std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// The label of the only drive of the list (D:, mapped to PLACE); "(none)"
// or "(several)" when the list is not that one drive.
std::string label_of_drive_d(const std::string& place) {
  EnvVar c("TESSEL_DRIVE_C", "");
  EnvVar d("TESSEL_DRIVE_D", place);
  drive_entry* list = read_filesystem_list(0, 0);
  if (list == nullptr) return "(none)";
  std::string label = list->next == nullptr ? list->volume_label : "(several)";
  free_list(list);
  return label;
}

// A FAT image made by mkfs.fat, edited where its boot sector places things.
class FatImage {
 public:
  explicit FatImage(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  uint32_t get(uint64_t offset, int bytes) const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    unsigned char b[4] = {};
    in.read(reinterpret_cast<char*>(b), bytes);
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  void put(uint64_t offset, const std::string& bytes) const {
    std::fstream out(path_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void put32(uint64_t offset, uint32_t v) const {
    put(offset, std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                            static_cast<char>(v >> 16), static_cast<char>(v >> 24)});
  }
  // Where the directory entry holding LABEL (padded to 11) with the volume
  // attribute sits, found by looking rather than by the layout (in the first
  // MiB, which holds the root directory of every image made here).
  uint64_t entry_of(std::string label) const {
    label.resize(11, ' ');
    std::ifstream in(path_, std::ios::binary);
    std::string all(1 << 20, '\0');
    in.read(all.data(), static_cast<std::streamsize>(all.size()));
    all.resize(static_cast<size_t>(in.gcount()));
    for (size_t at = 512; at + 32 <= all.size(); at += 32)
      if (all.compare(at, 11, label) == 0 && all[at + 11] == 0x08) return at;
    ADD_FAILURE() << "no label entry " << label;
    return 0;
  }
  // FAT32 layout from the boot sector's fields.
  uint64_t sector_bytes() const { return get(0x0B, 2); }
  uint64_t fat(int copy) const {
    return (get(0x0E, 2) + uint64_t(copy) * get(0x24, 4)) * sector_bytes();
  }
  uint64_t cluster(uint32_t n) const {
    return fat(get(0x10, 1)) + (n - 2) * get(0x0D, 1) * sector_bytes();
  }

 private:
  std::string path_;
};

std::string spaces(std::string text) {
  text.resize(11, ' ');
  return text;
}

// Labels of drives mapped to FAT images. Expected values are fatlabel's
// reading of the same image (dosfstools, a separate implementation), except
// where noted: fatlabel reads the root directory's entry only.
TEST(DriveList, ReportsTheLabelStoredInAFatImage) {
  std::string mkfs = system_tool("mkfs.fat"), fatlabel = system_tool("fatlabel");
  if (mkfs.empty() || fatlabel.empty())
    GTEST_SKIP() << "mkfs.fat and fatlabel (dosfstools) are needed to make and read FAT images";
  RunOptions plain;
  plain.env = {"LC_ALL=C"};
  struct Case {
    const char* what;
    std::vector<std::string> format;  // mkfs.fat options; the size in KiB last
    std::function<void(const FatImage&)> edit;
    const char* by_hand;  // expected, where fatlabel cannot say; null: ask fatlabel
  } cases[] = {
      {"FAT12 diskette", {"-F", "12", "-n", "FLOPPY12", "1440"}, nullptr, nullptr},
      {"FAT16", {"-F", "16", "-n", "DISK16", "16384"}, nullptr, nullptr},
      {"FAT32", {"-F", "32", "-s", "1", "-n", "BIG32", "40960"}, nullptr, nullptr},
      {"formatted without a label: NO NAME", {"-F", "12", "1440"}, nullptr, nullptr},
      {"FAT16 relabelled, the boot sector's copy stale",
       {"-F", "16", "-n", "FIRST", "16384"},
       [&](const FatImage& img) {
         ASSERT_EQ(run_program({fatlabel, img.path(), "RELABELLED"}, plain).status, 0);
         img.put(0x2B, spaces("STALE"));
       },
       nullptr},
      {"FAT32 relabelled, the boot sector's copy stale",
       {"-F", "32", "-s", "1", "-n", "FIRST", "40960"},
       [&](const FatImage& img) {
         ASSERT_EQ(run_program({fatlabel, img.path(), "LATER"}, plain).status, 0);
         // In the boot sector and in its backup, which fatlabel compares.
         img.put(0x47, spaces("STALE"));
         img.put(img.get(0x32, 2) * img.sector_bytes() + 0x47, spaces("STALE"));
       },
       nullptr},
      // The root's first cluster holds a long name's piece (volume bit set),
      // a deleted label and deleted files; the label is in the second cluster.
      {"FAT32 label in the root's second cluster",
       {"-F", "32", "-s", "1", "-n", "BIG32", "40960"},
       [](const FatImage& img) {
         ASSERT_EQ(img.get(0x2C, 4), 2u);          // the root starts at cluster 2
         ASSERT_EQ(img.get(img.fat(0) + 12, 4), 0u);  // cluster 3 is free
         std::string first(std::string("A") + std::string(10, '\0') + '\x0F' +
                           std::string(20, '\0'));
         ASSERT_EQ(first.size(), 32u);
         first += "\xE5" "LDLABEL   \x08" + std::string(20, '\0');
         while (first.size() < img.sector_bytes())
           first += "\xE5" "LDFILE TXT\x20" + std::string(20, '\0');
         img.put(img.cluster(2), first);
         img.put(img.cluster(3), spaces("CHAINED") + '\x08' + std::string(20, '\0'));
         for (int copy = 0; copy < 2; ++copy) {
           img.put32(img.fat(copy) + 8, 3);
           img.put32(img.fat(copy) + 12, 0x0FFFFFFF);
         }
       },
       nullptr},
      // The label entry deleted: the boot sector's copy, as written by
      // mkfs.fat -n (fatlabel reports no label here).
      {"FAT16 without a label entry", {"-F", "16", "-n", "BOOTCOPY", "16384"},
       [](const FatImage& img) { img.put(img.entry_of("BOOTCOPY"), "\xE5"); }, "BOOTCOPY"},
      {"FAT32 without a label entry", {"-F", "32", "-s", "1", "-n", "BOOTCOPY32", "40960"},
       [](const FatImage& img) { img.put(img.entry_of("BOOTCOPY32"), "\xE5"); }, "BOOTCOPY32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    FatImage img(dir.path("fat.img"));
    std::vector<std::string> argv = {mkfs};
    argv.insert(argv.end(), c.format.begin(), c.format.end() - 1);
    argv.insert(argv.end(), {"-C", img.path(), c.format.back()});
    auto made = run_program(argv, plain);
    ASSERT_EQ(made.status, 0) << made.err;
    if (c.edit) c.edit(img);
    std::string expected = c.by_hand != nullptr ? c.by_hand : "";
    if (c.by_hand == nullptr) {
      auto read = run_program({fatlabel, img.path()}, plain);
      ASSERT_EQ(read.status, 0) << read.err;
      ASSERT_LE(std::count(read.out.begin(), read.out.end(), '\n'), 1) << read.out;  // no warnings
      expected = read.out.substr(0, read.out.find('\n'));
    }
    EXPECT_EQ(label_of_drive_d(img.path()), expected);
  }
}

// The kernel's label request for a drive mapped to a directory, scripted:
// asked of the directory itself; its answer cut to the 11 characters a label
// holds; no answer, or an empty one, leaves it to the label links.
struct ScriptedLabel {
  int err;  // non-zero: the request fails so
  std::string label;
};
ScriptedLabel label_script;
ino_t label_dir_inode;
int label_requests;

int s_label_ioctl(int fd, unsigned long request, void* argument) {
  EXPECT_EQ(request, static_cast<unsigned long>(FS_IOC_GETFSLABEL));
  struct stat st;
  EXPECT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_ino, label_dir_inode);
  ++label_requests;
  if (label_script.err != 0) {
    errno = label_script.err;
    return -1;
  }
  memset(argument, 'x', FSLABEL_MAX);
  memcpy(argument, label_script.label.c_str(), label_script.label.size() + 1);
  return 0;
}

TEST(DriveList, AsksTheKernelForADirectorysLabel) {
  ScratchDir dir;
  struct stat st;
  ASSERT_EQ(stat(dir.path().c_str(), &st), 0);
  label_dir_inode = st.st_ino;
  HostDouble host;
  host.inner().ioctl = s_label_ioctl;
  // Without label links (a container, most mounts) the fallback finds nothing.
  bool no_links = access("/dev/disk/by-label", F_OK) != 0;
  struct Case {
    ScriptedLabel script;
    const char* expected;  // null: whatever the label links say
  } cases[] = {
      {{0, "SCRATCH"}, "SCRATCH"},
      {{0, "A LABEL TOO LONG"}, "A LABEL TOO"},
      {{0, ""}, no_links ? "" : nullptr},
      {{ENOTTY, ""}, no_links ? "" : nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script.label + " " + std::to_string(c.script.err));
    label_script = c.script;
    label_requests = 0;
    std::string label = label_of_drive_d(dir.path());
    EXPECT_EQ(label_requests, 1);
    if (c.expected != nullptr) {
      EXPECT_EQ(label, c.expected);
    }
  }
}

// Runs WORK in a child process with a mount namespace of its own, whose
// mounts go with it, and returns what WORK returned; a text beginning
// "skip:" says why it could not run.
std::string in_private_mounts(const std::function<std::string()>& work) {
  int report[2];
  if (pipe(report) != 0) return "skip:no pipe";
  pid_t child = fork();
  if (child < 0) return "skip:no child process";
  if (child == 0) {
    close(report[0]);
    std::string text;
    if (unshare(CLONE_NEWNS) != 0)
      text = std::string("skip:no mount namespace: ") + strerror(errno);
    else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      text = std::string("skip:mounts cannot be made private: ") + strerror(errno);
    else
      text = work();
    ssize_t n = write(report[1], text.data(), text.size());
    tessel_test::exit_child(n == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  close(report[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  close(report[0]);
  int status;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return out;
}

// A real file system with a label: an ext4 image made with mkfs.ext4 -L,
// loop-mounted in a mount namespace of a child process.
TEST(DriveList, ReportsTheLabelOfALoopMountedFileSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to mount a file system";
  std::string mkfs = system_tool("mkfs.ext4");
  if (mkfs.empty()) GTEST_SKIP() << "mkfs.ext4 (e2fsprogs) is not installed";
  ScratchDir dir;
  std::string image = dir.path("ext4.img"), point = dir.path("mnt");
  { std::ofstream(image, std::ios::binary); }
  std::filesystem::resize_file(image, 8 << 20);
  ASSERT_EQ(mkdir(point.c_str(), 0755), 0);
  RunOptions plain;
  plain.env = {"LC_ALL=C"};
  auto made = run_program({mkfs, "-q", "-F", "-L", "EXTLABEL", image}, plain);
  ASSERT_EQ(made.status, 0) << made.err;

  std::string out = in_private_mounts([&]() -> std::string {
    auto why = [](const char* step) {
      return std::string("skip:") + step + ": " + strerror(errno);
    };
    int control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return why("no loop devices");
    int n = ioctl(control, LOOP_CTL_GET_FREE);
    if (n < 0) return why("no free loop device");
    std::string device = "/dev/loop" + std::to_string(n);
    int loop = open(device.c_str(), O_RDONLY | O_CLOEXEC);
    int backing = open(image.c_str(), O_RDONLY | O_CLOEXEC);
    if (loop < 0 || backing < 0) return why("loop device cannot be opened");
    loop_config config = {};
    config.fd = static_cast<uint32_t>(backing);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR | LO_FLAGS_READ_ONLY;
    if (ioctl(loop, LOOP_CONFIGURE, &config) != 0) return why("loop device cannot be set up");
    bool mounted = mount(device.c_str(), point.c_str(), "ext4", MS_RDONLY, nullptr) == 0;
    int mount_errno = errno;
    close(loop);  // the mount holds the device; leaving the namespace frees it
    close(backing);
    errno = mount_errno;
    if (!mounted) return why("ext4 cannot be mounted");
    return "label:" + label_of_drive_d(point);
  });
  if (out.rfind("skip:", 0) == 0) GTEST_SKIP() << out.substr(5);
  EXPECT_EQ(out, "label:EXTLABEL");
}

// A drive mapped to a directory names the file system the directory is on
// now. Each row makes its mounts in order (points relative to a scratch
// directory, made where missing) in a mount namespace of its own, then maps
// D: to a directory there. Expected: the file system of the last mount
// over the directory or one of its parents, which is what it is on.
TEST(DriveRequests, AttachNamesTheMountTheDirectoryIsOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to mount file systems";
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> mounts;  // type, point
    const char* drive;
    const char* driver;
  } cases[] = {
      {"a mount on the directory", {{"tmpfs", "a"}}, "a", "TMPFS"},
      {"a directory inside a mount", {{"ramfs", "a"}}, "a/b", "RAMFS"},
      {"two mounts at one point", {{"tmpfs", "a"}, {"ramfs", "a"}}, "a", "RAMFS"},
      {"a mount hidden by a later one over its parent",
       {{"tmpfs", "a/b"}, {"ramfs", "a"}}, "a/b", "RAMFS"},
      {"inside a mount hidden so", {{"ramfs", "a/b"}, {"tmpfs", "a"}}, "a/b/c", "TMPFS"},
      {"a mount on the hidden place made anew",
       {{"tmpfs", "a/b"}, {"ramfs", "a"}, {"tmpfs", "a/b"}}, "a/b", "TMPFS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::string out = in_private_mounts([&]() -> std::string {
      std::error_code ec;
      for (const auto& [type, point] : c.mounts) {
        std::filesystem::create_directories(dir.path(point), ec);
        if (mount(type, dir.path(point).c_str(), type, 0, nullptr) != 0)
          return std::string("skip:") + type + " cannot be mounted: " + strerror(errno);
      }
      std::filesystem::create_directories(dir.path(c.drive), ec);
      EnvVar only_c("TESSEL_DRIVE_C", "");
      EnvVar d("TESSEL_DRIVE_D", dir.path(c.drive));
      drive_entry* list = read_filesystem_list(0, 0);
      std::string type = list != nullptr ? list->type_text : "(none)";
      free_list(list);
      return type.substr(0, type.find(','));
    });
    if (out.rfind("skip:", 0) == 0) GTEST_SKIP() << out.substr(5);
    EXPECT_EQ(out, c.driver);
  }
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
    tessel_test::exit_child(read(gate[0], &c, 1) < 0 ? 1 : 0);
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

// The removable-media request has one byte to answer in: no room for it is
// an invalid parameter, and nothing is written.
TEST(DriveRequests, RemovableMediaWithNoRoomForItsByte) {
  ScratchDir dir;
  { std::ofstream(dir.path("a.img"), std::ios::binary) << std::string(1474560, '\0'); }
  EnvVar a("TESSEL_DRIVE_A", dir.path("a.img"));
  const Os2Calls& os2l = os2_linux_calls();
  uint32_t handle = 0, action = 0;
  ASSERT_EQ(os2l.DosOpen("A:", &handle, &action, 0, 0, 1, 0xA010, nullptr), 0u);
  unsigned char byte = 0xEE;
  struct Case {
    unsigned char* data;
    uint32_t data_max;
  } cases[] = {{&byte, 0}, {nullptr, 1}, {nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_max);
    uint32_t parm_len = 0, data_len = 7;
    EXPECT_EQ(os2l.DosDevIOCtl(handle, 8, 0x20, nullptr, 0, &parm_len, c.data, c.data_max,
                               &data_len),
              87u);  // ERROR_INVALID_PARAMETER
    EXPECT_EQ(data_len, 7u);
  }
  EXPECT_EQ(byte, 0xEE);
  EXPECT_EQ(os2l.DosClose(handle), 0u);
}

// The attach record: type, the drive's name with its NUL (cbName counts
// "D:" only), then the driver's name with its NUL.
TEST(DriveRequests, AttachRecordEndsTheDriveNameInANul) {
  ScratchDir dir;
  EnvVar d("TESSEL_DRIVE_D", dir.path());
  unsigned char buffer[300];
  memset(buffer, 0xEE, sizeof buffer);
  uint32_t length = sizeof buffer;
  ASSERT_EQ(os2_linux_calls().DosQueryFSAttach("D:", 0, 1, buffer, &length), 0u);
  EXPECT_EQ(os2_get16(buffer, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 8), 3), std::string("D:\0", 3));
  uint16_t driver_len = os2_get16(buffer, 4);
  ASSERT_GT(driver_len, 0);
  EXPECT_EQ(buffer[11 + driver_len], 0);
  EXPECT_EQ(strlen(reinterpret_cast<char*>(buffer + 11)), driver_len);
  EXPECT_EQ(length, 8u + 3 + driver_len + 1);
}

// The mount table scripted through the host double: the open of
// /proc/self/mountinfo reads a file of the test's instead.
std::string scripted_mountinfo;
int s_open_mountinfo(const char* path, int flags, mode_t mode) {
  if (strcmp(path, "/proc/self/mountinfo") == 0) path = scripted_mountinfo.c_str();
  return host_linux_calls().open(path, flags, mode);
}

// A path as the mount table spells it: space, tab, newline and backslash as
// three octal digits after a backslash.
std::string mountinfo_escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char octal[5];
      snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
      out += octal;
    } else {
      out += c;
    }
  }
  return out;
}

// A drive mapped to a directory reports the driver of the mount holding it
// and whether that file system is local or remote. Where no entry is of the
// directory's device (none is here: the table gives other devices), the
// longest mount point that is the directory or one of its parents decides.
TEST(DriveRequests, AttachNamesTheFileSystemHoldingTheDirectory) {
  ScratchDir scratch;
  char real[PATH_MAX];
  ASSERT_NE(realpath(scratch.path().c_str(), real), nullptr);
  const std::string root = real;
  struct stat st;
  ASSERT_EQ(stat(real, &st), 0);
  auto other_device = [&](int n) {
    return std::to_string(major(st.st_dev) + 1) + ":" + std::to_string(n);
  };
  for (const char* sub : {"plain", "with", "with space", "with space/inner", "remote", "none",
                          "hidden", "hidden/inner"})
    ASSERT_EQ(mkdir((root + "/" + sub).c_str(), 0755), 0) << sub;
  scripted_mountinfo = root + "/mountinfo";
  {
    std::ofstream table(scripted_mountinfo);
    table << "21 1 " << other_device(1) << " / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
          << "30 21 " << other_device(40) << " / " << mountinfo_escaped(root + "/plain")
          << " rw - xfs /dev/sdb1 rw\n"
          << "31 21 " << other_device(41) << " / " << mountinfo_escaped(root + "/with space")
          << " rw,nosuid shared:7 master:2 - vfat /dev/sdc1 rw\n"
          << "32 21 " << other_device(42) << " / " << mountinfo_escaped(root + "/with")
          << " rw - btrfs /dev/sdd1 rw\n"
          << "33 21 " << other_device(43) << " / " << mountinfo_escaped(root + "/remote")
          << " rw - nfs4 server:/export rw\n"
          // A mount at hidden/inner, then one over hidden of the directory's
          // own device, which hides the first.
          << "34 21 " << other_device(44) << " / " << mountinfo_escaped(root + "/hidden/inner")
          << " rw - tmpfs tmpfs rw\n"
          << "35 21 " << major(st.st_dev) << ":" << minor(st.st_dev) << " / "
          << mountinfo_escaped(root + "/hidden") << " rw - ramfs ramfs rw\n";
  }
  HostDouble host;
  host.inner().open = s_open_mountinfo;
  struct Case {
    const char* sub;
    const char* driver;
    uint16_t type;  // 3 local, 4 remote
  } cases[] = {
      {"plain", "XFS", 3},
      {"with space", "VFAT", 3},
      {"with space/inner", "VFAT", 3},
      {"with", "BTRFS", 3},  // a leading part of "with space", not its parent
      {"remote", "NFS4", 4},
      {"none", "EXT4", 3},   // only / holds it
      {"hidden/inner", "RAMFS", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sub);
    EnvVar d("TESSEL_DRIVE_D", root + "/" + c.sub);
    unsigned char buffer[64] = {};
    uint32_t length = sizeof buffer;
    ASSERT_EQ(os2_linux_calls().DosQueryFSAttach("D:", 0, 1, buffer, &length), 0u);
    EXPECT_EQ(os2_get16(buffer, 0), c.type);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer + 11), c.driver);
  }
}

}  // namespace
