// The Linux table of the old platform's calls: errno translation, code pages.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/os2/os2_calls.h"

namespace {

struct ErrnoRow {
  int err;
  uint32_t code;
};
// The old platform's codes, from its published error list.
constexpr ErrnoRow kErrnoRows[] = {
    {0, 0},             {ENOENT, 2},      {ENOTDIR, 3},    {ELOOP, 3},     {EMFILE, 4},
    {ENFILE, 4},        {EACCES, 5},      {EPERM, 5},      {EISDIR, 5},    {EBADF, 6},
    {ENOMEM, 8},        {EROFS, 19},      {ENOMEDIUM, 21}, {ENXIO, 21},    {ENODEV, 21},
    {EIO, 31},          {EWOULDBLOCK, 32}, {EBUSY, 108},   {EEXIST, 80},   {EINVAL, 87},
    {ERANGE, 111},      {ENOSPC, 112},    {EDQUOT, 112},   {ENOTEMPTY, 145},
    {ENAMETOOLONG, 206}, {E2BIG, 275},    {ENOTSUP, 282},
    {EPIPE, 31},  // anything unlisted is a general failure
};

TEST(Os2Errno, EachLinuxErrorHasItsReturnCode) {
  for (const auto& row : kErrnoRows) {
    SCOPED_TRACE(row.err);
    EXPECT_EQ(os2_from_errno(row.err), row.code);
  }
}

class CodePage {
 public:
  explicit CodePage(const char* value) {
    const char* old = getenv("TESSEL_CODEPAGE");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) setenv("TESSEL_CODEPAGE", value, 1);
    else unsetenv("TESSEL_CODEPAGE");
  }
  ~CodePage() {
    if (had_) setenv("TESSEL_CODEPAGE", old_.c_str(), 1);
    else unsetenv("TESSEL_CODEPAGE");
  }

 private:
  bool had_;
  std::string old_;
};

std::string raise(const std::string& text, uint32_t codepage = 0, uint32_t* rc = nullptr) {
  std::string out = text;
  Os2CountryCode country = {0, codepage};
  uint32_t result = os2_linux_calls().DosMapCase(static_cast<uint32_t>(out.size()), &country,
                                                  out.data());
  if (rc) *rc = result;
  return out;
}

TEST(Os2MapCase, RaisesByTheCodePageOfTheEnvironment) {
  CodePage cp(nullptr);  // 850 by default
  // c cedilla, e acute, a grave raise to their capitals; sharp s (0xE1) and
  // y diaeresis (0x98, whose capital 850 lacks) stay.
  EXPECT_EQ(raise("ab\x87\x82\x85\xE1\x98 Z1"), "AB\x80\x90\xB7\xE1\x98 Z1");
}

TEST(Os2MapCase, PlainAsciiCodePageRaisesOnlyAsciiLetters) {
  CodePage cp("367");
  EXPECT_EQ(raise("az\x87\x82"), "AZ\x87\x82");
}

TEST(Os2MapCase, CountryRecordCodePageOverridesTheEnvironment) {
  CodePage cp("367");
  EXPECT_EQ(raise("\x87", 850), "\x80");
}

TEST(Os2MapCase, UnknownCodePageFailsButStillRaisesAscii) {
  CodePage cp("99999");
  uint32_t rc = 0;
  EXPECT_EQ(raise("ab\x87", 0, &rc), "AB\x87");
  EXPECT_NE(rc, 0u);
}

}  // namespace
