// The date program's start-up: the argument vector's expansions, the program
// name and the time-zone set-up, then the command body, which never returns.
#include <stdio.h>
#include <time.h>

#include "date/date.h"
#include "platform/runtime/runtime.h"
#include "tessel.h"

int main(int argc, char** argv) {
  // The reverse of burrow's order: wildcards first, then response files.
  plat_expand_wildcards(&argc, &argv);
  plat_expand_response_files(&argc, &argv);
  // A vector without element 0 (execve allows it) still gets a name.
  static char fallback_name[] = "date";
  static char* fallback_argv[] = {fallback_name, nullptr};
  if (argc < 1 || argv[0] == nullptr) {
    argc = 1;
    argv = fallback_argv;
  }
  // Each diagnostic leaves in one write rather than in pieces: a date file
  // full of invalid lines would otherwise cost several writes a line.
  setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
  set_program_name(argv[0]);
  // Once here, so that the conversions of every line find the zone ready.
  tzset();
  date_main(argc, argv);
}
