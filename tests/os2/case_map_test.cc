// National case tables built from a scripted case mapping of the platform.
#include <gtest/gtest.h>

#include <map>

#include "lib/os2/os2_internal.h"
#include "tests/support/host_double.h"
#include "tessel.h"

namespace {

using tessel_test::HostDouble;

// The raising the scripted platform applies besides a-z, and its call count.
using Raise = std::map<unsigned char, unsigned char>;
// The scripted call has no parameter for test data, so it reads these globals; CaseTables sets
// both before a test's first lookup.
Raise national;
int map_calls = 0;

uint32_t scripted_map_case(uint32_t length, const Os2CountryCode* country, char* buffer) {
  ++map_calls;
  EXPECT_EQ(length, 256u);
  EXPECT_EQ(country->country, 0u);
  EXPECT_EQ(country->codepage, 0u);
  for (uint32_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(buffer[i]);
    if (c >= 'a' && c <= 'z') buffer[i] = static_cast<char>(c - 32);
    // Looks up the byte as it was before raising, so an entry for one of a-z would override the
    // plain ASCII result.
    auto it = national.find(c);
    if (it != national.end()) buffer[i] = static_cast<char>(it->second);
  }
  return 0;
}

// Installs one script for the life of a test. The tables outlive the object, so they are dropped
// at both ends: at the start to forget earlier results, at the end so that no later test sees this
// script's letters.
class CaseTables {
 public:
  explicit CaseTables(Raise raise) {
    national = std::move(raise);
    map_calls = 0;
    host_.os2().DosMapCase = scripted_map_case;
    // Must follow the installation above, since the next lookup rebuilds the tables through
    // DosMapCase.
    os2_reset_case_tables();
  }
  ~CaseTables() { os2_reset_case_tables(); }

 private:
  HostDouble host_;
};

TEST(CaseMapping, WithoutNationalLettersIsPlainAsciiAndSharpS) {
  CaseTables tables(Raise{});
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    bool lower = (c >= 'a' && c <= 'z'), upper = (c >= 'A' && c <= 'Z');
    // Code 225 counts as lower case although ToUpper returns it unchanged.
    EXPECT_EQ(IsLower(c), lower || c == 225);
    EXPECT_EQ(IsUpper(c), upper);
    EXPECT_EQ(ToUpper(c), lower ? c - 32 : c);
    EXPECT_EQ(ToLower(c), upper ? c + 32 : c);
  }
}

TEST(CaseMapping, NationalLettersMapBothWays) {
  CaseTables tables(Raise{{0x87, 0x80}});  // c with cedilla in code page 850
  EXPECT_EQ(IsLower(0x87), 1);
  EXPECT_EQ(IsUpper(0x80), 1);
  EXPECT_EQ(IsUpper(0x87), 0);
  EXPECT_EQ(IsLower(0x80), 0);
  EXPECT_EQ(ToLower(0x80), 0x87);
  EXPECT_EQ(ToUpper(0x87), 0x80);
}

TEST(CaseMapping, SharedUpperCaseLowersToTheLowestCode) {
  CaseTables tables(Raise{{0xA0, 0xB7}, {0x85, 0xB7}, {0xC6, 0xB7}});
  // 0x85, 0xA0 and 0xC6 all raise to 0xB7, which can lower to one code only, so 0xA0 raised and
  // lowered again ends as 0x85.
  EXPECT_EQ(ToLower(0xB7), 0x85);
  EXPECT_EQ(ToUpper(0xA0), 0xB7);
  EXPECT_EQ(ToUpper(0xC6), 0xB7);
}

TEST(CaseMapping, CapitalLettersAlwaysLowerToTheirSmallLetters) {
  // Code 5 raising to 'B' would otherwise win as the lowest code.
  CaseTables tables(Raise{{0x05, 'B'}, {0x82, 'E'}});
  EXPECT_EQ(ToLower('B'), 'b');
  EXPECT_EQ(ToLower('E'), 'e');
  EXPECT_EQ(IsLower(0x05), 1);
}

TEST(CaseMapping, SharpSIsLowerEvenWhenRaisingKeepsIt) {
  CaseTables tables(Raise{});
  EXPECT_EQ(ToUpper(225), 225);
  EXPECT_EQ(IsLower(225), 1);
  EXPECT_EQ(IsUpper(225), 0);
}

TEST(CaseMapping, ConversionsUseTheLowByteAndTestsRefuseOtherCodes) {
  CaseTables tables(Raise{{0x87, 0x80}});
  // 0x141 keeps its low byte 0x41, 'A', which lowers to 'a'.
  EXPECT_EQ(ToLower(0x141), 'a');
  EXPECT_EQ(ToUpper(0x161), 'A');
  EXPECT_EQ(ToUpper(-121), 0x80);  // (signed char)0x87
  EXPECT_EQ(IsLower(-121), 0);     // outside 0-255: no letter, no read outside the table
  EXPECT_EQ(IsLower(-1), 0);
  EXPECT_EQ(IsUpper(256 + 'A'), 0);
}

TEST(CaseMapping, TablesAreBuiltOnceOnFirstUse) {
  CaseTables tables(Raise{});
  // Neither the reset nor the setup builds the tables; the first of the four lookups below does.
  EXPECT_EQ(map_calls, 0);
  ToUpper('a');
  IsLower('a');
  IsUpper('A');
  ToLower('A');
  EXPECT_EQ(map_calls, 1);
}

}  // namespace
