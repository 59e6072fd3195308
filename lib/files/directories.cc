// Reading a directory's names into one block, and finding, saving and
// restoring the working directory. Creating directories is left to
// make_path, beside this file.
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/host/host_calls.h"
#include "tessel.h"

namespace {

constexpr size_t kNameListGrowth = 1024;
constexpr long kFallbackPathMax = 1024;
constexpr size_t kCwdGrowth = 32;

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// readdir() gives null both at the end and on a failure; only errno tells
// them apart, and a failure must not pass for a shorter directory.
struct dirent* next_entry(DIR* dir, bool* failed) {
  errno = 0;
  struct dirent* entry = host().readdir(dir);
  *failed = entry == nullptr && errno != 0;
  return entry;
}

// Close DIR and release BLOCK after a failure, keeping the failure's errno.
char* abandon(DIR* dir, char* block) {
  int saved = errno;
  host().closedir(dir);
  host().free(block);
  errno = saved;
  return nullptr;
}

}  // namespace

extern "C" {

TESSEL_API char* savedir(const char* path) {
  const HostCalls& sys = host();
  DIR* dir = sys.opendir(path);
  if (dir == nullptr) return nullptr;

  // The first pass counts "." and ".." too: their five bytes leave room for
  // the final NUL, so the block grows only when the directory has no such
  // entries or changed between the passes.
  size_t size = 0;
  bool failed;
  while (struct dirent* entry = next_entry(dir, &failed)) size += strlen(entry->d_name) + 1;
  if (failed) return abandon(dir, nullptr);

  sys.rewinddir(dir);
  if (size == 0) size = 1;
  char* block = static_cast<char*>(sys.malloc(size));
  if (block == nullptr) return abandon(dir, nullptr);

  size_t used = 0;
  while (struct dirent* entry = next_entry(dir, &failed)) {
    if (is_dot_or_dot_dot(entry->d_name)) continue;
    size_t length = strlen(entry->d_name);
    if (used + length + 2 > size) {
      size_t short_by = used + length + 2 - size;
      size += (short_by + kNameListGrowth - 1) / kNameListGrowth * kNameListGrowth;
      char* grown = static_cast<char*>(sys.realloc(block, size));
      if (grown == nullptr) return abandon(dir, block);
      block = grown;
    }
    memcpy(block + used, entry->d_name, length + 1);
    used += length + 1;
  }
  if (failed) return abandon(dir, block);
  block[used] = '\0';

  if (sys.closedir(dir) != 0) {
    int saved = errno;
    sys.free(block);
    errno = saved;
    return nullptr;
  }
  return block;
}

TESSEL_API char* xgetcwd(void) {
  const HostCalls& sys = host();
  errno = 0;
  long path_max = sys.pathconf("/", _PC_PATH_MAX);
  size_t size = static_cast<size_t>(path_max > 0 ? path_max : kFallbackPathMax) + 2;
  char* buffer = static_cast<char*>(xmalloc(size));
  errno = 0;
  while (sys.getcwd(buffer, size) == nullptr) {
    if (errno != ERANGE) {
      int saved = errno;
      sys.free(buffer);
      errno = saved;
      return nullptr;
    }
    size += kCwdGrowth;
    buffer = static_cast<char*>(xrealloc(buffer, size));
    errno = 0;
  }
  return buffer;
}

TESSEL_API int save_cwd(struct saved_directory* saved) {
  saved->dir_descriptor = -1;
  saved->dir_name = xgetcwd();
  if (saved->dir_name == nullptr) {
    error(0, errno, "cannot get current directory");
    return 1;
  }
  return 0;
}

TESSEL_API int restore_cwd(const struct saved_directory* saved) {
  // save_cwd never keeps a descriptor: a record holding one came from
  // elsewhere, and changing to a directory it does not name would be worse.
  if (saved->dir_descriptor >= 0) abort();
  if (host().chdir(saved->dir_name) != 0) {
    error(0, errno, "%s", saved->dir_name);
    return 1;
  }
  return 0;
}

TESSEL_API void free_cwd(struct saved_directory* saved) {
  if (saved->dir_descriptor >= 0) host().close(saved->dir_descriptor);
  host().free(saved->dir_name);
}

}  // extern "C"
