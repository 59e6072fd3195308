// Path-name strings and the access check under the effective ids. Several of
// these carry C-library names: the file is built without the compiler's
// built-in knowledge of them (a copy loop must not be folded into a call of
// the very function it implements) and includes no <string.h>, whose C++
// overloads of basename would clash with the C definition here.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host/host_calls.h"
#include "tessel.h"

extern "C" TESSEL_API char* basename(const char* path);

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

size_t length_of(const char* text) {
  const char* end = text;
  while (*end != '\0') ++end;
  return end - text;
}

// A new text holding the first LENGTH bytes of SOURCE; NULL when memory runs
// out. CAPACITY bytes are allocated (at least LENGTH + 1).
char* copy_of(const char* source, size_t length, size_t capacity) {
  char* copy = static_cast<char*>(host().malloc(capacity));
  if (copy == nullptr) return nullptr;
  __builtin_memcpy(copy, source, length);
  copy[length] = '\0';
  return copy;
}

// The ids are taken once, on first use, and never refreshed.
struct ProcessIds {
  bool fetched = false;
  uid_t real_user, effective_user;
  gid_t real_group, effective_group;
};
ProcessIds ids;

}  // namespace

extern "C" {

TESSEL_API char* basename(const char* path) {
  const char* last = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') last = p + 1;
  return const_cast<char*>(last);
}

TESSEL_API char* dirname(char* path) __THROW {
  const char* slash = nullptr;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/') slash = p;
  if (slash == nullptr) return copy_of(".", 1, 2);
  while (slash > path && slash[-1] == '/') --slash;
  size_t length = slash == path ? 1 : slash - path;
  return copy_of(path, length, length + 1);
}

TESSEL_API void strip_trailing_slashes(char* path) {
  UnixFileName(path);
  size_t length = length_of(path);
  if (length == 3 && is_ascii_letter(path[0]) && path[1] == ':' && path[2] == '/') return;
  while (length > 1 && path[length - 1] == '/') path[--length] = '\0';
}

TESSEL_API int euidaccess(const char* path, int mode) __THROW {
  if (!ids.fetched) {
    const HostCalls& sys = host();
    ids.real_user = sys.getuid();
    ids.effective_user = sys.geteuid();
    ids.real_group = sys.getgid();
    ids.effective_group = sys.getegid();
    ids.fetched = true;
  }
  if (ids.real_user == ids.effective_user && ids.real_group == ids.effective_group)
    return host().access(path, mode);

  struct stat status;
  if (host().stat(path, &status) != 0) return -1;
  unsigned wanted = mode & 07;
  if (wanted == 0) return 0;
  if (ids.effective_user == 0 && (!(wanted & 01) || (status.st_mode & 0111))) return 0;

  unsigned granted;
  if (ids.effective_user == status.st_uid)
    granted = status.st_mode >> 6;
  else if (ids.effective_group == status.st_gid)
    granted = status.st_mode >> 3;
  else
    granted = status.st_mode;
  if ((wanted & granted & 07) == wanted) return 0;
  errno = EACCES;
  return -1;
}

TESSEL_API char* stpcpy(char* destination, const char* source) __THROW {
  while ((*destination = *source++) != '\0') ++destination;
  return destination;
}

TESSEL_API char* strndup(const char* source, size_t n) __THROW {
  size_t length = 0;
  while (length < n && source[length] != '\0') ++length;
  // n + 1 bytes leave callers the room they asked for; only a count with no
  // n + 1 (the largest size, meaning "all of it") falls back to the length.
  size_t capacity = n + 1 != 0 ? n + 1 : length + 1;
  return copy_of(source, length, capacity);
}

}  // extern "C"
