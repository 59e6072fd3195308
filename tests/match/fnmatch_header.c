/* The public header compiles as C after glibc's <fnmatch.h> was included. */
#include <fnmatch.h>

#include "tessel.h"

int tessel_fnmatch_from_c(const char *pattern, const char *string, int flags) {
  return fnmatch(pattern, string, flags | FNM_PATHNAME | FNM_NOESCAPE | FNM_PREFIX_DIR);
}
