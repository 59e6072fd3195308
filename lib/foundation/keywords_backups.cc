// Keyword matching with abbreviations, the backup type chosen by a keyword,
// backup-file names, and the uniform handling of a lone --help or --version.
// The option scan itself and the path splitting are left to their own files.
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lib/foundation/foundation_internal.h"
#include "platform/host/host_calls.h"
#include "tessel.h"

extern "C" {
TESSEL_API int backup_type = 0;
TESSEL_API const char* simple_backup_suffix = "~";
}

namespace {

enum BackupType { kSimple = 1, kExisting = 2, kNumbered = 3 };

const char* const kVersionKeywords[] = {"never", "simple", "nil", "existing", "t", "numbered",
                                        nullptr};
const int kVersionTypes[] = {kSimple, kSimple, kExisting, kExisting, kNumbered, kNumbered};

const struct option kStandardOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

// Backup numbers above this are not counted: the next number must still be
// representable, and larger ones can only come from names made by hand.
constexpr uint64_t kLargestBackupNumber = 999999999999999999u;

// The number of a numbered backup name: PREFIX, decimal digits, "~" and
// nothing more; 0 for any other name.
uint64_t backup_number(const char* name, const char* prefix, size_t prefix_length) {
  if (strncmp(name, prefix, prefix_length) != 0) return 0;
  const char* p = name + prefix_length;
  if (!isdigit(static_cast<unsigned char>(*p))) return 0;
  uint64_t number = 0;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p) {
    number = number * 10 + (*p - '0');
    if (number > kLargestBackupNumber) return 0;
  }
  return (p[0] == '~' && p[1] == '\0') ? number : 0;
}

// The highest number of the backups of FILE_NAME in its directory; 0 when
// there are none or the directory cannot be read to the end. -1 when memory
// runs out.
int64_t highest_backup_number(const char* file_name) {
  const HostCalls& sys = host();
  const char* base = basename(file_name);
  size_t prefix_length = strlen(base) + 2;
  char* prefix = static_cast<char*>(sys.malloc(prefix_length + 1));
  if (prefix == nullptr) return -1;
  snprintf(prefix, prefix_length + 1, "%s.~", base);

  char* directory = dirname(const_cast<char*>(file_name));
  if (directory == nullptr) {
    sys.free(prefix);
    return -1;
  }
  uint64_t highest = 0;
  if (DIR* dir = sys.opendir(directory)) {
    // readdir gives null at the end and on a failure; only errno tells them
    // apart. The numbers of part of a directory could name a backup that
    // exists, so a failed read forgets them as a failed close does.
    bool failed = false;
    for (;;) {
      errno = 0;
      struct dirent* entry = sys.readdir(dir);
      if (entry == nullptr) {
        failed = errno != 0;
        break;
      }
      if (strlen(entry->d_name) <= prefix_length) continue;
      uint64_t number = backup_number(entry->d_name, prefix, prefix_length);
      if (number > highest) highest = number;
    }
    if (sys.closedir(dir) != 0 || failed) highest = 0;
  }
  sys.free(prefix);
  sys.free(directory);
  return static_cast<int64_t>(highest);
}

char* with_simple_suffix(const char* file_name) {
  size_t length = strlen(file_name) + strlen(simple_backup_suffix) + 1;
  char* name = static_cast<char*>(host().malloc(length));
  if (name != nullptr) snprintf(name, length, "%s%s", file_name, simple_backup_suffix);
  return name;
}

}  // namespace

extern "C" {

TESSEL_API int argmatch(const char* word, const char* const* keywords) {
  size_t length = strlen(word);
  int found = -1;
  bool ambiguous = false;
  for (int i = 0; keywords[i] != nullptr; ++i) {
    if (strncmp(keywords[i], word, length) != 0) continue;
    if (strlen(keywords[i]) == length) return i;
    if (found == -1)
      found = i;
    else
      ambiguous = true;
  }
  return ambiguous ? -2 : found;
}

TESSEL_API void invalid_arg(const char* kind, const char* word, int problem) {
  fprintf(stderr, "%s: ", foundation_program_name());
  fputs(problem == -1 ? "invalid" : "ambiguous", stderr);
  fprintf(stderr, " %s `%s'\n", kind, word);
}

TESSEL_API int get_version(const char* keyword) {
  if (keyword == nullptr || *keyword == '\0') return kExisting;
  int i = argmatch(keyword, kVersionKeywords);
  if (i < 0) {
    invalid_arg("version control type", keyword, i);
    exit(1);
  }
  return kVersionTypes[i];
}

TESSEL_API char* find_backup_file_name(const char* file_name) {
  if (backup_type == kSimple) return with_simple_suffix(file_name);
  int64_t highest = highest_backup_number(file_name);
  if (highest < 0) return nullptr;
  if (backup_type == kExisting && highest == 0) return with_simple_suffix(file_name);

  // Room for ".~", twenty digits, "~" and the NUL.
  size_t length = strlen(file_name) + 24;
  char* name = static_cast<char*>(host().malloc(length));
  if (name != nullptr)
    snprintf(name, length, "%s.~%llu~", file_name, static_cast<unsigned long long>(highest + 1));
  return name;
}

TESSEL_API void parse_long_options(int argc, char** argv, const char* command,
                                   const char* version, void (*usage)(int)) {
  int saved_opterr = opterr;
  int saved_optind = optind;
  int saved_optopt = optopt;
  opterr = 0;
  if (argc == 2) {
    switch (getopt_long(2, argv, "+", kStandardOptions, nullptr)) {
      case 'h':
        usage(0);
        [[fallthrough]];  // a usage procedure that returns gets the version line
      case 'v':
        printf("%s - %s\n", command, version);
        exit(0);
      default:
        break;
    }
  }
  opterr = saved_opterr;
  optind = saved_optind;
  optopt = saved_optopt;
}

}  // extern "C"
