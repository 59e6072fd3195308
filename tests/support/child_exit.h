// Test helper: the end of a forked child that does not return to the test.
// _exit skips the handlers that write a coverage build's counts, so that
// build writes them first, with the saved ids taken back (a child may have
// given up root for its body, and the counts' files are root's): what ran
// only in the child is counted too.
#pragma once

#include <unistd.h>

#if defined(TESSEL_TEST_COVERAGE)
extern "C" void __gcov_dump(void);
#endif

namespace tessel_test {

[[noreturn]] inline void exit_child(int status) {
#if defined(TESSEL_TEST_COVERAGE)
  if (seteuid(0) == 0) (void)!setegid(0);
  __gcov_dump();
#endif
  _exit(status);
}

}  // namespace tessel_test
