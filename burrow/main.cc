// burrow: creates the directories named on its command line, optionally with
// their missing parents and a mode given as a mode expression. The library
// does the work; this file holds the start-up, the command line, the default
// modes, the program's own (translatable) texts and the exit status.
#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/catalog/catalog.h"
#include "platform/runtime/runtime.h"
#include "tessel.h"

// Where the catalogues lie: relative to the program's own folder when
// installed, or in its build tree; the build sets all three.
#ifndef BURROW_INSTALLED_LOCALEDIR
#define BURROW_INSTALLED_LOCALEDIR "../share/locale"
#endif
#ifndef BURROW_BUILD_LOCALEDIR
#define BURROW_BUILD_LOCALEDIR "../locale"
#endif
#ifndef BURROW_FALLBACK_LOCALEDIR
#define BURROW_FALLBACK_LOCALEDIR "/usr/local/share/locale"
#endif

namespace {

const char kVersion[] = "Xar corvale 3.14";
const char kOwnName[] = "burrow";
const char kDomain[] = "corvale";

// One cache per place a message is printed, so a message is looked up once
// unless the catalogues change between uses.
MessageCache usage_hint_text;
MessageCache usage_line_text;
MessageCache help_body_text;
MessageCache verbose_report_text;
MessageCache bad_mode_text;
MessageCache mode_memory_text;
MessageCache creation_failure_text;
MessageCache write_error_text;

const char* program_name;
int parents_flag;
int help_flag;
int version_flag;
// Kept until the process ends, as the last operand may still need it.
mode_edit* edits;
// The error number of the first write to standard output that failed, or 0.
int output_errno;

const option long_options[] = {
    {"mode", required_argument, nullptr, 'm'},
    {"parents", no_argument, &parents_flag, 1},
    {"help", no_argument, &help_flag, 1},
    {"verbose", no_argument, nullptr, 2},
    {"version", no_argument, &version_flag, 1},
    {nullptr, 0, nullptr, 0},
};

// The catalogue folder beside the program: the installed one, or the build
// tree's when the installed one does not exist, so an install works from
// any prefix it was copied to. The configured folder when the program cannot
// tell where it lies.
const char* catalogue_directory() {
  static char path[PATH_MAX + sizeof BURROW_INSTALLED_LOCALEDIR + sizeof BURROW_BUILD_LOCALEDIR];
  ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
  char* slash = n > 0 && n < PATH_MAX ? static_cast<char*>(memrchr(path, '/', n)) : nullptr;
  if (slash == nullptr) return BURROW_FALLBACK_LOCALEDIR;
  struct stat st;
  strcpy(slash + 1, BURROW_INSTALLED_LOCALEDIR);
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return path;
  strcpy(slash + 1, BURROW_BUILD_LOCALEDIR);
  return path;
}

const char* tr(MessageCache* cache, const char* message) __attribute__((format_arg(2)));
const char* tr(MessageCache* cache, const char* message) {
  return plat_catalog_translate(cache, message);
}

// Keeps the error number of a failed write to standard output (RESULT is
// what the printing call returned).
void note_output(int result) {
  if (result < 0 && output_errno == 0) output_errno = errno;
}

// Ends the process after something was written to standard output: output
// that could not be written, or a descriptor that reports a lost write only
// when it is closed, is a failure. The stream itself stays open, as error
// flushes it.
[[noreturn]] void exit_after_output(int status) {
  if (fflush(stdout) != 0 && output_errno == 0) output_errno = errno;
  if (close(STDOUT_FILENO) != 0 && output_errno == 0) output_errno = errno;
  if (output_errno != 0) error(1, output_errno, "%s", tr(&write_error_text, "write error"));
  exit(status);
}

[[noreturn]] void show_usage(int status) {
  fprintf(stderr, "\n%s - %s\n\n", kVersion, kOwnName);
  if (status != 0) {
    fprintf(stderr, tr(&usage_hint_text, "Try `%s --help' for more information.\n"),
            program_name);
  } else {
    note_output(printf(tr(&usage_line_text, "Usage: %s [OPTION] DIRECTORY...\n"), program_name));
    // A format without arguments, like every other message: "%%" in a
    // translation prints "%".
    note_output(printf(tr(&help_body_text,
        "Create the DIRECTORY(ies), if they do not already exist.\n"
        "\n"
        "  -p, --parents     no error if existing, make parent directories as needed\n"
        "  -m, --mode=MODE   set permission mode (as in chmod), not rwxrwxrwx - umask\n"
        "      --verbose     print a message for each created directory\n"
        "      --help        display this help and exit\n"
        "      --version     output version information and exit\n")));
    exit_after_output(status);
  }
  exit(status);
}

[[noreturn]] void run(int argc, char** argv) {
  program_name = argv[0];
  const char* directory = getenv("LOCALEDIR");
  plat_catalog_bind(kDomain, directory != nullptr ? directory : catalogue_directory());
  plat_catalog_select(kDomain);

  const char* mode_text = nullptr;
  const char* verbose_format = nullptr;
  parents_flag = 0;
  for (int c; (c = getopt_long(argc, argv, "pm:", long_options, nullptr)) != -1;) {
    switch (c) {
      case 0: break;
      case 2: verbose_format = tr(&verbose_report_text, "created directory `%s'"); break;
      case 'm': mode_text = optarg; break;
      case 'p': parents_flag = 1; break;
      default: show_usage(1);
    }
  }

  if (version_flag) {
    note_output(printf("burrow - %s\n", kVersion));
    exit_after_output(0);
  }
  if (help_flag || optind == argc) show_usage(0);

  // The mask is read by clearing it and stays clear: the modes computed here
  // are the modes the directories get.
  mode_t mask = umask(0);
  uint16_t new_mode = static_cast<uint16_t>(0777 & ~mask);
  int intermediate_mode = new_mode | 0300;

  if (mode_text != nullptr) {
    edits = mode_compile(mode_text, 0);
    if (edits == MODE_EDITS_INVALID)
      error(1, 0, tr(&bad_mode_text, "invalid mode `%s'"), mode_text);
    if (edits == MODE_EDITS_NO_MEMORY)
      error(1, 0, "%s", tr(&mode_memory_text, "virtual memory exhausted"));
    new_mode = mode_adjust(new_mode, edits);
  }

  int status = 0;
  for (; optind < argc; ++optind) {
    char* operand = argv[optind];
    UnixFileName(operand);
    if (parents_flag) {
      status |= make_path(operand, new_mode, intermediate_mode, static_cast<uid_t>(-1),
                          static_cast<gid_t>(-1), 1, verbose_format);
    } else if (mkdir(operand, new_mode) != 0) {
      error(0, errno, tr(&creation_failure_text, "cannot make directory `%s'"), operand);
      status = 1;
    } else if (verbose_format != nullptr) {
      error(0, 0, verbose_format, operand);
    }
  }
  exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  plat_expand_response_files(&argc, &argv);
  plat_expand_wildcards(&argc, &argv);
  // The runtime's remaining set-up: the locale from the environment, which
  // chooses the language of the catalogues.
  setlocale(LC_ALL, "");
  set_program_name(argv[0]);
  setvbuf(stdout, nullptr, _IOLBF, 5120);
  run(argc, argv);
}
