#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/env_var.h"
#include "tessel.h"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(Strcasecmp, FoldsCaseByTheCodePage) {
  tessel_test::EnvVar codepage("TESSEL_CODEPAGE", "850");  // before the tables are first built
  struct {
    const char* a;
    const char* b;
    int want_sign;
  } cases[] = {
      {"ABC", "abd", -1}, {"abc", "ABC", 0},  {"ab", "abc", -1},   {"abc", "ab", 1},
      {"", "", 0},        {"a", "", 1},       {"\xff", "a", 1},    // bytes count as 0-255
      {"\x90", "\x82", 0},  // E acute, upper and lower, in code page 850
      {"Z", "a", 1},        // 'z' is above 'a' once folded, unlike 'Z'
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(sign(strcasecmp(c.a, c.b)), c.want_sign);
  }
  const char* same = "Same";
  EXPECT_EQ(strcasecmp(same, same), 0);
  EXPECT_EQ(strcasecmp("a", "B"), 'a' - 'b');  // the folded bytes' difference
}

}  // namespace
