// DosMapCase of the Linux table: code pages through iconv.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/os2/os2_calls.h"
#include "tests/support/env_var.h"

namespace {

using tessel_test::EnvVar;

std::string raise(const std::string& text, uint32_t codepage = 0, uint32_t* rc = nullptr) {
  std::string out = text;
  Os2CountryCode country = {0, codepage};
  uint32_t result = os2_linux_calls().DosMapCase(static_cast<uint32_t>(out.size()), &country,
                                                  out.data());
  if (rc) *rc = result;
  return out;
}

TEST(Os2MapCase, RaisesByTheCodePageOfTheEnvironment) {
  EnvVar cp("TESSEL_CODEPAGE", nullptr);  // 850 by default
  // c cedilla, e acute, a grave raise to their capitals; sharp s (0xE1) and
  // y diaeresis (0x98, whose capital 850 lacks) stay.
  EXPECT_EQ(raise("ab\x87\x82\x85\xE1\x98 Z1"), "AB\x80\x90\xB7\xE1\x98 Z1");
}

TEST(Os2MapCase, PlainAsciiCodePageRaisesOnlyAsciiLetters) {
  EnvVar cp("TESSEL_CODEPAGE", "367");
  EXPECT_EQ(raise("az\x87\x82"), "AZ\x87\x82");
}

TEST(Os2MapCase, CountryRecordCodePageOverridesTheEnvironment) {
  EnvVar cp("TESSEL_CODEPAGE", "367");
  EXPECT_EQ(raise("\x87", 850), "\x80");
}

TEST(Os2MapCase, UnknownCodePageFailsButStillRaisesAscii) {
  EnvVar cp("TESSEL_CODEPAGE", "99999");
  uint32_t rc = 0;
  EXPECT_EQ(raise("ab\x87", 0, &rc), "AB\x87");
  EXPECT_NE(rc, 0u);
}

}  // namespace
