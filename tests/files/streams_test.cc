// Lines into growing buffers, answers from standard input, and descriptor
// I/O that reaches the raw-disk descriptors.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/env_var.h"
#include "tests/support/files.h"
#include "tests/support/host_double.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::read_file;
using tessel_test::rest_of;
using tessel_test::ScratchDir;
using tessel_test::stream_of;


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

TEST(Getstr, NoMemoryGivesMinusOneAndKeepsWhatWasRead) {
  FILE* f = stream_of(std::string(100, 'a') + "\n");
  {
    Line line;
    HostDouble host;
    host.fail({HostCall::malloc}, 1, ENOMEM);
    errno = 0;
    EXPECT_EQ(line_reader(&line.text, &line.size, f), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(line.text, nullptr);
  }
  {
    Line line;
    HostDouble host;
    host.fail({HostCall::realloc}, 1, ENOMEM);
    errno = 0;
    EXPECT_EQ(line_reader(&line.text, &line.size, f), -1);
    EXPECT_EQ(errno, ENOMEM);
    ASSERT_NE(line.text, nullptr);  // still the caller's, to free
    EXPECT_EQ(line.size, 64u);
    // The 63 characters stored stay a text, and the 64th is not lost: 37 of
    // the 100 and the newline are still to be read.
    EXPECT_EQ(std::string(line.text, 64), std::string(63, 'a') + '\0');
    EXPECT_EQ(rest_of(f), std::string(37, 'a') + "\n");
  }
  fclose(f);
  {
    // An offset at the buffer's end leaves no room even for a zero byte:
    // nothing is written, and nothing is read.
    f = stream_of("xy");
    Line line;
    line.text = static_cast<char*>(malloc(8));
    line.size = 8;
    memcpy(line.text, "12345678", 8);
    HostDouble host;
    host.fail({HostCall::realloc}, 1, ENOMEM);
    EXPECT_EQ(getstr(&line.text, &line.size, f, '\n', 8), -1);
    EXPECT_EQ(std::string(line.text, 8), "12345678");
    EXPECT_EQ(rest_of(f), "xy");
    fclose(f);
  }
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
  EXPECT_NE(freopen(dir.write("in", text).c_str(), "r", stdin), nullptr);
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

// A descriptor that takes at most three bytes per write (none when
// short_writes_stop), into `written`.
std::string written;
bool writes_take_nothing;
ssize_t three_at_a_time(int, const void* data, size_t size) {
  size_t n = writes_take_nothing ? 0 : std::min<size_t>(size, 3);
  written.append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

TEST(FullWrite, GoesOnAfterShortWritesAndInterruptions) {
  written.clear();
  writes_take_nothing = false;
  HostDouble host;
  host.inner().write = three_at_a_time;
  host.fail({HostCall::write}, 2, EINTR);
  EXPECT_EQ(full_write(5, "abcdefgh", 8), 8);
  EXPECT_EQ(written, "abcdefgh");
  // By hand: 3 bytes, the interruption, 3 bytes, the last 2.
  EXPECT_EQ(host.transcript(), "write 5 8\nwrite 5 5 -> EINTR\nwrite 5 5\nwrite 5 2\n");
}

TEST(FullWrite, AFailureOrAWriteTakingNothingEndsIt) {
  struct {
    const char* what;
    int fail_with;  // on the second write; 0: none
    bool take_nothing;
    int want_errno;
  } cases[] = {
      {"failed write", EIO, false, EIO},
      {"no room", ENOSPC, false, ENOSPC},
      {"a write that takes nothing would repeat forever", 0, true, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    written.clear();
    writes_take_nothing = c.take_nothing;
    HostDouble host;
    host.inner().write = three_at_a_time;
    if (c.fail_with != 0) host.fail({HostCall::write}, 2, c.fail_with);
    errno = 0;
    EXPECT_EQ(full_write(5, "abcdefgh", 8), -1);
    EXPECT_EQ(errno, c.want_errno);
  }
}

TEST(SafeRead, ReadsAgainOnlyAfterAnInterruption) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "xy", 2), 2);
  char in[2] = {};
  {
    HostDouble host;
    host.fail({HostCall::read}, 1, EINTR);
    EXPECT_EQ(safe_read(fds[0], in, 2), 2);
    EXPECT_EQ(host.count(HostCall::read), 2);
  }
  EXPECT_EQ(std::string(in, 2), "xy");
  {
    HostDouble host;
    host.fail({HostCall::read}, 1, EIO);
    errno = 0;
    EXPECT_EQ(safe_read(fds[0], in, 2), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(host.count(HostCall::read), 1);
  }
  close(fds[0]);
  close(fds[1]);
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
  const std::string empty_diskette(368640, '\0');
  std::string a = dir.write("a.img", empty_diskette), b = dir.write("b.img", empty_diskette);
  EnvVar drive_a("TESSEL_DRIVE_A", a), drive_b("TESSEL_DRIVE_B", b);
  ASSERT_EQ(dsk_open("A:", 0, 0), 0);
  ASSERT_EQ(dsk_open("B:", 0, 0), 1);
  std::string data(1024, 'd');
  EXPECT_EQ(full_write(257, data.data(), 1024), 1024);
  ASSERT_EQ(dsk_lseek(1, 0, 0), 0);
  std::vector<char> in(1024);
  EXPECT_EQ(safe_read(257, in.data(), 1024), 1024);
  EXPECT_EQ(std::string(in.data(), in.size()), data);
  EXPECT_EQ(read_file(b).substr(0, 1024), data);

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
