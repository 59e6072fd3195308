// The one translation of Linux errno values into the old platform's codes.
#include <errno.h>
#include <gtest/gtest.h>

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

}  // namespace
