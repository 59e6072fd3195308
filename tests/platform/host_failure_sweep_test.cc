// Failure sweeps over the exported routines that report failure. Each row
// runs its routine once under the host double without a failure, noting the
// host calls that could fail, and then once for each of them, that call
// failed: the 1st, the 2nd, ... until none is left, so the last run is the
// clean one. Every run checks the routine's own failure result and errno,
// that no block or descriptor is left behind (and LeakSanitizer, under the
// sanitizer build, that nothing escaped the double), that no partial result
// passes for a success, and what the routine promises to leave as it was.
// Where the checked allocation fails the process ends instead: those points
// run in a child that must end with status 1 after "NAME: Memory exhausted".
//
// A row is the routine's name, a driver that sets up, calls through
// run.call and checks, and the calls whose failure ends the process. A
// driver frees what the routine hands out through the host table, so the
// double sees every block come back.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "lib/datetime/date_parse.h"
#include "lib/os2/os2_internal.h"
#include "quillet/quillet.h"
#include "tessel.h"
#include "tests/support/capture.h"
#include "tests/support/env_var.h"
#include "tests/support/files.h"
#include "tests/support/host_double.h"
#include "tests/support/scratch_dir.h"

namespace {

using tessel_test::CaptureFd;
using tessel_test::EnvVar;
using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::ScratchDir;
using tessel_test::rest_of;
using tessel_test::stream_of;

constexpr const char* kProgram = "sweep";

// The errno a failed CALL carries: one the kernel or the C library gives
// for such a call.
int errno_for(HostCall call) {
  switch (call) {
    case HostCall::malloc:
    case HostCall::realloc: return ENOMEM;
    case HostCall::open:
    case HostCall::opendir:
    case HostCall::access:
    case HostCall::stat:
    case HostCall::chdir: return EACCES;
    case HostCall::getcwd: return ENOENT;
    case HostCall::pathconf: return EINVAL;
    case HostCall::clock_settime: return EPERM;
    default: return EIO;
  }
}

std::optional<HostCall> call_named(const std::string& name) {
  for (int i = 0; i < tessel_test::kHostCallCount; ++i) {
    auto call = static_cast<HostCall>(i);
    if (name == tessel_test::host_call_name(call)) return call;
  }
  return std::nullopt;
}

struct Failure {
  HostCall call;
  int nth;  // of that call, counted from the routine's start
  int err;
  bool ends_process;
};

// One run of a row: the clean one, or one with a failure armed.
class Run {
 public:
  Run(HostDouble& host, const ScratchDir& dir, std::optional<Failure> failure)
      : host_(host), dir_(dir), failure_(failure) {}

  // Calls ROUTINE with the failure armed, errno 0 and standard error
  // captured (left alone where the process is to end, so that its last
  // words reach the death test).
  template <typename Routine>
  auto call(Routine routine) -> decltype(routine()) {
    host_.clear_transcript();
    if (failure_) host_.fail({failure_->call}, failure_->nth, failure_->err);
    std::optional<CaptureFd> err;
    if (!failure_ || !failure_->ends_process) err.emplace(2);
    errno = 0;
    if constexpr (std::is_void_v<decltype(routine())>) {
      routine();
      finish(err);
    } else {
      auto result = routine();
      finish(err);
      return result;
    }
  }

  bool clean() const { return !failure_; }
  bool failing(HostCall call) const { return failure_ && failure_->call == call; }
  int err() const { return failure_ ? failure_->err : 0; }
  // What the routine wrote to standard error.
  const std::string& said() const { return said_; }
  // A diagnostic through error() with the injected errno.
  std::string diagnostic(const std::string& message) const {
    return std::string(kProgram) + ": " + message + ": " + strerror(err()) + "\n";
  }
  std::string path(const std::string& name = "") const {
    return name.empty() ? dir_.path() : dir_.path(name);
  }
  HostCalls& inner() { return host_.inner(); }
  void free(void* block) { host().free(block); }

  // The calls of the routine that could have been failed, in order.
  std::vector<HostCall> calls() const {
    std::vector<HostCall> out;
    size_t start = 0;
    while (start < transcript_.size()) {
      size_t end = transcript_.find('\n', start);
      std::string line = transcript_.substr(start, end - start);
      start = end + 1;
      std::optional<HostCall> call = call_named(line.substr(0, line.find(' ')));
      EXPECT_TRUE(call.has_value()) << line;
      if (call && tessel_test::host_call_can_fail(*call)) out.push_back(*call);
    }
    return out;
  }

 private:
  void finish(std::optional<CaptureFd>& err) {
    int saved = errno;
    transcript_ = host_.transcript();
    if (err) said_ = err->text();
    errno = saved;
  }

  HostDouble& host_;
  const ScratchDir& dir_;
  std::optional<Failure> failure_;
  std::string transcript_, said_;
};

struct Sweep {
  const char* routine;
  std::function<void(Run&)> drive;
  std::vector<HostCall> ends_process = {};  // failing one of these ends the process
};
void PrintTo(const Sweep& row, std::ostream* out) { *out << row.routine; }

// --- Helpers of the drivers ------------------------------------------------

void write_file(const std::string& path, const std::string& text = "") {
  std::ofstream(path, std::ios::binary) << text;
}

// The names of a name list, sorted (the list keeps reading order).
std::vector<std::string> names_of(const char* list) {
  std::vector<std::string> names;
  for (const char* p = list; *p != '\0'; p += strlen(p) + 1) names.push_back(p);
  std::sort(names.begin(), names.end());
  return names;
}

// A directory reader that never meets "." and "..", as in a drive's root.
struct dirent* readdir_without_dots(DIR* dir) {
  struct dirent* entry;
  do entry = readdir(dir);
  while (entry != nullptr && (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0));
  return entry;
}

long small_path_limit(const char*, int) { return 8; }

// The working directory is DIR until the scope ends.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
  }

 private:
  std::filesystem::path old_;
};

std::string working_directory() { return std::filesystem::current_path().string(); }

struct Pipe {
  int out = -1, in = -1;  // read end, write end
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      out = fds[0];
      in = fds[1];
    }
  }
  ~Pipe() {
    if (out >= 0) close(out);
    if (in >= 0) close(in);
  }
  // Everything written so far; closes the write end.
  std::string drain() {
    close(in);
    in = -1;
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    return text;
  }
};


// Reads a line of INPUT into LINE (a block of SIZE bytes, or null) at
// OFFSET through READER and checks it: a clean run gives WANT; a failed one
// -1 with ENOMEM, the caller's block still the caller's with the text
// before OFFSET as it was, the characters stored so far followed by a zero
// byte, and every other character still in the stream.
void sweep_line(Run& run, const std::string& input, char* line, size_t size, size_t offset,
                ssize_t (*reader)(char**, size_t*, FILE*, size_t), const std::string& want) {
  FILE* stream = stream_of(input);
  const std::string before = line != nullptr ? std::string(line, offset) : "";
  const size_t size_before = size;
  ssize_t n = run.call([&] { return reader(&line, &size, stream, offset); });
  if (run.clean()) {
    ASSERT_EQ(n, static_cast<ssize_t>(want.size()));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line + offset, want.size() + 1), want + '\0');
  } else {
    EXPECT_EQ(n, -1);
    EXPECT_EQ(errno, ENOMEM);
    if (line == nullptr) {
      EXPECT_EQ(size, size_before);
    } else {
      EXPECT_EQ(std::string(line, offset), before);
      const char* stored = line + offset;
      size_t length = strnlen(stored, size - offset);
      EXPECT_LT(offset + length, size) << "no zero byte after the characters stored";
      EXPECT_EQ(std::string(stored, length) + rest_of(stream), input);
    }
  }
  run.free(line);
  fclose(stream);
}

ssize_t read_line(char** line, size_t* size, FILE* stream, size_t) {
  ssize_t (*volatile const reader)(char**, size_t*, FILE*) = &getline;  // not glibc's inline
  return reader(line, size, stream);
}
ssize_t read_to_colon(char** line, size_t* size, FILE* stream, size_t) {
  return getdelim(line, size, ':', stream);
}
ssize_t read_to_space(char** line, size_t* size, FILE* stream, size_t offset) {
  return getstr(line, size, stream, ' ', offset);
}

void* const kUntouched = reinterpret_cast<void*>(0x5eed);

std::vector<std::string> attributes_of(const std::string& path) {
  char list[1024];
  ssize_t n = listxattr(path.c_str(), list, sizeof list);
  std::vector<std::string> names;
  for (ssize_t at = 0; at < n; at += strlen(list + at) + 1) names.push_back(list + at);
  return names;
}

// xgetcwd in the scratch directory, with PATH_LIMIT for the path limit (null:
// the system's): the working directory, or null with the failed call's errno.
// A path limit that cannot be read is no failure.
void sweep_xgetcwd(Run& run, long (*path_limit)(const char*, int)) {
  InDirectory here(run.path());
  if (path_limit != nullptr) run.inner().pathconf = path_limit;
  char* cwd = run.call([] { return xgetcwd(); });
  if (run.clean() || run.failing(HostCall::pathconf)) {
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(cwd, working_directory());
  } else {
    EXPECT_EQ(cwd, nullptr);
    EXPECT_EQ(errno, run.err());
  }
  run.free(cwd);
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

// mode_compile of TEXT: on a clean run its edits take FROM to WANT; any
// failure is the no-memory result.
void sweep_mode_compile(Run& run, const char* text, unsigned from, uint16_t want) {
  mode_edit* edits = run.call([text] { return mode_compile(text, 0); });
  if (run.clean()) {
    ASSERT_NE(edits, MODE_EDITS_INVALID);
    ASSERT_NE(edits, MODE_EDITS_NO_MEMORY);
    EXPECT_EQ(mode_adjust(from, edits), want);
    mode_free(edits);
  } else {
    EXPECT_EQ(edits, MODE_EDITS_NO_MEMORY);
  }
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

// The date rows set the zone up from nothing in every run, with TZ naming a
// zone file so that reading it is swept too, and give the shared tables
// back at the end, so that the double sees every block return. Whatever
// part of the set-up fails, the C library converts instead.
class FreshZone {
 public:
  FreshZone() : tz_("TZ", "America/New_York") { date_zone_forget(); }
  ~FreshZone() { date_zone_forget(); }

 private:
  EnvVar tz_;
};

// 2021-06-01 20:53:44 UTC (16:53:44 in New York), the clock of the date rows.
constexpr time_t kClock = 1622580824;
time_t fixed_clock(time_t* out) {
  if (out != nullptr) *out = kClock;
  return kClock;
}

// --- The table -------------------------------------------------------------

const Sweep kSweeps[] = {
    // Streams and lines.
    {"full_write",
     [](Run& run) {
       Pipe pipe;
       int n = run.call([&] { return full_write(pipe.in, "abc", 3); });
       if (run.clean()) {
         EXPECT_EQ(n, 3);
         EXPECT_EQ(pipe.drain(), "abc");
       } else {
         EXPECT_EQ(n, -1);
         EXPECT_EQ(errno, run.err());
         EXPECT_EQ(pipe.drain(), "");
       }
     }},
    {"safe_read",
     [](Run& run) {
       Pipe pipe;
       ASSERT_EQ(write(pipe.in, "xy", 2), 2);
       char buffer[2] = {};
       int n = run.call([&] { return safe_read(pipe.out, buffer, 2); });
       if (run.clean()) {
         EXPECT_EQ(n, 2);
         EXPECT_EQ(std::string(buffer, 2), "xy");
         EXPECT_EQ(pipe.drain(), "");
       } else {
         EXPECT_EQ(n, -1);
         EXPECT_EQ(errno, run.err());
         EXPECT_EQ(pipe.drain(), "xy");  // nothing consumed
       }
     }},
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
    // A fresh buffer: 64 bytes, then 128 and 256 for 201 characters.
    {"getline",
     [](Run& run) {
       std::string line(200, 'a');
       sweep_line(run, line + "\nnext", nullptr, 0, 0, read_line, line + "\n");
     }},
    {"getdelim",
     [](Run& run) {
       std::string field(100, 'b');
       sweep_line(run, field + ":next", nullptr, 0, 0, read_to_colon, field + ":");
     }},
    // The caller's 8 bytes holding "pre", read on at offset 3: 72, then 136.
    {"getstr",
     [](Run& run) {
       char* line = static_cast<char*>(host().malloc(8));
       ASSERT_NE(line, nullptr);
       memcpy(line, "pre", 3);
       std::string word(70, 'f');
       sweep_line(run, word + " rest", line, 8, 3, read_to_space, word + " ");
     }},

    // Path-name strings and the access check.
    {"dirname",
     [](Run& run) {
       std::string path = "/usr//lib";
       char* directory = run.call([&] { return dirname(path.data()); });
       if (run.clean()) {
         ASSERT_NE(directory, nullptr);
         EXPECT_STREQ(directory, "/usr");
       } else {
         EXPECT_EQ(directory, nullptr);
         EXPECT_EQ(errno, ENOMEM);
       }
       EXPECT_EQ(path, "/usr//lib");
       run.free(directory);
     }},
    {"strndup",
     [](Run& run) {
       char* copy = run.call([] { return strndup("abcdef", 3); });
       if (run.clean()) {
         ASSERT_NE(copy, nullptr);
         EXPECT_STREQ(copy, "abc");
       } else {
         EXPECT_EQ(copy, nullptr);
         EXPECT_EQ(errno, ENOMEM);
       }
       run.free(copy);
     }},
    {"euidaccess",
     [](Run& run) {
       write_file(run.path("f"));
       int allowed = run.call([&] { return euidaccess(run.path("f").c_str(), R_OK); });
       if (run.clean()) {
         EXPECT_EQ(allowed, 0);
       } else {
         EXPECT_EQ(allowed, -1);
         EXPECT_EQ(errno, run.err());
       }
     }},

    // Directories and the working directory.
    {"isdir",
     [](Run& run) {
       int is = run.call([&] { return isdir(run.path().c_str()); });
       EXPECT_EQ(is, run.clean() ? 1 : 0);
     }},
    {"savedir",
     [](Run& run) {
       write_file(run.path("a"));
       write_file(run.path("bc"));
       char* names = run.call([&] { return savedir(run.path().c_str()); });
       if (run.clean()) {
         ASSERT_NE(names, nullptr);
         EXPECT_EQ(names_of(names), (std::vector<std::string>{"a", "bc"}));
       } else {
         EXPECT_EQ(names, nullptr);  // never a shorter list
         EXPECT_EQ(errno, run.err());
       }
       run.free(names);
     }},
    // Without "." and "..", the names outgrow the first block: one growth.
    {"savedir_without_dot_entries",
     [](Run& run) {
       write_file(run.path("a"));
       write_file(run.path("bc"));
       run.inner().readdir = readdir_without_dots;
       char* names = run.call([&] { return savedir(run.path().c_str()); });
       if (run.clean()) {
         ASSERT_NE(names, nullptr);
         EXPECT_EQ(names_of(names), (std::vector<std::string>{"a", "bc"}));
       } else {
         EXPECT_EQ(names, nullptr);
         EXPECT_EQ(errno, run.err());
       }
       run.free(names);
     }},
    // The path limit is only a first guess: without it the buffer is 1026.
    {"xgetcwd", [](Run& run) { sweep_xgetcwd(run, nullptr); },
     {HostCall::malloc, HostCall::realloc}},
    // A first buffer of 10 bytes: getcwd refuses it (ERANGE) and it grows.
    {"xgetcwd_growing", [](Run& run) { sweep_xgetcwd(run, small_path_limit); },
     {HostCall::malloc, HostCall::realloc}},
    {"save_cwd",
     [](Run& run) {
       InDirectory here(run.path());
       saved_directory saved = {7, nullptr};
       int status = run.call([&] { return save_cwd(&saved); });
       EXPECT_EQ(saved.dir_descriptor, -1);
       if (run.clean() || run.failing(HostCall::pathconf)) {
         EXPECT_EQ(status, 0);
         ASSERT_NE(saved.dir_name, nullptr);
         EXPECT_EQ(saved.dir_name, working_directory());
         EXPECT_EQ(run.said(), "");
       } else {
         EXPECT_EQ(status, 1);
         EXPECT_EQ(saved.dir_name, nullptr);
         EXPECT_EQ(run.said(), run.diagnostic("cannot get current directory"));
       }
       run.free(saved.dir_name);
     },
     {HostCall::malloc, HostCall::realloc}},
    // A failed change leaves the working directory and the record alone.
    // Path creation: a failure is reported with the system's text and 1, and
    // success means the directory is there; the caller's mask comes back
    // either way.
    {"make_path",
     [](Run& run) {
       const std::string path = run.path("a/b/c");
       const mode_t outer = umask(027);
       int rc = run.call(
           [&] { return make_path(path.c_str(), 0700, 0755, -1, -1, 1, nullptr); });
       EXPECT_EQ(umask(outer), 027);
       // The first mkdir only tries the whole path at once; its failure
       // leads to the walk, which may still succeed.
       if (run.clean() || rc == 0) {
         EXPECT_EQ(rc, 0);
         EXPECT_EQ(run.said(), "");
         EXPECT_EQ(isdir(path.c_str()), 1);
       } else {
         EXPECT_EQ(rc, 1);
         EXPECT_NE(run.said().find(strerror(run.err())), std::string::npos) << run.said();
       }
     },
     {HostCall::malloc}},  // its working copy of the path comes from xmalloc
    {"restore_cwd",
     [](Run& run) {
       InDirectory here(run.path());
       const std::string start = working_directory();
       ASSERT_EQ(mkdir(run.path("back").c_str(), 0755), 0);
       std::string back = start + "/back";
       saved_directory saved = {-1, back.data()};
       int status = run.call([&] { return restore_cwd(&saved); });
       EXPECT_EQ(saved.dir_descriptor, -1);
       EXPECT_EQ(saved.dir_name, back.data());
       if (run.clean()) {
         EXPECT_EQ(status, 0);
         EXPECT_EQ(working_directory(), back);
         EXPECT_EQ(run.said(), "");
       } else {
         EXPECT_EQ(status, 1);
         EXPECT_EQ(working_directory(), start);
         EXPECT_EQ(run.said(), run.diagnostic(back));
       }
     }},

    // Checked allocation: failure ends the process.
    {"xmalloc",
     [](Run& run) {
       void* block = run.call([] { return xmalloc(16); });
       EXPECT_NE(block, nullptr);
       run.free(block);
     },
     {HostCall::malloc}},
    {"xrealloc",
     [](Run& run) {
       char* block = static_cast<char*>(host().malloc(8));
       ASSERT_NE(block, nullptr);
       memcpy(block, "1234567", 8);
       char* moved = static_cast<char*>(run.call([&] { return xrealloc(block, 4096); }));
       ASSERT_NE(moved, nullptr);
       EXPECT_STREQ(moved, "1234567");
       run.free(moved);
     },
     {HostCall::realloc}},
    {"xstrdup",
     [](Run& run) {
       char* copy = run.call([] { return xstrdup("text"); });
       ASSERT_NE(copy, nullptr);
       EXPECT_STREQ(copy, "text");
       run.free(copy);
     },
     {HostCall::malloc}},
    {"fix_colon",
     [](Run& run) {
       char drive[] = "C:";
       char* name = run.call([&] { return fix_colon(drive); });
       ASSERT_NE(name, drive);
       EXPECT_STREQ(name, "C:.");
       run.free(name);
     },
     {HostCall::malloc}},

    // Keywords, backups, owners and modes.
    // With backups 2 and 7 the next is 8; when the directory cannot be read
    // to its end there are no numbered backups, and "existing" means simple.
    {"find_backup_file_name",
     [](Run& run) {
       write_file(run.path("file.~2~"));
       write_file(run.path("file.~7~"));
       backup_type = 2;
       std::string file = run.path("file");
       char* name = run.call([&] { return find_backup_file_name(file.c_str()); });
       backup_type = 0;
       if (run.failing(HostCall::malloc)) {
         EXPECT_EQ(name, nullptr);
         EXPECT_EQ(errno, ENOMEM);
       } else {
         ASSERT_NE(name, nullptr);
         EXPECT_EQ(name, file + (run.clean() ? ".~8~" : "~"));
       }
       run.free(name);
     }},
    {"parse_user_spec",
     [](Run& run) {
       uid_t uid = 77;
       gid_t gid = 77;
       char* user = static_cast<char*>(kUntouched);
       char* group = user;
       const char* problem =
           run.call([&] { return parse_user_spec("fred:staff", &uid, &gid, &user, &group); });
       if (run.clean()) {
         EXPECT_EQ(problem, nullptr);
         EXPECT_EQ(uid, 0u);
         EXPECT_EQ(gid, 0u);
         ASSERT_NE(user, nullptr);
         ASSERT_NE(group, nullptr);
         EXPECT_STREQ(user, "fred");
         EXPECT_STREQ(group, "staff");
         run.free(user);
         run.free(group);
       } else {
         EXPECT_STREQ(problem, "virtual memory exhausted");
         EXPECT_EQ(user, nullptr);
         EXPECT_EQ(group, nullptr);
       }
     }},
    // 0666 by hand: u+x gives 0766, g-w 0746, o=r 0744.
    {"mode_compile", [](Run& run) { sweep_mode_compile(run, "u+x,g-w,o=r", 0666, 0744); }},
    {"mode_compile_octal", [](Run& run) { sweep_mode_compile(run, "755", 0, 0755); }},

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

    // Dates: a text without a year or a date reads the clock, which may
    // not answer. Expected values from Python's zoneinfo.
    {"get_date",
     [](Run& run) {
       FreshZone zone;
       run.inner().time = fixed_clock;
       int32_t when = run.call([] { return get_date("tomorrow 10:00", nullptr); });
       // 2021-06-02 10:00:00 EDT.
       EXPECT_EQ(when, run.failing(HostCall::time) ? -1 : 1622642400);
     }},
    {"posixtime",
     [](Run& run) {
       FreshZone zone;
       run.inner().time = fixed_clock;
       int32_t when = run.call([] { return posixtime("07041200.30"); });
       // 2021-07-04 12:00:30 EDT: the year is the clock's.
       EXPECT_EQ(when, run.failing(HostCall::time) ? -1 : 1625414430);
     }},
    {"posixtm",
     [](Run& run) {
       FreshZone zone;
       run.inner().time = fixed_clock;
       struct tm* fields = run.call([] { return posixtm("07041200"); });
       if (run.failing(HostCall::time)) {
         EXPECT_EQ(fields, nullptr);
       } else {
         ASSERT_NE(fields, nullptr);
         EXPECT_EQ(fields->tm_year, 121);
         EXPECT_EQ(fields->tm_mon, 6);
         EXPECT_EQ(fields->tm_mday, 4);
         EXPECT_EQ(fields->tm_hour, 12);
       }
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

    // The clock setter, over a clock that is never set.
    {"quillet_set_clock",
     [](Run& run) {
       static int32_t set_to;
       set_to = -1;
       run.inner().clock_settime = [](clockid_t, const struct timespec* when) {
         set_to = static_cast<int32_t>(when->tv_sec);
         return 0;
       };
       int32_t seconds = 86400;
       int status = run.call([&] { return quillet_set_clock(&seconds); });
       if (run.clean()) {
         EXPECT_EQ(status, 0);
         EXPECT_EQ(set_to, 86400);
       } else {
         EXPECT_EQ(status, -1);
         EXPECT_EQ(errno, run.err());
         EXPECT_EQ(set_to, -1);
       }
     }},
};

// --- The sweep -------------------------------------------------------------

class HostFailureSweep : public ::testing::TestWithParam<Sweep> {
 protected:
  void SetUp() override { set_program_name(kProgram); }
};

// Runs ROW once in DIR, with FAILURE or none; checks that every block and
// descriptor came back. The calls it made.
std::vector<HostCall> run_row(const Sweep& row, const ScratchDir& dir,
                              std::optional<Failure> failure) {
  HostDouble host;
  Run run(host, dir, failure);
  row.drive(run);
  if (failure) {
    EXPECT_TRUE(host.fired()) << "the failure was not reached";
  }
  EXPECT_EQ(host.live_allocations(), 0) << host.transcript();
  EXPECT_EQ(host.open_descriptors(), 0) << host.transcript();
  return run.calls();
}

TEST_P(HostFailureSweep, FailsEachHostCallInTurn) {
  const Sweep& row = GetParam();
  std::vector<HostCall> calls;
  {
    SCOPED_TRACE("no failure");
    ScratchDir dir;
    calls = run_row(row, dir, std::nullopt);
  }
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_FALSE(calls.empty()) << "no host call that can fail";
  RecordProperty("failure_points", static_cast<int>(calls.size()));

  for (size_t i = 0; i < calls.size(); ++i) {
    HostCall call = calls[i];
    int nth = static_cast<int>(std::count(calls.begin(), calls.begin() + i + 1, call));
    bool ends = std::find(row.ends_process.begin(), row.ends_process.end(), call) !=
                row.ends_process.end();
    Failure failure{call, nth, errno_for(call), ends};
    SCOPED_TRACE("host call " + std::to_string(i + 1) + " of " + std::to_string(calls.size()) +
                 " failed: " + tessel_test::host_call_name(call) + " #" + std::to_string(nth));
    ScratchDir dir;  // made here: the child that dies does not remove it
    if (ends)
      EXPECT_EXIT(run_row(row, dir, failure), ::testing::ExitedWithCode(1),
                  std::string("^") + kProgram + ": Memory exhausted\n$");
    else
      run_row(row, dir, failure);
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, HostFailureSweep, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                           return std::string(info.param.routine);
                         });

}  // namespace
