#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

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
