// The failure sweep (tests/support/failure_sweep.h) over the routines of
// streams and lines, path-name strings, directories and path creation.
#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tessel.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/files.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostFailureSweep;
using tessel_test::Run;
using tessel_test::Sweep;
using tessel_test::rest_of;
using tessel_test::stream_of;
using tessel_test::sweep_row_name;
using tessel_test::write_file;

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
    // A failed change leaves the working directory and the record alone.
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
};

INSTANTIATE_TEST_SUITE_P(Exports, HostFailureSweep, ::testing::ValuesIn(kSweeps),
                         sweep_row_name);

}  // namespace
