#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "tessel.h"

namespace {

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

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reports an impossible request instead of returning null.
TEST(AllocationDeathTest, ExhaustionEndsWithStatusOneAndTheMessage) {
  EXPECT_EXIT(
      {
        set_program_name("prog");
        xmalloc(SIZE_MAX / 2);
      },
      ::testing::ExitedWithCode(1), "^prog: Memory exhausted\n$");
  EXPECT_EXIT(
      {
        set_program_name("prog");
        xrealloc(xmalloc(8), SIZE_MAX / 2);
      },
      ::testing::ExitedWithCode(1), "^prog: Memory exhausted\n$");
}
#endif

}  // namespace
