/*
 * Checks two path helpers: fix_colon, which returns either its argument or a new heap string that
 * the caller must free, and UnixFileName, which rewrites backslashes directly in the caller's
 * buffer.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tessel.h"

namespace {

TEST(FixColon, BareDriveGetsADot) {
  char name[] = "A:";
  char* fixed = fix_colon(name);
  ASSERT_NE(fixed, name);
  EXPECT_STREQ(fixed, "A:.");
  free(fixed);
}

TEST(FixColon, AnythingElseIsReturnedAsGiven) {
  for (const char* text : {"A:/x", "", "abc", ":x", "C:."}) {
    SCOPED_TRACE(text);
    std::string copy = text;
    // Comparing pointers, not text, shows that no copy was made, so nothing is freed here.
    EXPECT_EQ(fix_colon(copy.data()), copy.data());
    EXPECT_EQ(copy, text);
  }
}

TEST(UnixFileName, BackslashesBecomeSlashesAndNothingElseChanges) {
  struct Case { const char* in; const char* want; };
  const Case cases[] = {
      {"a\\b\\\\c", "a/b//c"},
      {"C:\\Dir\\", "C:/Dir/"},  // case, drive and trailing separator stay
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    UnixFileName(text.data());
    EXPECT_EQ(text, c.want);
  }
}

}  // namespace
