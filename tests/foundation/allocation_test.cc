#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "tests/support/host_double.h"
#include "tessel.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostDouble;

TEST(Allocation, ZeroBytesGiveAUsableBlock) {
  void* a = xmalloc(0);
  ASSERT_NE(a, nullptr);
  void* b = xrealloc(nullptr, 0);
  ASSERT_NE(b, nullptr);
  void* c = xrealloc(xmalloc(16), 0);  // may free and hand out a fresh block
  ASSERT_NE(c, nullptr);
  free(a);
  free(b);
  free(c);
}

TEST(Allocation, ReallocKeepsContentsAndCopiesAreIndependent) {
  char* text = xstrdup("hello");
  EXPECT_STREQ(text, "hello");
  text = static_cast<char*>(xrealloc(text, 1 << 20));
  EXPECT_STREQ(text, "hello");
  char* copy = xstrdup(text);
  copy[0] = 'j';
  EXPECT_STREQ(text, "hello");
  EXPECT_STREQ(copy, "jello");
  free(text);
  free(copy);
}

// A text that ends at the last byte before an unreadable page: a copy that
// read one byte past the terminator would fault.
TEST(Allocation, CopiesReadNothingPastTheTerminator) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  char* second = static_cast<char*>(area) + page;
  ASSERT_EQ(mprotect(second, page, PROT_NONE), 0);
  for (const char* text : {"abc", ""}) {
    char* at = second - strlen(text) - 1;
    memcpy(at, text, strlen(text) + 1);
    char* copy = xstrdup(at);
    EXPECT_STREQ(copy, text);
    free(copy);
  }
  munmap(area, 2 * page);
}

TEST(AllocationDeathTest, ExhaustionEndsWithStatusOneAndTheMessage) {
  // The double is made inside each statement, in the child that dies.
  EXPECT_EXIT(
      {
        set_program_name("prog");
        HostDouble host;
        host.fail({HostCall::malloc}, 1, ENOMEM);
        xmalloc(16);
      },
      ::testing::ExitedWithCode(1), "^prog: Memory exhausted\n$");
  EXPECT_EXIT(
      {
        set_program_name("prog");
        HostDouble host;
        host.fail({HostCall::malloc}, 1, ENOMEM, HostDouble::from_then_on);
        xmalloc(0);  // the retry with one byte fails too
      },
      ::testing::ExitedWithCode(1), "^prog: Memory exhausted\n$");
  EXPECT_EXIT(
      {
        set_program_name("prog");
        HostDouble host;
        host.fail({HostCall::realloc}, 1, ENOMEM);
        xrealloc(xmalloc(8), 64);
      },
      ::testing::ExitedWithCode(1), "^prog: Memory exhausted\n$");
}

TEST(Allocation, AZeroByteRequestAnsweredWithNullIsRetriedAsOneByte) {
  HostDouble host;
  host.fail({HostCall::malloc}, 1, ENOMEM);
  void* block = xmalloc(0);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(host.transcript(), "malloc 0 -> ENOMEM\nmalloc 1\n");
  free(block);
}

}  // namespace
