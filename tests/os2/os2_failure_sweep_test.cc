// The failure sweep (tests/support/failure_sweep.h) over the old
// platform's routines: raw disks (also as stream descriptors), attribute
// words, extended attributes, drives and case mapping.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/os2/os2_internal.h"
#include "tessel.h"
#include "tests/support/env_var.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/files.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::HostCall;
using tessel_test::HostFailureSweep;
using tessel_test::Run;
using tessel_test::Sweep;
using tessel_test::kUntouched;
using tessel_test::sweep_row_name;
using tessel_test::write_file;

std::vector<std::string> attributes_of(const std::string& path) {
  char list[1024];
  ssize_t n = listxattr(path.c_str(), list, sizeof list);
  std::vector<std::string> names;
  for (ssize_t at = 0; at < n; at += strlen(list + at) + 1) names.push_back(list + at);
  return names;
}

constexpr const char* kNoUserXattrs = "the temporary directory's file system has no user xattrs";

// Files "from", with the attribute user.colour, and "to", without; false
// where the file system keeps no user attributes.
bool colour_to_copy(Run& run) {
  if (!tessel_test::user_xattrs_work(run.path())) return false;
  write_file(run.path("from"));
  write_file(run.path("to"));
  EXPECT_EQ(setxattr(run.path("from").c_str(), "user.colour", "blue", 4, 0), 0);
  return true;
}

// The entries of a drive list, freed through the host table (the shared
// empty label is not the caller's).
struct DriveSeen {
  std::string name, type, label;
  bool operator==(const DriveSeen&) const = default;
};
std::vector<DriveSeen> take_drive_list(Run& run, drive_entry* list) {
  std::vector<DriveSeen> seen;
  while (list != nullptr) {
    drive_entry* next = list->next;
    seen.push_back({list->drive_name, list->type_text, list->volume_label});
    if (list->volume_label[0] != '\0') run.free(list->volume_label);
    run.free(list->drive_name);
    run.free(list->type_text);
    run.free(list);
    list = next;
  }
  return seen;
}

// A disk image of SIZE bytes whose every sector starts with its index.
std::string disk_image(Run& run, uint64_t size) {
  std::string path = run.path("disk.img");
  int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  for (uint32_t s = 0; s < 64; ++s) EXPECT_EQ(pwrite(fd, &s, 4, off_t{s} * 512), 4);
  close(fd);
  return path;
}
std::string sectors_of(const std::string& image, off_t at, size_t count) {
  std::string bytes(count * 512, '\0');
  int fd = open(image.c_str(), O_RDONLY);
  EXPECT_EQ(pread(fd, bytes.data(), bytes.size(), at * 512), static_cast<ssize_t>(bytes.size()));
  close(fd);
  return bytes;
}

// How many sectors of NOW are OUT's, all before the rest that are still as
// BEFORE; SIZE_MAX where NOW is not of that shape.
size_t written_sectors(const std::string& now, const std::string& out, const std::string& before) {
  size_t n = 0;
  while (n * 512 < now.size() && now.compare(n * 512, 512, out, n * 512, 512) == 0) ++n;
  return now.compare(n * 512, std::string::npos, before, n * 512) == 0 ? n : SIZE_MAX;
}

constexpr uint64_t kDiskette = 1474560;          // 80 cylinders, 2 heads, 18 sectors
constexpr uint64_t kHardCylinder = 255 * 63 * 512;  // of a hard disk image

// A physical disk of two cylinders held open (and locked) while DRIVE runs;
// the handle is closed afterwards, outside the sweep.
void with_physical_disk(Run& run,
                        const std::function<void(int handle, const std::string&)>& drive) {
  std::string image = disk_image(run, 2 * kHardCylinder);
  EnvVar disk("TESSEL_DISK_1", image);
  uint32_t heads, cylinders, sectors;
  int handle = DskOpen("$1:", 0, 1, &heads, &cylinders, &sectors);
  ASSERT_GE(handle, 0);
  drive(handle, image);
  EXPECT_EQ(DskClose(handle), 0);
}

// A diskette image as drive A:, open as descriptor 0 while DRIVE runs.
void with_diskette(Run& run, const std::function<void(int fd, const std::string&)>& drive) {
  std::string image = disk_image(run, kDiskette);
  EnvVar a("TESSEL_DRIVE_A", image);
  int fd = dsk_open("A:", 0, 0);
  ASSERT_EQ(fd, 0);
  drive(fd, image);
  EXPECT_EQ(dsk_close(fd), 0);
}

// --- The table -------------------------------------------------------------

const Sweep kSweeps[] = {
    // On a raw disk (descriptors from 256): a failed transfer is a failure,
    // not the end of the disk; a short one is taken up again.
    {"full_write_raw_disk",
     [](Run& run) {
       with_diskette(run, [&](int fd, const std::string& image) {
         const std::string out(2 * 512, 'w');
         int n = run.call([&] { return full_write(256 + fd, out.data(), 1024); });
         if (n == 1024) {
           EXPECT_EQ(sectors_of(image, 0, 2), out);
         } else {
           EXPECT_FALSE(run.clean());
           EXPECT_EQ(n, -1);
           EXPECT_EQ(errno, ENOSPC);  // a write that makes no progress
         }
       });
     }},
    {"safe_read_raw_disk",
     [](Run& run) {
       with_diskette(run, [&](int fd, const std::string&) {
         std::string in(2 * 512, 'x');
         int n = run.call([&] { return safe_read(256 + fd, in.data(), 1024); });
         if (run.clean()) {
           EXPECT_EQ(n, 1024);
         } else {
           EXPECT_NE(n, 0) << "a failed transfer passed for the end of the disk";
           if (n < 0) {
             EXPECT_EQ(errno, EIO);
           }
         }
         for (int i = 0; i < n / 512; ++i) EXPECT_EQ(in[i * 512], i);
       });
     }},

    // Extended attributes: every failure is silent and changes nothing.
    {"GetEAs",
     [](Run& run) {
       if (!tessel_test::user_xattrs_work(run.path())) GTEST_SKIP() << kNoUserXattrs;
       write_file(run.path("f"));
       ASSERT_EQ(setxattr(run.path("f").c_str(), "user.colour", "blue", 4, 0), 0);
       void* block = kUntouched;
       uint32_t length = 99;
       run.call([&] { GetEAs(run.path("f").c_str(), &block, &length); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       if (run.clean()) {
         EXPECT_GT(length, 0u);
         EXPECT_NE(block, kUntouched);
         run.free(block);
       } else {
         EXPECT_EQ(length, 0u);
         EXPECT_EQ(block, kUntouched);
       }
     }},
    {"CopyEAs",
     [](Run& run) {
       if (!colour_to_copy(run)) GTEST_SKIP() << kNoUserXattrs;
       run.call([&] { CopyEAs(run.path("from").c_str(), run.path("to").c_str()); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       EXPECT_EQ(attributes_of(run.path("to")),
                 run.clean() ? std::vector<std::string>{"user.colour"}
                             : std::vector<std::string>{});
     }},

    // Attribute words and extended attributes of the old platform.
    {"getfmode",
     [](Run& run) {
       write_file(run.path("f"));
       ASSERT_EQ(chmod(run.path("f").c_str(), 0444), 0);
       uint32_t mode = run.call([&] { return getfmode(run.path("f").c_str()); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       if (run.clean()) {
         EXPECT_EQ(mode & 0x11, 0x01u);  // read-only, not a directory
       } else {
         EXPECT_EQ(mode, 0xFFFFFFFFu);
       }
     }},
    {"setfmode",
     [](Run& run) {
       write_file(run.path("f"));
       int status = run.call([&] { return setfmode(run.path("f").c_str(), 0x01); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       if (run.clean()) {
         EXPECT_EQ(status, 0);
         EXPECT_EQ(tessel_test::mode_of(run.path("f")) & 0222, 0u);
       } else {
         EXPECT_EQ(status, -1);
       }
     }},
    {"SetEAs",
     [](Run& run) {
       if (!colour_to_copy(run)) GTEST_SKIP() << kNoUserXattrs;
       void* block = nullptr;
       uint32_t length = 0;
       GetEAs(run.path("from").c_str(), &block, &length);
       ASSERT_GT(length, 0u);
       run.call([&] { SetEAs(run.path("to").c_str(), block); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       run.free(block);
       // Either written or not at all.
       std::vector<std::string> after = attributes_of(run.path("to"));
       if (run.clean()) {
         EXPECT_EQ(after, std::vector<std::string>{"user.colour"});
       } else if (run.failing(HostCall::setxattr)) {
         EXPECT_EQ(after, std::vector<std::string>{});
       } else {
         EXPECT_TRUE(after.empty() || after == std::vector<std::string>{"user.colour"});
       }
     }},

    // Drives: a drive that does not answer is left out of the list, a
    // query that fails leaves its part of the entry out; running out of
    // memory ends the process.
    {"read_filesystem_list",
     [](Run& run) {
       EnvVar d("TESSEL_DRIVE_D", run.path());
       // Calls before run.call count for no failure.
       const std::vector<DriveSeen> clean = take_drive_list(run, read_filesystem_list(0, 0));
       std::vector<DriveSeen> seen = take_drive_list(run, run.call([] {
         return read_filesystem_list(0, 0);
       }));
       if (run.clean()) {
         EXPECT_EQ(seen, clean);
         return;
       }
       // Each entry left is one of the clean list's, perhaps without its
       // file system or its label.
       size_t at = 0;
       for (const DriveSeen& entry : seen) {
         while (at < clean.size() && clean[at].name != entry.name) ++at;
         ASSERT_LT(at, clean.size()) << entry.name;
         const DriveSeen& whole = clean[at];
         const std::string media = whole.type.substr(whole.type.rfind(' ') + 1);
         EXPECT_TRUE(entry.type == whole.type || entry.type == media) << entry.type;
         EXPECT_TRUE(entry.label == whole.label || entry.label.empty()) << entry.label;
       }
     },
     {HostCall::malloc}},
    {"get_fs_usage",
     [](Run& run) {
       EnvVar d("TESSEL_DRIVE_D", run.path());
       volume_usage usage = {7, 7, 7, 7, 7};
       int status = run.call([&] { return get_fs_usage("D:", nullptr, &usage); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       if (run.clean()) {
         EXPECT_EQ(status, 0);
         EXPECT_GT(usage.total_blocks, 0u);
       } else {
         EXPECT_EQ(status, -1);
         EXPECT_EQ(usage.total_blocks, 7u);  // untouched
       }
     }},

    // Raw disks, on image files. A handle that failed to open leaves no
    // lock behind; a transfer that fails says so, and a write that fails
    // has written at most the sectors before the failed one.
    // An image that refuses to open for writing (EACCES) opens read-only; a
    // failed read of the density probe keeps the geometry.
    {"DskOpen",
     [](Run& run) {
       std::string image = disk_image(run, 2 * kHardCylinder);
       EnvVar disk("TESSEL_DISK_1", image);
       uint32_t heads = 0, cylinders = 0, sectors = 0;
       int handle = run.call([&] { return DskOpen("$1:", 0, 1, &heads, &cylinders, &sectors); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       if (run.clean() ||
           (handle >= 0 && (run.failing(HostCall::open) || run.failing(HostCall::pread)))) {
         ASSERT_GE(handle, 0);
         EXPECT_EQ(heads, 255u);
         EXPECT_EQ(cylinders, 2u);
         EXPECT_EQ(sectors, 63u);
         EXPECT_EQ(DskClose(handle), 0);
       } else {
         EXPECT_EQ(handle, -1);
       }
       uint32_t h, c, n;
       int again = DskOpen("$1:", 0, 1, &h, &c, &n);
       EXPECT_GE(again, 0) << "the disk was left locked";
       if (again >= 0) DskClose(again);
     }},
    {"DskRead",
     [](Run& run) {
       with_physical_disk(run, [&](int handle, const std::string&) {
         std::string in(3 * 512, 'x');
         // Head 0 of cylinder 0, sectors 5-7: indexes 4-6.
         int rc = run.call([&] { return DskRead(handle, 0, 0, 5, 3, in.data()); });
         EXPECT_EQ(errno, 0);  // the old platform's routines set none
         if (run.clean()) {
           EXPECT_EQ(rc, 0);
           EXPECT_EQ(in[0], 4);
           EXPECT_EQ(in[2 * 512], 6);
         } else {
           EXPECT_NE(rc, 0);
         }
       });
     }},
    {"DskWrite",
     [](Run& run) {
       with_physical_disk(run, [&](int handle, const std::string& image) {
         const std::string before = sectors_of(image, 4, 3);
         const std::string out(3 * 512, 'w');
         int rc = run.call([&] { return DskWrite(handle, 0, 0, 5, 3, out.data()); });
         EXPECT_EQ(errno, 0);  // the old platform's routines set none
         size_t written = written_sectors(sectors_of(image, 4, 3), out, before);
         if (run.clean()) {
           EXPECT_EQ(rc, 0);
           EXPECT_EQ(written, 3u);
         } else {
           EXPECT_NE(rc, 0);
           EXPECT_LT(written, 3u);
         }
       });
     }},
    // The handle and its lock are gone even when the close reports failure.
    {"DskClose",
     [](Run& run) {
       std::string image = disk_image(run, 2 * kHardCylinder);
       EnvVar disk("TESSEL_DISK_1", image);
       uint32_t h, c, n;
       int handle = DskOpen("$1:", 0, 1, &h, &c, &n);
       ASSERT_GE(handle, 0);
       int rc = run.call([&] { return DskClose(handle); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       if (run.clean()) {
         EXPECT_EQ(rc, 0);
       }
       int again = DskOpen("$1:", 0, 1, &h, &c, &n);
       EXPECT_GE(again, 0) << "the disk was left locked";
       if (again >= 0) DskClose(again);
     }},
    {"dsk_open",
     [](Run& run) {
       std::string image = disk_image(run, kDiskette);
       EnvVar a("TESSEL_DRIVE_A", image);
       int fd = run.call([] { return dsk_open("A:", 0, 0); });
       EXPECT_EQ(errno, 0);  // the old platform's routines set none
       // Without its boot sector a diskette's geometry comes from its size.
       if (run.clean() || (fd >= 0 && (run.failing(HostCall::open) ||
                                       run.failing(HostCall::pread)))) {
         EXPECT_EQ(fd, 0);
         uint64_t size;
         uint32_t per_cylinder;
         EXPECT_EQ(dsk_size(fd, &size, &per_cylinder), 0);
         EXPECT_EQ(size, kDiskette);
         EXPECT_EQ(per_cylinder, 36u);
         EXPECT_EQ(dsk_close(fd), 0);
       } else {
         EXPECT_EQ(fd, -1);
         EXPECT_EQ(dsk_close(0), -1);  // no descriptor left behind
       }
     }},
    // Two tracks: a failed transfer ends the count short, at a sector.
    {"dsk_read",
     [](Run& run) {
       with_diskette(run, [&](int fd, const std::string&) {
         ASSERT_EQ(dsk_lseek(fd, 10 * 512, 0), 10 * 512);
         std::string in(20 * 512, 'x');
         int n = run.call([&] { return dsk_read(fd, in.data(), 20 * 512); });
         EXPECT_EQ(errno, 0);  // the old platform's routines set none
         if (run.clean()) {
           EXPECT_EQ(n, 20 * 512);
         } else {
           EXPECT_LT(n, 20 * 512);
         }
         ASSERT_GE(n, 0);
         EXPECT_EQ(n % 512, 0);
         for (int i = 0; i < n / 512; ++i) EXPECT_EQ(in[i * 512], 10 + i);
         EXPECT_EQ(dsk_lseek(fd, 0, 1), 10 * 512 + n);
       });
     }},
    {"dsk_write",
     [](Run& run) {
       with_diskette(run, [&](int fd, const std::string& image) {
         ASSERT_EQ(dsk_lseek(fd, 10 * 512, 0), 10 * 512);
         const std::string before = sectors_of(image, 10, 20);
         const std::string out(20 * 512, 'w');
         int n = run.call([&] { return dsk_write(fd, out.data(), 20 * 512); });
         if (run.clean()) {
           EXPECT_EQ(n, 20 * 512);
         } else {
           EXPECT_LT(n, 20 * 512);
           EXPECT_EQ(errno, ENOSPC);
         }
         ASSERT_GE(n, 0);
         EXPECT_EQ(n % 512, 0);
         // The sectors counted are written, and perhaps some after them
         // on the failed track; the rest are as they were.
         EXPECT_GE(written_sectors(sectors_of(image, 10, 20), out, before), n / 512u);
       });
     }},
    {"dsk_close",
     [](Run& run) {
       std::string image = disk_image(run, kDiskette);
       EnvVar a("TESSEL_DRIVE_A", image);
       int fd = dsk_open("A:", 0, 0);
       ASSERT_EQ(fd, 0);
       int rc = run.call([&] { return dsk_close(fd); });
       if (run.clean()) {
         EXPECT_EQ(rc, 0);
       }
       EXPECT_EQ(dsk_close(fd), -1) << "the descriptor is still open";
       fd = dsk_open("A:", 0, 0);
       EXPECT_EQ(fd, 0) << "the drive was left held";
       if (fd >= 0) dsk_close(fd);
     }},

    // Case mapping: without the code page's converters, only a-z raise.
    {"ToUpper",
     [](Run& run) {
       EnvVar codepage("TESSEL_CODEPAGE", "850");
       os2_reset_case_tables();
       int upper = run.call([] { return ToUpper(0x87); });  // c cedilla in code page 850
       EXPECT_EQ(upper, run.clean() || run.failing(HostCall::iconv_close) ? 0x80 : 0x87);
       EXPECT_EQ(ToUpper('a'), 'A');
       os2_reset_case_tables();
     }},
};

INSTANTIATE_TEST_SUITE_P(Exports, HostFailureSweep, ::testing::ValuesIn(kSweeps),
                         sweep_row_name);

}  // namespace
