// The seam between lib/os2 and the kernel substitute: one table of calls,
// Linux's unless a test installed another, and the one translation of Linux
// errno values into the old platform's return codes.
#include "platform/os2/os2_calls.h"

#include <errno.h>

#include "platform/os2/os2_linux.h"

namespace {

// The old platform's calls answer through their return codes only and never
// touch the C library's errno; the Linux calls beneath them do, so each one
// gives the caller's errno back.
#define OS2_LINUX_CALL(returns, name, parameters, arguments, forwards_to, handles, transcript) \
  returns linux_##name parameters {                                                            \
    int saved = errno;                                                                         \
    returns rc = forwards_to arguments;                                                        \
    errno = saved;                                                                             \
    return rc;                                                                                 \
  }
OS2_CALLS(OS2_LINUX_CALL)
#undef OS2_LINUX_CALL

constexpr Os2Calls kLinuxCalls = {
#define OS2_LINUX_ENTRY(returns, name, ...) .name = linux_##name,
    OS2_CALLS(OS2_LINUX_ENTRY)
#undef OS2_LINUX_ENTRY
};
const Os2Calls* current = &kLinuxCalls;

}  // namespace

const Os2Calls& os2() { return *current; }
const Os2Calls& os2_linux_calls() { return kLinuxCalls; }

const Os2Calls* os2_install(const Os2Calls* t) {
  const Os2Calls* old = current;
  current = t != nullptr ? t : &kLinuxCalls;
  return old;
}

// Linux errno -> the old platform's return code. Anything unlisted is a
// general failure.
#define OS2_ERRNO_MAP(X)                                                             \
  X(ENOENT, OS2_ERROR_FILE_NOT_FOUND)                                                \
  X(ENOTDIR, OS2_ERROR_PATH_NOT_FOUND)                                               \
  X(ELOOP, OS2_ERROR_PATH_NOT_FOUND)                                                 \
  X(EMFILE, OS2_ERROR_TOO_MANY_OPEN_FILES)                                           \
  X(ENFILE, OS2_ERROR_TOO_MANY_OPEN_FILES)                                           \
  X(EACCES, OS2_ERROR_ACCESS_DENIED)                                                 \
  X(EPERM, OS2_ERROR_ACCESS_DENIED)                                                  \
  X(EISDIR, OS2_ERROR_ACCESS_DENIED)                                                 \
  X(EBADF, OS2_ERROR_INVALID_HANDLE)                                                 \
  X(ENOMEM, OS2_ERROR_NOT_ENOUGH_MEMORY)                                             \
  X(EROFS, OS2_ERROR_WRITE_PROTECT)                                                  \
  X(ENOMEDIUM, OS2_ERROR_NOT_READY)                                                  \
  X(ENXIO, OS2_ERROR_NOT_READY)                                                      \
  X(ENODEV, OS2_ERROR_NOT_READY)                                                     \
  X(EIO, OS2_ERROR_GEN_FAILURE)                                                      \
  X(EWOULDBLOCK, OS2_ERROR_SHARING_VIOLATION)                                        \
  X(EBUSY, OS2_ERROR_DRIVE_LOCKED)                                                   \
  X(EEXIST, OS2_ERROR_FILE_EXISTS)                                                   \
  X(EINVAL, OS2_ERROR_INVALID_PARAMETER)                                             \
  X(ERANGE, OS2_ERROR_BUFFER_OVERFLOW)                                               \
  X(ENOSPC, OS2_ERROR_DISK_FULL)                                                     \
  X(EDQUOT, OS2_ERROR_DISK_FULL)                                                     \
  X(ENOTEMPTY, OS2_ERROR_DIR_NOT_EMPTY)                                              \
  X(ENAMETOOLONG, OS2_ERROR_FILENAME_EXCED_RANGE)                                    \
  X(E2BIG, OS2_ERROR_EAS_DIDNT_FIT)                                                  \
  X(ENOTSUP, OS2_ERROR_EAS_NOT_SUPPORTED)

uint32_t os2_from_errno(int err) {
  switch (err) {
    case 0:
      return OS2_NO_ERROR;
#define OS2_ERRNO_CASE(e, code) \
  case e:                       \
    return code;
    OS2_ERRNO_MAP(OS2_ERRNO_CASE)
#undef OS2_ERRNO_CASE
    default:
      return OS2_ERROR_GEN_FAILURE;
  }
}
