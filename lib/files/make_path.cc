// Creation of a directory with its missing parents, and the directory test.
// Each prefix of the path is queried and created in turn; a directory that
// another process creates in between counts as one that already existed.
#include "tessel.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

namespace {

constexpr int kOwnerWriteSearch = 0300;
constexpr int kSpecialBits = 07000;

// The process's file-creation mask is 0 while this lives, then restored.
class ClearedMask {
 public:
  ClearedMask() : saved_(umask(0)) {}
  ~ClearedMask() { umask(saved_); }
  ClearedMask(const ClearedMask&) = delete;
  ClearedMask& operator=(const ClearedMask&) = delete;

 private:
  mode_t saved_;
};

bool is_directory(const struct stat& st) { return S_ISDIR(st.st_mode); }

enum class Made { created, existed, failed };

// Creates DIR with MODE. When the name exists by the time mkdir runs and is
// a directory, someone else made it since it was queried: that is no
// failure, but neither is it a directory this call created.
Made make_directory(const char* dir, int mode) {
  if (mkdir(dir, static_cast<mode_t>(mode)) == 0) return Made::created;
  int err = errno;
  if (err == EEXIST && isdir(dir)) return Made::existed;
  errno = err;
  return Made::failed;
}

void report_creation_failure(const char* dir) {
  error(0, errno, "cannot create directory `%s'", dir);
}

void report_not_a_directory(const char* dir) {
  error(0, 0, "`%s' exists but is not a directory", dir);
}

// Sets DIR's mode; 0, or 1 after reporting the failure.
int change_mode(const char* dir, int mode) {
  if (chmod(dir, static_cast<mode_t>(mode)) == 0) return 0;
  error(0, errno, "%s", dir);
  return 1;
}

bool has_drive_prefix(const char* path) {
  char c = path[0];
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':';
}

}  // namespace

extern "C" {

TESSEL_API int isdir(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && is_directory(st);
}

TESSEL_API int make_path(const char* path, int mode, int intermediate_mode, uid_t owner,
                         gid_t group, int keep_existing_mode, const char* verbose_format) {
  ClearedMask cleared;
  const bool set_ownership = owner != static_cast<uid_t>(-1) && group != static_cast<gid_t>(-1);

  struct stat st;
  if (stat(path, &st) == 0) {
    if (!is_directory(st)) {
      report_not_a_directory(path);
      return 1;
    }
    return keep_existing_mode ? 0 : change_mode(path, mode);
  }

  // Parents that their final mode would leave unwritable or unsearchable,
  // or that would carry special bits before the path exists, are made
  // private first and given INTERMEDIATE_MODE at the end, deepest first.
  const bool reprotect = (intermediate_mode & kOwnerWriteSearch) != kOwnerWriteSearch ||
                         (set_ownership && (intermediate_mode & kSpecialBits) != 0);
  const int parent_mode = reprotect ? 0700 : intermediate_mode;

  size_t length = strlen(path);
  char* copy = static_cast<char*>(xmalloc(length + 1));
  memcpy(copy, path, length + 1);
  // The '/' ending each parent made for later re-protection, in order made.
  size_t* made = nullptr;
  size_t n_made = 0;
  if (reprotect) made = static_cast<size_t*>(xmalloc(sizeof(size_t) * (length / 2 + 1)));

  int result = 0;
  char* scan = copy + (has_drive_prefix(copy) ? 2 : 0);
  while (*scan == '/') ++scan;
  for (char* slash; (slash = strchr(scan, '/')) != nullptr;) {
    *slash = '\0';
    if (stat(copy, &st) != 0) {
      Made made_now = make_directory(copy, parent_mode);
      if (made_now == Made::failed) {
        report_creation_failure(copy);
        result = 1;
        break;
      }
      if (made_now == Made::created) {
        if (verbose_format != nullptr) error(0, 0, verbose_format, copy);
        if (reprotect) made[n_made++] = static_cast<size_t>(slash - copy);
      }
    } else if (!is_directory(st)) {
      report_not_a_directory(copy);
      result = 1;
      break;
    }
    *slash = '/';
    for (scan = slash + 1; *scan == '/'; ++scan) {
    }
  }

  if (result == 0) {
    // A path ending in '/' or in a '.' component may have been made by the
    // loop already; then nothing is created, yet the path is still reported.
    bool report = true;
    if (stat(path, &st) != 0) {
      Made made_now = make_directory(path, mode);
      if (made_now == Made::failed) {
        report_creation_failure(path);
        result = 1;
      }
      report = made_now == Made::created;
    }
    if (result == 0) {
      if (report && verbose_format != nullptr) error(0, 0, verbose_format, path);
      if (set_ownership && (mode & kSpecialBits) != 0) result |= change_mode(path, mode);
      while (n_made > 0) {
        size_t end = made[--n_made];
        copy[end] = '\0';
        result |= change_mode(copy, intermediate_mode);
        copy[end] = '/';
      }
    }
  }
  free(made);
  free(copy);
  return result;
}

}  // extern "C"
