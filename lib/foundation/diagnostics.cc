// The program name and the one diagnostic routine every part of the family
// reports through. Nothing here is translated; callers translate their own
// formats before handing them over.
#include "lib/foundation/foundation_internal.h"
#include "tessel.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
const char* program_name = nullptr;
}  // namespace

// Before set_program_name, the name the system recorded for the process is
// the most useful stand-in; an empty prefix would make the line look cut.
const char* foundation_program_name() {
  if (program_name != nullptr) return program_name;
  if (program_invocation_name != nullptr && *program_invocation_name != '\0')
    return program_invocation_name;
  return "tessel";
}

extern "C" {

TESSEL_API void set_program_name(const char* name) { program_name = name; }

TESSEL_API void error(int status, int errnum, const char* format, ...) {
  fflush(stdout);
  fprintf(stderr, "%s: ", foundation_program_name());
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  if (errnum != 0) fprintf(stderr, ": %s", strerror(errnum));
  putc('\n', stderr);
  fflush(stderr);
  if (status != 0) exit(status);
}

}  // extern "C"
