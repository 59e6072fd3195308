// Lines into growing buffers, answers from standard input, and descriptor
// I/O that reaches the raw-disk descriptors.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/env_var.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::ScratchDir;

// A read-only stream over TEXT (binary safe).
FILE* stream_of(const std::string& text) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

// Under optimisation <stdio.h> inlines getline as a call of glibc's own
// reader; the library's getline is reached through its address.
ssize_t (*volatile const line_reader)(char**, size_t*, FILE*) = &getline;

struct Line {
  char* text = nullptr;
  size_t size = 0;
  ~Line() { free(text); }
};

TEST(Getline, ReadsLineByLineUntilTheEnd) {
  FILE* f = stream_of("ab\nc");
  Line line;
  line.size = 12345;  // any size goes with a null pointer
  ASSERT_EQ(line_reader(&line.text, &line.size, f), 3);
  EXPECT_EQ(std::string(line.text, 4), std::string("ab\n\0", 4));
  EXPECT_EQ(line.size, 64u);
  ASSERT_EQ(line_reader(&line.text, &line.size, f), 1);
  EXPECT_EQ(std::string(line.text, 2), std::string("c\0", 2));
  EXPECT_EQ(line_reader(&line.text, &line.size, f), -1);
  fclose(f);
}

TEST(Getline, GrowsByStepsWhileOneByteOfRoomIsLeft) {
  struct Case {
    size_t length;  // characters before the newline
    size_t size;    // buffer size afterwards
  } cases[] = {{62, 64}, {63, 128}, {100, 128}, {127, 256}, {200, 256}, {300, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(c.length, 'x');
    FILE* f = stream_of(text + "\nnext");
    Line line;
    EXPECT_EQ(line_reader(&line.text, &line.size, f), static_cast<ssize_t>(c.length + 1));
    EXPECT_EQ(line.size, c.size);
    EXPECT_EQ(std::string(line.text), text + "\n");
    fclose(f);
  }
}

TEST(Getdelim, StopsAfterTheTerminatorByteValue) {
  FILE* f = stream_of("a:b");
  Line line;
  EXPECT_EQ(getdelim(&line.text, &line.size, ':', f), 2);
  EXPECT_STREQ(line.text, "a:");
  EXPECT_EQ(getdelim(&line.text, &line.size, ':', f), 1);
  EXPECT_STREQ(line.text, "b");
  fclose(f);
  for (int terminator : {200, 200 - 256}) {  // as unsigned and as a signed char
    SCOPED_TRACE(terminator);
    f = stream_of("x\xC8y\n");
    EXPECT_EQ(getdelim(&line.text, &line.size, terminator, f), 2);
    fclose(f);
  }
  f = stream_of(std::string("a\0b\n", 4));  // zero bytes are data
  EXPECT_EQ(getdelim(&line.text, &line.size, '\n', f), 4);
  fclose(f);
}

TEST(Getstr, AppendsAtAnOffset) {
  Line line;
  line.text = static_cast<char*>(malloc(8));
  line.size = 8;
  memcpy(line.text, "pre", 3);
  FILE* f = stream_of("fix and more\n");
  EXPECT_EQ(getstr(&line.text, &line.size, f, ' ', 3), 4);
  EXPECT_STREQ(line.text, "prefix ");
  EXPECT_EQ(line.size, 8u);
  fclose(f);
  f = stream_of("");
  EXPECT_EQ(getstr(&line.text, &line.size, f, '\n', 3), 0);  // not -1 at an offset
  EXPECT_EQ(line.text[3], '\0');
  EXPECT_EQ(getstr(&line.text, &line.size, f, '\n', 9), -1);  // past the buffer
  fclose(f);
}

TEST(Getstr, RefusesNullArguments) {
  FILE* f = stream_of("x\n");
  Line line;
  EXPECT_EQ(getstr(nullptr, &line.size, f, '\n', 0), -1);
  EXPECT_EQ(getstr(&line.text, nullptr, f, '\n', 0), -1);
  EXPECT_EQ(getstr(&line.text, &line.size, nullptr, '\n', 0), -1);
  EXPECT_EQ(line.text, nullptr);
  fclose(f);
}

// yesno on standard input holding TEXT; what is left unread comes back.
int answer(const std::string& text, std::string* rest) {
  ScratchDir dir;
  std::ofstream(dir.path("in"), std::ios::binary) << text;
  EXPECT_NE(freopen(dir.path("in").c_str(), "r", stdin), nullptr);
  int yes = yesno();
  rest->clear();
  for (int c; (c = getchar()) != EOF;) *rest += static_cast<char>(c);
  EXPECT_NE(freopen("/dev/null", "r", stdin), nullptr);
  return yes;
}

TEST(Yesno, AnswersFromTheFirstCharacterAndConsumesTheLine) {
  struct Case {
    const char* input;
    int yes;
    const char* rest;
  } cases[] = {
      {"yes\nnext\n", 1, "next\n"}, {"Y", 1, ""},         {"\nnext", 0, "next"},
      {"", 0, ""},                  {"no\ny\n", 0, "y\n"}, {" y\n", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::string rest;
    EXPECT_EQ(answer(c.input, &rest), c.yes);
    EXPECT_EQ(rest, c.rest);
  }
}

TEST(FullWrite, WritesEverythingAndPassesErrorsThrough) {
  ScratchDir dir;
  int fd = open(dir.path("out").c_str(), O_CREAT | O_WRONLY, 0644);
  std::string data(100000, 'q');
  EXPECT_EQ(full_write(fd, data.data(), static_cast<int>(data.size())), 100000);
  close(fd);
  EXPECT_EQ(full_write(-1, "x", 0), 0);  // nothing to write: nothing called
  errno = 0;
  EXPECT_EQ(full_write(-1, "x", 1), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(SafeRead, CountsOfZeroOrLessAreReturnedWithoutReading) {
  EXPECT_EQ(safe_read(-1, nullptr, 0), 0);
  EXPECT_EQ(safe_read(-1, nullptr, -5), -5);
  errno = 0;
  char c;
  EXPECT_EQ(safe_read(-1, &c, 1), -1);
  EXPECT_EQ(errno, EBADF);
}

int interrupt_pipe[2];
void on_alarm(int) {
  ssize_t ignored = write(interrupt_pipe[1], "x", 1);
  (void)ignored;
}

TEST(SafeRead, ReadsAgainAfterAnInterruption) {
  ASSERT_EQ(pipe(interrupt_pipe), 0);
  struct sigaction action = {}, old;
  action.sa_handler = on_alarm;  // no SA_RESTART: the blocked read fails with EINTR
  sigaction(SIGALRM, &action, &old);
  itimerval timer = {{0, 0}, {0, 50000}};
  setitimer(ITIMER_REAL, &timer, nullptr);
  char c = 0;
  EXPECT_EQ(safe_read(interrupt_pipe[0], &c, 1), 1);
  EXPECT_EQ(c, 'x');
  sigaction(SIGALRM, &old, nullptr);
  close(interrupt_pipe[0]);
  close(interrupt_pipe[1]);
}

TEST(RawDescriptors, NumbersAbove255ReachTheRawDisk) {
  ScratchDir dir;
  std::string a = dir.path("a.img"), b = dir.path("b.img");
  for (const auto& path : {a, b})
    std::ofstream(path, std::ios::binary) << std::string(368640, '\0');
  EnvVar drive_a("TESSEL_DRIVE_A", a), drive_b("TESSEL_DRIVE_B", b);
  ASSERT_EQ(dsk_open("A:", 0, 0), 0);
  ASSERT_EQ(dsk_open("B:", 0, 0), 1);
  std::string data(1024, 'd');
  EXPECT_EQ(full_write(257, data.data(), 1024), 1024);
  ASSERT_EQ(dsk_lseek(1, 0, 0), 0);
  std::vector<char> in(1024);
  EXPECT_EQ(safe_read(257, in.data(), 1024), 1024);
  EXPECT_EQ(std::string(in.data(), in.size()), data);
  std::ifstream image(b, std::ios::binary);
  std::string head(1024, '\0');
  image.read(head.data(), 1024);
  EXPECT_EQ(head, data);

  // Misuse fails once, even with a stale EINTR, and the disk's end ends a
  // write instead of repeating it.
  errno = EINTR;
  EXPECT_EQ(full_write(259, data.data(), 512), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = EINTR;
  EXPECT_EQ(safe_read(256, in.data(), 100), -1);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(dsk_lseek(0, 0, 2), 368640);
  errno = 0;
  EXPECT_EQ(full_write(256, data.data(), 1024), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(safe_read(256, in.data(), 512), 0);
  EXPECT_EQ(dsk_close(0), 0);
  EXPECT_EQ(dsk_close(1), 0);
}

}  // namespace
