// Creation of a directory with its missing parents, and the directory test.
// Each missing prefix of the path is made in turn; a directory that another
// process makes meanwhile counts as one that already existed.
#include "tessel.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/host/host_calls.h"

namespace {

constexpr int kOwnerWriteSearch = 0300;
constexpr int kSpecialBits = 07000;

// The process's file-creation mask is 0 while this lives, then restored.
class ClearedMask {
 public:
  ClearedMask() : saved_(host().umask(0)) {}
  ~ClearedMask() {
    if (saved_ != 0) host().umask(saved_);
  }
  ClearedMask(const ClearedMask&) = delete;
  ClearedMask& operator=(const ClearedMask&) = delete;

 private:
  mode_t saved_;
};

bool is_directory(const struct stat& st) { return S_ISDIR(st.st_mode); }

void report_creation_failure(const char* dir) {
  error(0, errno, "cannot create directory `%s'", dir);
}

void report_not_a_directory(const char* dir) {
  error(0, 0, "`%s' exists but is not a directory", dir);
}

// existed: the query found it; appeared: mkdir found it, made since it was
// queried by someone else or named through a '.' component.
enum class Made { created, existed, appeared, failed };

// Makes DIR with MODE unless it is a directory already, reporting failures.
// With QUERY_FIRST its status is queried before anything is made;
// otherwise DIR is known to have been missing and mkdir is tried at once.
// Either way a name that exists by the time mkdir runs is no failure when
// it is a directory: another process may make the same path concurrently.
// Anything else there is mkdir's failure, unless the query failed for
// another reason than the name's absence (a loop of symbolic links, say):
// mkdir then only tells that the name exists, the query's error tells why
// it is no directory.
Made ensure_directory(const char* dir, int mode, bool query_first) {
  struct stat st;
  int query_err = ENOENT;
  if (query_first) {
    if (host().stat(dir, &st) == 0) {
      if (is_directory(st)) return Made::existed;
      report_not_a_directory(dir);
      return Made::failed;
    }
    query_err = errno;
  }
  if (host().mkdir(dir, static_cast<mode_t>(mode)) == 0) return Made::created;
  int err = errno;
  if (err == EEXIST && host().stat(dir, &st) == 0 && is_directory(st)) return Made::appeared;
  errno = err == EEXIST && query_err != ENOENT ? query_err : err;
  report_creation_failure(dir);
  return Made::failed;
}

// Whether the last component of PATH's first LENGTH characters may name a
// directory that making its parents made too: an empty one (a path of
// separators only), "." or "..".
bool ends_in_made_parent(const char* path, size_t length) {
  const char* last = path + length;
  while (last > path && last[-1] != '/') --last;
  size_t n = static_cast<size_t>(path + length - last);
  return n == 0 || (n == 1 && last[0] == '.') || (n == 2 && last[0] == '.' && last[1] == '.');
}

// Sets DIR's mode; 0, or 1 after reporting the failure.
int change_mode(const char* dir, int mode) {
  if (host().chmod(dir, static_cast<mode_t>(mode)) == 0) return 0;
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
  return host().stat(path, &st) == 0 && is_directory(st);
}

TESSEL_API int make_path(const char* path, int mode, int intermediate_mode, uid_t owner,
                         gid_t group, int keep_existing_mode, const char* verbose_format) {
  ClearedMask cleared;
  const bool set_ownership = owner != static_cast<uid_t>(-1) && group != static_cast<gid_t>(-1);
  const size_t length = strlen(path);
  // Separators at the end name no further level: the directory before them
  // is the last one, made with MODE and reported once, as PATH. A path of
  // separators alone keeps them.
  size_t end = length;
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) end = length;
  const bool last_made_early = ends_in_made_parent(path, end);

  // Most paths have their parents already, and one mkdir both tells whether
  // the path exists and makes it. A failure other than EEXIST means it was
  // missing; the walk below then finds the prefix at fault.
  Made last = Made::failed;
  struct stat st;
  bool exists;
  if (last_made_early) {
    exists = host().stat(path, &st) == 0;
  } else if (host().mkdir(path, static_cast<mode_t>(mode)) == 0) {
    last = Made::created;
    exists = false;
  } else {
    exists = errno == EEXIST && host().stat(path, &st) == 0;
  }
  if (exists) {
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
  char* copy = nullptr;
  // The '/' ending each parent made for later re-protection, in order made.
  size_t* made = nullptr;
  size_t n_made = 0;

  if (last != Made::created) {
    copy = static_cast<char*>(xmalloc(length + 1));
    memcpy(copy, path, length + 1);
    // From here on the copy names the last directory without the trailing
    // separators; failures name it so, as they name its parents.
    copy[end] = '\0';
    if (reprotect) made = static_cast<size_t*>(xmalloc(sizeof(size_t) * (length / 2 + 1)));

    // Once a parent has been made here, nothing below it can exist yet: the
    // query is left to mkdir. A ".." component climbs out of it again, to
    // names that may exist and are queried first.
    bool made_any = false;
    bool walked = true;
    char* scan = copy + (has_drive_prefix(copy) ? 2 : 0);
    while (*scan == '/') ++scan;
    for (char* slash; (slash = strchr(scan, '/')) != nullptr;) {
      *slash = '\0';
      Made made_now = ensure_directory(copy, parent_mode, !made_any);
      if (made_now == Made::failed) {
        walked = false;
        break;
      }
      if (made_now == Made::created) {
        made_any = true;
        if (verbose_format != nullptr) error(0, 0, verbose_format, copy);
        if (reprotect) made[n_made++] = static_cast<size_t>(slash - copy);
      }
      if (slash - scan == 2 && scan[0] == '.' && scan[1] == '.') made_any = false;
      *slash = '/';
      for (scan = slash + 1; *scan == '/'; ++scan) {
      }
    }
    // The last component is queried unless it lies below a parent made
    // here; a path found existing then is still reported, while one that
    // someone else made meanwhile is not.
    if (walked) last = ensure_directory(copy, mode, last_made_early || !made_any);
  }

  int result = 1;
  if (last != Made::failed) {
    result = 0;
    if (last != Made::appeared && verbose_format != nullptr) error(0, 0, verbose_format, path);
    if (set_ownership && (mode & kSpecialBits) != 0) result |= change_mode(path, mode);
    while (n_made > 0) {
      size_t cut = made[--n_made];
      copy[cut] = '\0';
      result |= change_mode(copy, intermediate_mode);
      copy[cut] = '/';
    }
  }
  host().free(made);
  host().free(copy);
  return result;
}

}  // extern "C"
