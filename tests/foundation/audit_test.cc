#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "support/capture.h"
#include "tessel.h"

using tessel_test::CaptureFd;

namespace {

const struct option kWords[] = {
    {"alpha", no_argument, nullptr, 'A'},
    {nullptr, 0, nullptr, 0},
};

// A caller that moves optind to the count (or past it) in the middle of a
// cluster gets the rest of the cluster, and the scanner looks at no element
// beyond the count to decide between long and short.
TEST(GetoptAudit, ResumedClusterNeverReadsPastTheCount) {
  unsetenv("POSIXLY_CORRECT");
  for (int moved_to : {2, 3}) {
    SCOPED_TRACE(moved_to);
    std::string prog = "prog", cluster = "-ab", beyond = "--alpha";
    // Element 3 lies outside the count of 2; were it looked at, "--alpha"
    // would turn the rest of the cluster into a long option.
    char* argv[] = {prog.data(), cluster.data(), nullptr, beyond.data(), nullptr};
    CaptureFd err(2);
    optind = 0;
    opterr = 1;
    EXPECT_EQ(getopt_long(2, argv, "ab", kWords, nullptr), 'a');
    optind = moved_to;
    EXPECT_EQ(getopt_long(2, argv, "ab", kWords, nullptr), 'b');
    EXPECT_EQ(getopt_long(2, argv, "ab", kWords, nullptr), -1);
    EXPECT_EQ(err.text(), "");
  }
}

// The same with single-dash long options and optind moved back onto a
// one-character or empty operand: deciding between long and short reads no byte past
// that element's NUL (the sanitizer build sees any such read).
TEST(GetoptAudit, ResumedClusterReadsNoBytePastAShortElement) {
  unsetenv("POSIXLY_CORRECT");
  for (const char* text : {"x", ""}) {
    SCOPED_TRACE(text);
    std::string prog = "prog", cluster = "-ab";
    size_t size = strlen(text) + 1;
    char* tight = static_cast<char*>(malloc(size));  // the text and its NUL, nothing more
    memcpy(tight, text, size);
    char* argv[] = {prog.data(), cluster.data(), tight, nullptr};
    CaptureFd err(2);
    optind = 0;
    opterr = 1;
    EXPECT_EQ(getopt_long_only(3, argv, "ab", kWords, nullptr), 'a');
    optind = 2;
    EXPECT_EQ(getopt_long_only(3, argv, "ab", kWords, nullptr), 'b');
    EXPECT_EQ(optind, 3);
    EXPECT_EQ(err.text(), "");
    free(tight);
  }
}

// A negative optind names no element: the scan is over, and nothing before
// the vector is read or moved.
TEST(GetoptAudit, NegativeOptindEndsTheScanWithoutTouchingTheVector) {
  unsetenv("POSIXLY_CORRECT");
  std::string before = "-y", prog = "prog", x = "-x", a = "a";
  // Element -1 of the vector is "-y", which must never be looked at.
  char* storage[] = {before.data(), prog.data(), x.data(), a.data(), nullptr};
  char** argv = storage + 1;
  CaptureFd err(2);
  optind = 0;
  opterr = 1;
  EXPECT_EQ(getopt(3, argv, "x"), 'x');
  optind = -1;
  EXPECT_EQ(getopt(3, argv, "x"), -1);
  EXPECT_EQ(optind, -1);
  EXPECT_EQ(storage[0], before.data());
  EXPECT_EQ(argv[0], prog.data());
  EXPECT_EQ(err.text(), "");
}

}  // namespace
