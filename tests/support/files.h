// Test helpers: what a file holds, the permission bits of a path, whether a
// directory's file system keeps user extended attributes, and streams over a
// text. Files are
// written with ScratchDir::write.
#pragma once

#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tessel_test {

// The whole of PATH; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The permission bits of PATH, or -1 when it does not exist.
inline int mode_of(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Whether files in DIR can be given user extended attributes: a probe file
// gets one and loses it again, and is removed. Tests that need them skip
// when the temporary directory's file system has none.
inline bool user_xattrs_work(const std::string& dir) {
  const std::string probe = dir + "/.xattr-probe";
  std::ofstream(probe, std::ios::binary).close();
  bool work = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0 &&
              removexattr(probe.c_str(), "user.probe") == 0;
  unlink(probe.c_str());
  return work;
}

// A read-only stream over TEXT (binary safe); the caller closes it.
inline FILE* stream_of(const std::string& text) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

// What is left to read in STREAM.
inline std::string rest_of(FILE* stream) {
  std::string rest;
  for (int c; (c = getc(stream)) != EOF;) rest += static_cast<char>(c);
  return rest;
}

}  // namespace tessel_test
