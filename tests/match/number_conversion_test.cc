/*
 * Runs xstrtol and xstrtoul over two tables of texts and checks the status, the stored value and
 * the end position of each row. Both loops preload the result with kUnset, so a row with a failing
 * status also shows that the result was left alone. A separate test passes a null end pointer.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "tessel.h"

namespace {

// No STRTOL_OK row expects this value, so such a row cannot pass on the preload alone.
constexpr int64_t kUnset = -7;  // the result keeps this when nothing is stored

struct NumberCase {
  const char* text;
  // Null and a list treat an unlisted trailing character differently: "12k" with null is a bad
  // suffix, while "12x" with "bkm" succeeds and stops at the 'x'. A listed letter can still be
  // refused, as 'z' is in "12z".
  const char* suffixes;
  strtol_status status;
  // 64 bits hold both extremes of the tables, -2147483648 and 4294967295.
  int64_t value;  // kUnset unless the status is STRTOL_OK
  // An applied suffix is counted, so "12k" ends at 3. On overflow or a bad suffix the end stays at
  // the suffix: "2097152k" ends at 7. A refused base leaves it at 0.
  int end;        // offset of *END after the call
  // Base 0 takes the base from the text's prefix, so "010" is 8 and "0x10" is 16.
  int base = 10;
};

// Signed: the limits are -2^31 and 2^31-1 divided by the multiplier.
const NumberCase kSignedCases[] = {
    {"", nullptr, STRTOL_INVALID, kUnset, 0},
    {"k", "k", STRTOL_INVALID, kUnset, 0},
    {"-", nullptr, STRTOL_INVALID, kUnset, 0},
    {"12", nullptr, STRTOL_OK, 12, 2},
    {"  -12", nullptr, STRTOL_OK, -12, 5},
    {"12k", nullptr, STRTOL_BAD_SUFFIX, kUnset, 2},
    {"12 ", nullptr, STRTOL_BAD_SUFFIX, kUnset, 2},
    {"12k", "bkm", STRTOL_OK, 12288, 3},
    {"12kb", "bkm", STRTOL_OK, 12288, 3},  // one letter at most
    {"12x", "bkm", STRTOL_OK, 12, 2},      // the caller judges the 'x'
    {"12", "bkm", STRTOL_OK, 12, 2},
    {"12w", "bkmw", STRTOL_OK, 24, 3},
    {"12w", "bkm", STRTOL_OK, 12, 2},
    {"12B", "B", STRTOL_OK, 12288, 3},
    {"12c", "c", STRTOL_OK, 12, 3},
    {"12z", "z", STRTOL_BAD_SUFFIX, kUnset, 2},
    {"2147483647c", "c", STRTOL_OK, 2147483647, 11},
    {"2097151k", "k", STRTOL_OK, 2147482624, 8},
    {"2097152k", "k", STRTOL_OVERFLOW, kUnset, 7},
    {"-2097152k", "k", STRTOL_OK, -2147483648LL, 9},
    {"-2097153k", "k", STRTOL_OVERFLOW, kUnset, 8},
    {"4194303b", "b", STRTOL_OK, 2147483136, 8},
    {"4194304b", "b", STRTOL_OVERFLOW, kUnset, 7},
    {"-4194304b", "b", STRTOL_OK, -2147483648LL, 9},
    {"-4194305b", "b", STRTOL_OVERFLOW, kUnset, 8},
    {"2047m", "m", STRTOL_OK, 2146435072, 5},
    {"2048m", "m", STRTOL_OVERFLOW, kUnset, 4},
    {"-2048m", "m", STRTOL_OK, -2147483648LL, 6},
    {"-2049m", "m", STRTOL_OVERFLOW, kUnset, 5},
    {"1073741823w", "w", STRTOL_OK, 2147483646, 11},
    {"1073741824w", "w", STRTOL_OVERFLOW, kUnset, 10},
    {"-1073741824w", "w", STRTOL_OK, -2147483648LL, 12},
    {"2147483647", nullptr, STRTOL_OK, 2147483647, 10},
    {"2147483648", nullptr, STRTOL_OVERFLOW, kUnset, 10},  // fits this host's long
    {"-2147483648", nullptr, STRTOL_OK, -2147483648LL, 11},
    {"-2147483649", nullptr, STRTOL_OVERFLOW, kUnset, 11},
    {"99999999999", nullptr, STRTOL_OVERFLOW, kUnset, 11},
    {"99999999999999999999", nullptr, STRTOL_OVERFLOW, kUnset, 20},
    {"0x10", nullptr, STRTOL_OK, 16, 4, 0},
    {"010", nullptr, STRTOL_OK, 8, 3, 0},
    {"ff", "k", STRTOL_OK, 255, 2, 16},
    {"12", nullptr, STRTOL_OVERFLOW, kUnset, 0, 1},  // the conversion refuses base 1
};

// Unsigned: upper limits only; "-N" is N negated in 32 bits.
const NumberCase kUnsignedCases[] = {
    {"", nullptr, STRTOL_INVALID, kUnset, 0},
    {"12kb", "bkm", STRTOL_OK, 12288, 3},
    {"2097152k", "k", STRTOL_OK, 2147483648LL, 8},
    {"4194303k", "k", STRTOL_OK, 4294966272LL, 8},
    {"4194304k", "k", STRTOL_OVERFLOW, kUnset, 7},
    {"8388607b", "b", STRTOL_OK, 4294966784LL, 8},
    {"8388608b", "b", STRTOL_OVERFLOW, kUnset, 7},
    {"4095m", "m", STRTOL_OK, 4293918720LL, 5},
    {"4096m", "m", STRTOL_OVERFLOW, kUnset, 4},
    {"2147483647w", "w", STRTOL_OK, 4294967294LL, 11},
    {"2147483648w", "w", STRTOL_OVERFLOW, kUnset, 10},
    {"4294967295", nullptr, STRTOL_OK, 4294967295LL, 10},
    {"4294967296", nullptr, STRTOL_OVERFLOW, kUnset, 10},
    {"99999999999", nullptr, STRTOL_OVERFLOW, kUnset, 11},
    {"-1", nullptr, STRTOL_OK, 4294967295LL, 2},
    {" -4294967295", nullptr, STRTOL_OK, 1, 12},
    {"-4294967296", nullptr, STRTOL_OVERFLOW, kUnset, 11},
    {"-18446744073709551615", nullptr, STRTOL_OVERFLOW, kUnset, 21},
    {"-1k", "k", STRTOL_OVERFLOW, kUnset, 2},  // 4294967295 before the suffix
    {"-0", nullptr, STRTOL_OK, 0, 2},
    {"0xffffffff", nullptr, STRTOL_OK, 4294967295LL, 10, 0},
    {" \n-0xffff", nullptr, STRTOL_OVERFLOW, kUnset, 0, 1},  // found by fuzzing
    {"12", nullptr, STRTOL_OVERFLOW, kUnset, 0, 37},
};

std::string describe(const NumberCase& c) {
  // Suffixes may be null, and appending a null pointer to a std::string is undefined.
  return std::string("'") + c.text + "' suffixes " + (c.suffixes ? c.suffixes : "(null)") +
         " base " + std::to_string(c.base);
}

// For 'k', 2097151 * 1024 = 2147482624 still fits, while 2097152 * 1024 is 2^31, one too many. The
// negative side reaches one step further: -2097152k is exactly -2^31.
TEST(Xstrtol, ConvertsChecksAndScales) {
  for (const auto& c : kSignedCases) {
    SCOPED_TRACE(describe(c));
    int32_t result = kUnset;
    char* end = nullptr;
    EXPECT_EQ(xstrtol(c.text, &end, c.base, &result, c.suffixes), c.status);
    EXPECT_EQ(result, c.value);
    EXPECT_EQ(end - c.text, c.end);
  }
}

// The digits must fit in 32 bits before negation: " -4294967295" gives 2^32 - 4294967295 = 1, but
// "-4294967296" overflows.
TEST(Xstrtoul, ConvertsChecksAndScalesIn32Bits) {
  for (const auto& c : kUnsignedCases) {
    SCOPED_TRACE(describe(c));
    uint32_t result = static_cast<uint32_t>(kUnset);
    char* end = nullptr;
    EXPECT_EQ(xstrtoul(c.text, &end, c.base, &result, c.suffixes), c.status);
    // The cast turns kUnset into 4294967289, the same wrapped value that was preloaded, and leaves
    // the other expected values unchanged.
    EXPECT_EQ(result, static_cast<uint32_t>(c.value));
    EXPECT_EQ(end - c.text, c.end);
  }
}

// Covers an applied suffix, a refused one and a plain number; 3k must still store 3 * 1024 = 3072.
TEST(Xstrtol, EndMayBeNull) {
  int32_t value = 0;
  uint32_t unsigned_value = 0;
  EXPECT_EQ(xstrtol("3k", nullptr, 10, &value, "k"), STRTOL_OK);
  EXPECT_EQ(value, 3072);
  EXPECT_EQ(xstrtoul("3x", nullptr, 10, &unsigned_value, nullptr), STRTOL_BAD_SUFFIX);
  EXPECT_EQ(xstrtoul("3", nullptr, 10, &unsigned_value, nullptr), STRTOL_OK);
  EXPECT_EQ(unsigned_value, 3u);
}

}  // namespace
