// Test helpers: capture what a piece of code writes to a standard stream.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <string>

namespace tessel_test {

// Redirects FD (1 or 2) into a temporary file until text() is called.
class CaptureFd {
 public:
  explicit CaptureFd(int fd) : fd_(fd) {
    fflush(fd == 1 ? stdout : stderr);
    file_ = tmpfile();
    saved_ = dup(fd_);
    dup2(fileno(file_), fd_);
  }
  ~CaptureFd() { restore(); if (file_) fclose(file_); }
  CaptureFd(const CaptureFd&) = delete;
  CaptureFd& operator=(const CaptureFd&) = delete;

  // Everything written since construction; stops capturing.
  std::string text() {
    restore();
    std::string out;
    rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    fflush(fd_ == 1 ? stdout : stderr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
  }
  int fd_;
  int saved_ = -1;
  FILE* file_ = nullptr;
};

}  // namespace tessel_test
