// How a path is spelled on the old platform: backslashes as separators and a
// bare drive name standing for that drive's current directory.
#include "tessel.h"

#include <string.h>

extern "C" {

TESSEL_API char* fix_colon(char* name) {
  size_t length = strlen(name);
  if (length == 0 || name[length - 1] != ':') return name;
  char* with_dot = static_cast<char*>(xmalloc(length + 2));
  memcpy(with_dot, name, length);
  with_dot[length] = '.';
  with_dot[length + 1] = '\0';
  return with_dot;
}

TESSEL_API void UnixFileName(char* name) {
  for (char* p = name; (p = strchr(p, '\\')) != nullptr; ++p) *p = '/';
}

}  // extern "C"
