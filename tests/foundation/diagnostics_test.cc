/*
 * Checks error() by the exact bytes it leaves on descriptor 2: program name, formatted message,
 * optional system text, newline. Status zero returns, so those tests capture in process; a nonzero
 * status exits, so those statements run in a death-test child.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tests/support/capture.h"
#include "tessel.h"

using tessel_test::CaptureFd;

namespace {

TEST(Error, StatusZeroPrintsOneLineAndReturns) {
  set_program_name("prog");
  CaptureFd err(2);
  error(0, 0, "value %d", 5);
  EXPECT_EQ(err.text(), "prog: value 5\n");
}

TEST(Error, ErrorNumberAppendsTheSystemText) {
  set_program_name("prog");
  CaptureFd err(2);
  error(0, ENOENT, "cannot open `%s'", "x");
  // The tail comes from strerror itself, so the check holds whatever wording the C library uses.
  EXPECT_EQ(err.text(), std::string("prog: cannot open `x': ") + strerror(ENOENT) + "\n");
}

TEST(ErrorDeathTest, NonZeroStatusEndsTheProcessAfterTheLine) {
  EXPECT_EXIT(
      {
        set_program_name("prog");
        error(2, 0, "bad");
      },
      ::testing::ExitedWithCode(2), "^prog: bad\n$");
}

TEST(ErrorDeathTest, PendingStandardOutputComesFirst) {
  // Both streams go to one pipe; the unterminated output must precede the
  // diagnostic.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        set_program_name("prog");
        fputs("partial", stdout);
        error(3, 0, "late");
      },
      ::testing::ExitedWithCode(3), "^partialprog: late\n$");
}

}  // namespace
