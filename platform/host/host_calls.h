// platform/host/host_calls.h -- every call the libraries make into the kernel
// or into the C library's stateful services, named once in HOST_CALLS. The
// call table, its Linux defaults and the test double (tests/support) are all
// generated from that list; library code writes host().stat(path, &st) and
// never ::stat(path, &st). The C library's conversions (localtime_r,
// mktime, strftime), the string functions and the stdio streams a caller
// hands in are not host calls: they cannot fail in a way a test would
// script. They are not all pure, though: mktime sets the zone up again from
// TZ on every call, as tzset does, so it follows a change of TZ at once.
#pragma once

#include <dirent.h>
#include <iconv.h>
#include <locale.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>

#include <type_traits>

// X(returns, name, (parameters), (arguments), forwards_to, kind, (transcript))
//   forwards_to the function the Linux table calls.
//   kind        how the call fails and what it does to the process's
//               resources, as the test double counts them:
//                 fails        fails as -1 (a pointer: null) with errno;
//                 never        cannot fail;
//                 opens        fails like `fails`; success yields a descriptor
//                              or stream;
//                 opens_handle like `opens`, but fails as the pointer -1
//                              (a conversion descriptor);
//                 closes       releases its descriptor or stream even when it
//                              then reports failure (as Linux does);
//                 allocates    fails with null; success yields a block;
//                 reallocates  like `allocates`, from null; otherwise moves
//                              a block, and gives it back for size 0;
//                 frees        gives a block back; cannot fail.
//   transcript  printf arguments for the double's line after the call's name;
//               () prints the name alone.
// The names are the C library's; the parameters are fixed where the C
// library's are variadic (open, ioctl).
#define HOST_CALLS(X)                                                                             \
  /* Descriptors and files */                                                                     \
  X(int, open, (const char* path, int flags, mode_t mode), (path, flags, mode), ::open, opens,    \
    ("%s", path))                                                                                 \
  X(int, close, (int fd), (fd), ::close, closes, ("%d", fd))                                      \
  X(ssize_t, read, (int fd, void* buffer, size_t size), (fd, buffer, size), ::read, fails,        \
    ("%d %zu", fd, size))                                                                         \
  X(ssize_t, write, (int fd, const void* data, size_t size), (fd, data, size), ::write, fails,    \
    ("%d %zu", fd, size))                                                                         \
  X(ssize_t, pread, (int fd, void* buffer, size_t size, off_t at), (fd, buffer, size, at),        \
    ::pread, fails, ("%d %zu %lld", fd, size, static_cast<long long>(at)))                        \
  X(ssize_t, pwrite, (int fd, const void* data, size_t size, off_t at), (fd, data, size, at),     \
    ::pwrite, fails, ("%d %zu %lld", fd, size, static_cast<long long>(at)))                       \
  X(off_t, lseek, (int fd, off_t offset, int whence), (fd, offset, whence), ::lseek, fails,       \
    ("%d %lld %d", fd, static_cast<long long>(offset), whence))                                   \
  X(int, ioctl, (int fd, unsigned long request, void* arg), (fd, request, arg), ::ioctl, fails,   \
    ("%d %#lx", fd, request))                                                                     \
  X(int, flock, (int fd, int operation), (fd, operation), ::flock, fails,                         \
    ("%d %d", fd, operation))                                                                     \
  X(FILE*, fopen, (const char* path, const char* mode), (path, mode), ::fopen, opens,             \
    ("%s %s", path, mode))                                                                        \
  X(int, fclose, (FILE* stream), (stream), ::fclose, closes, ())                                  \
  /* Status, creation and permissions */                                                          \
  X(int, stat, (const char* path, struct stat* status), (path, status), ::stat, fails,            \
    ("%s", path))                                                                                 \
  X(int, fstat, (int fd, struct stat* status), (fd, status), ::fstat, fails, ("%d", fd))          \
  X(int, statx,                                                                                   \
    (int dir, const char* path, int flags, unsigned int mask, struct statx* status),              \
    (dir, path, flags, mask, status), ::statx, fails, ("%s %#x", path, mask))                     \
  X(int, utimensat, (int dir, const char* path, const struct timespec* times, int flags),         \
    (dir, path, times, flags), ::utimensat, fails, ("%s", path))                                  \
  X(int, statvfs, (const char* path, struct statvfs* status), (path, status), ::statvfs,          \
    fails, ("%s", path))                                                                          \
  X(int, mkdir, (const char* path, mode_t mode), (path, mode), ::mkdir, fails,                    \
    ("%s %04o", path, static_cast<unsigned>(mode)))                                               \
  X(int, chmod, (const char* path, mode_t mode), (path, mode), ::chmod, fails,                    \
    ("%s %04o", path, static_cast<unsigned>(mode)))                                               \
  X(mode_t, umask, (mode_t mask), (mask), ::umask, never,                                         \
    ("%04o", static_cast<unsigned>(mask)))                                                        \
  X(int, access, (const char* path, int mode), (path, mode), ::access, fails,                     \
    ("%s %d", path, mode))                                                                        \
  X(char*, realpath, (const char* path, char* resolved), (path, resolved), ::realpath, fails,     \
    ("%s", path))                                                                                 \
  X(long, pathconf, (const char* path, int name), (path, name), ::pathconf, fails,                \
    ("%s %d", path, name))                                                                        \
  /* Extended attributes */                                                                       \
  X(ssize_t, getxattr, (const char* path, const char* name, void* value, size_t size),            \
    (path, name, value, size), ::getxattr, fails, ("%s %s %zu", path, name, size))                \
  X(int, setxattr,                                                                                \
    (const char* path, const char* name, const void* value, size_t size, int flags),              \
    (path, name, value, size, flags), ::setxattr, fails, ("%s %s %zu", path, name, size))         \
  X(ssize_t, listxattr, (const char* path, char* list, size_t size), (path, list, size),          \
    ::listxattr, fails, ("%s %zu", path, size))                                                   \
  X(int, removexattr, (const char* path, const char* name), (path, name), ::removexattr,          \
    fails, ("%s %s", path, name))                                                                 \
  /* Directories and the working directory */                                                     \
  X(DIR*, opendir, (const char* path), (path), ::opendir, opens, ("%s", path))                    \
  X(struct dirent*, readdir, (DIR* dir), (dir), ::readdir, fails, ())                             \
  X(void, rewinddir, (DIR* dir), (dir), ::rewinddir, never, ())                                   \
  X(int, closedir, (DIR* dir), (dir), ::closedir, closes, ())                                     \
  X(char*, getcwd, (char* buffer, size_t size), (buffer, size), ::getcwd, fails, ("%zu", size))   \
  X(int, chdir, (const char* path), (path), ::chdir, fails, ("%s", path))                         \
  /* The process: ids, environment, the old platform's indicator */                               \
  X(uid_t, getuid, (), (), ::getuid, never, ())                                                   \
  X(uid_t, geteuid, (), (), ::geteuid, never, ())                                                 \
  X(gid_t, getgid, (), (), ::getgid, never, ())                                                   \
  X(gid_t, getegid, (), (), ::getegid, never, ())                                                 \
  X(pid_t, getpid, (), (), ::getpid, never, ())                                                   \
  X(char*, getenv, (const char* name), (name), ::getenv, never, ("%s", name))                     \
  X(bool, runs_under_os2, (), (), host_linux_runs_under_os2, never, ())                           \
  /* Clock and zone */                                                                            \
  X(time_t, time, (time_t* out), (out), ::time, fails, ())                                        \
  X(int, clock_settime, (clockid_t clock, const struct timespec* when), (clock, when),            \
    ::clock_settime, fails,                                                                       \
    ("%d %lld", static_cast<int>(clock), static_cast<long long>(when->tv_sec)))                   \
  X(void, tzset, (), (), ::tzset, never, ())                                                      \
  /* Character sets: code-page converters and locale objects */                                   \
  X(iconv_t, iconv_open, (const char* to, const char* from), (to, from), ::iconv_open,            \
    opens_handle, ("%s %s", to, from))                                                            \
  X(int, iconv_close, (iconv_t converter), (converter), ::iconv_close, closes, ())                \
  X(locale_t, newlocale, (int categories, const char* name, locale_t base),                       \
    (categories, name, base), ::newlocale, allocates, ("%#x %s", categories, name))               \
  X(void, freelocale, (locale_t object), (object), ::freelocale, frees, ())                       \
  /* Memory */                                                                                    \
  X(void*, malloc, (size_t size), (size), ::malloc, allocates, ("%zu", size))                     \
  X(void*, realloc, (void* block, size_t size), (block, size), ::realloc, reallocates,            \
    ("%zu", size))                                                                                \
  X(void, free, (void* block), (block), ::free, frees, ())

enum class HostCallKind {
  fails, never, opens, opens_handle, closes, allocates, reallocates, frees
};

// What a failed call of KIND returns: null for a pointer (the pointer -1 for
// opens_handle), -1 otherwise.
template <typename R>
R host_failure_value(HostCallKind kind) {
  if constexpr (std::is_pointer_v<R>)
    return kind == HostCallKind::opens_handle ? reinterpret_cast<R>(-1) : nullptr;
  else
    return static_cast<R>(-1);
}

// Whether a call of KIND can be made to fail.
constexpr bool host_call_kind_can_fail(HostCallKind kind) {
  return kind != HostCallKind::never && kind != HostCallKind::frees;
}

// The list's names and kinds, in its order, for the test double and the
// test-only preload library.
inline constexpr const char* kHostCallNames[] = {
#define HOST_CALL_NAME(returns, name, ...) #name,
    HOST_CALLS(HOST_CALL_NAME)
#undef HOST_CALL_NAME
};
inline constexpr HostCallKind kHostCallKinds[] = {
#define HOST_CALL_KIND(returns, name, parameters, arguments, forwards_to, kind, transcript)       \
  HostCallKind::kind,
    HOST_CALLS(HOST_CALL_KIND)
#undef HOST_CALL_KIND
};

struct HostCalls {
#define HOST_CALL_MEMBER(returns, name, parameters, arguments, forwards_to, kind, transcript)     \
  returns(*name) parameters;
  HOST_CALLS(HOST_CALL_MEMBER)
#undef HOST_CALL_MEMBER
};

// The old platform's indicator: whether the process runs under its kernel.
// Here platform/os2 serves that kernel's calls, so the Linux answer is yes.
bool host_linux_runs_under_os2();

namespace host_detail {
extern const HostCalls* in_force;
}

// The table library code calls through: the Linux table unless a test
// installed another. Reading it is one pointer load, so calls through it are
// as thread-safe as the calls themselves.
inline const HostCalls& host() { return *host_detail::in_force; }
// Tests only, before they start threads: make TABLE the table in force
// (null: the Linux table again); returns the previous one.
const HostCalls* host_install(const HostCalls* table);
// The Linux table, for a test double to wrap.
const HostCalls& host_linux_calls();
