// The date program's command body: its options, the checks of their
// combinations, the choice of mode, the clock setting and the help texts.
// Showing a time and converting a date file are in display.cc.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "date/date.h"
#include "quillet/quillet.h"
#include "tessel.h"

namespace {

const char* const version_text = "Xar brindle 1.12";

// The option and format lists are printf formats: each "%%" prints as "%".
#define OPTION_LIST                                                              \
  "\n"                                                                           \
  "  -d, --date=STRING        display time described by STRING, not `now'\n"    \
  "  -f, --file=DATEFILE      like --date once for each line of DATEFILE\n"     \
  "  -s, --set=STRING         set time described by STRING\n"                   \
  "  -u, --utc, --universal   print or set Coordinated Universal Time\n"        \
  "      --help               display this help and exit\n"                     \
  "      --version            output version information and exit\n"

#define FORMAT_LIST                                                                     \
  "\n"                                                                                  \
  "FORMAT controls the output.  The only valid option for the second form\n"           \
  "specifies Coordinated Universal Time.  Interpreted sequences are:\n"                 \
  "\n"                                                                                  \
  "  %%%%   a literal %%\n"                                                             \
  "  %%a   locale's abbreviated weekday name (Sun..Sat)\n"                              \
  "  %%A   locale's full weekday name, variable length (Sunday..Saturday)\n"            \
  "  %%b   locale's abbreviated month name (Jan..Dec)\n"                                \
  "  %%B   locale's full month name, variable length (January..December)\n"            \
  "  %%c   locale's date and time (Sat Nov 04 12:02:33 EST 1989)\n"                     \
  "  %%d   day of month (01..31)\n"                                                     \
  "  %%D   date (mm/dd/yy)\n"                                                           \
  "  %%h   same as %%b\n"                                                               \
  "  %%H   hour (00..23)\n"                                                             \
  "  %%I   hour (01..12)\n"                                                             \
  "  %%j   day of year (001..366)\n"                                                    \
  "  %%k   hour ( 0..23)\n"                                                             \
  "  %%l   hour ( 1..12)\n"                                                             \
  "  %%m   month (01..12)\n"                                                            \
  "  %%M   minute (00..59)\n"                                                           \
  "  %%n   a newline\n"                                                                 \
  "  %%p   locale's AM or PM\n"                                                         \
  "  %%r   time, 12-hour (hh:mm:ss [AP]M)\n"                                            \
  "  %%s   seconds since 00:00:00, Jan 1, 1970 (a Xar extension)\n"                    \
  "  %%S   second (00..61)\n"                                                           \
  "  %%t   a horizontal tab\n"                                                          \
  "  %%T   time, 24-hour (hh:mm:ss)\n"                                                  \
  "  %%U   week number of year with Sunday as first day of week (00..53)\n"             \
  "  %%w   day of week (0..6);  0 represents Sunday\n"                                  \
  "  %%W   week number of year with Monday as first day of week (00..53)\n"             \
  "  %%x   locale's date representation (mm/dd/yy)\n"                                   \
  "  %%X   locale's time representation (%%H:%%M:%%S)\n"                                \
  "  %%y   last two digits of year (00..99)\n"                                          \
  "  %%Y   year (1970...)\n"                                                            \
  "  %%Z   time zone (e.g., EDT), or nothing if no time zone is determinable\n"         \
  "\n"                                                                                  \
  "By default, `date' pads numeric fields with zeroes.  Xar `date'\n"                   \
  "recognizes the following nonstandard modifiers between `%%' and a\n"                 \
  "numeric directive.\n"                                                                \
  "\n"                                                                                  \
  "  `-' (hyphen) do not pad the field\n"                                               \
  "  `_' (underscore) pad the field with spaces\n"

// A write that failed earlier leaves only the stream's error flag (its error
// number was kept when it happened). Closing the descriptor by hand catches
// a late failure of the file system too, and leaves the stream usable for
// the diagnostic's own flush.
[[noreturn]] void close_stdout_and_exit(const DateRun& run, int status) {
  if (fflush(stdout) != 0) error(2, errno, "write error");
  if (ferror(stdout) || run.stdout_errno != 0)
    error(2, run.stdout_errno != 0 ? run.stdout_errno : EIO, "write error");
  if (close(STDOUT_FILENO) != 0) error(2, errno, "write error");
  exit(status);
}

// With STATUS 0 the full help (its header on stderr, the rest on stdout),
// else the hint; then end the process with STATUS.
[[noreturn]] void usage(const DateRun& run, int status) {
  const char* program_name = run.program_name;
  if (status != 0) {
    fprintf(stderr, "Try `%s --help' for more information.\n", program_name);
  } else {
    fprintf(stderr, "\nXar %s, %s\n\n", "date", version_text + 4);
    printf("Usage: %s [OPTION]... [+FORMAT]\n  or:  %s [OPTION] [MMDDhhmm[[CC]YY][.ss]]\n",
           program_name, program_name);
    printf(OPTION_LIST);
    printf(FORMAT_LIST);
    close_stdout_and_exit(run, 0);
  }
  exit(status);
}

[[noreturn]] void misuse(const DateRun& run, const char* message) {
  error(0, 0, "%s", message);
  usage(run, 1);
}

// The current time; false when the clock cannot be read.
bool current_time(int64_t* when) {
  static_assert(sizeof(time_t) >= sizeof(int64_t), "the clock is read in 64 bits");
  errno = 0;
  time_t now = time(nullptr);
  if (now == static_cast<time_t>(-1) && errno != 0) return false;
  *when = static_cast<int64_t>(now);
  return true;
}

}  // namespace

void date_main(int argc, char** argv) {
  const char* date_text = nullptr;
  const char* date_file = nullptr;
  bool print_flag = false, set_flag = false;
  DateRun run;
  run.program_name = argv[0];
  int show_help = 0, show_version = 0;  // set by the scanner through the table
  const struct option long_options[] = {
      {"date", required_argument, nullptr, 'd'},
      {"file", required_argument, nullptr, 'f'},
      {"help", no_argument, &show_help, 1},
      {"set", required_argument, nullptr, 's'},
      {"uct", no_argument, nullptr, 'u'},
      {"utc", no_argument, nullptr, 'u'},
      {"universal", no_argument, nullptr, 'u'},
      {"version", no_argument, &show_version, 1},
      {nullptr, 0, nullptr, 0},
  };
  // -? is one of the letters, so '?' alone does not tell it from a
  // rejection. The scanner names what it rejects in optopt (a letter, a
  // record's value, or 0), never '?', and leaves optopt alone otherwise.
  optopt = '?';
  for (int c; (c = getopt_long(argc, argv, "d:f:s:u?", long_options, nullptr)) != -1;) {
    switch (c) {
      case 0: break;
      case 'd':
        date_text = optarg;
        print_flag = true;
        break;
      case 'f': date_file = optarg; break;
      case 's':
        date_text = optarg;
        set_flag = true;
        break;
      case 'u': run.universal_time = true; break;
      default: usage(run, c == '?' && optopt != '?' ? 1 : 0);
    }
  }
  if (show_version) {
    printf("date - %s\n", version_text);
    close_stdout_and_exit(run, 0);
  }
  if (show_help) usage(run, 0);

  int n_operands = argc - optind;
  const char* operand = n_operands >= 1 ? argv[optind] : nullptr;
  bool operand_is_format = operand != nullptr && operand[0] == '+';
  if (set_flag && print_flag) misuse(run, "the options to print and set the time may not be used together");
  if (n_operands > 1) misuse(run, "too many non-option arguments");
  if ((set_flag || print_flag || date_file) && n_operands == 1 && !operand_is_format)
    misuse(run, "when using the print, set time, or batch options, any\n"
           "non-option argument must be a format string beginning with `+'");
  if (date_file && (set_flag || print_flag))
    misuse(run, "neither print nor set options may be used when reading dates from a file");

  const char* format = operand_is_format ? operand + 1 : nullptr;
  if (date_file) close_stdout_and_exit(run, convert_date_file(run, date_file, format));

  int64_t when;
  bool valid;
  const char* named;  // the text an "invalid date" diagnostic quotes
  if (operand != nullptr && !operand_is_format) {
    valid = posixtime64(operand, &when) == 0;
    named = operand;
    set_flag = true;
  } else if (print_flag || set_flag) {
    valid = get_date64(date_text, nullptr, &when) == 0;
    named = date_text;
  } else {
    valid = current_time(&when);
    named = "undefined";
  }
  if (!valid) error(1, 0, "invalid date `%s'", named);

  if (set_flag && quillet_set_clock(&when) == -1) error(0, errno, "cannot set date");
  // Only a clock beyond any year a record holds gets here without a date.
  if (!show_date(run, format, when)) error(1, 0, "invalid date `%s'", named);
  close_stdout_and_exit(run, 0);
}
