// posixtime, posixtm and posixtime64 on arbitrary bytes: posixtime and
// posixtm agree; posixtime64 gives posixtime's value wherever posixtime
// gives one, and wherever its own value fits 32 bits posixtime gives it
// (the instant -1 aside, which posixtime cannot tell from a failure).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "tessel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the NUL is caught.
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = '\0';
  int32_t value = posixtime(text);
  struct tm* tm = posixtm(text);
  if ((value == -1) != (tm == nullptr)) abort();
  int64_t wide = 0;
  int status = posixtime64(text, &wide);
  if (value != -1 && (status != 0 || wide != value)) abort();
  if (status == 0 && wide >= INT32_MIN && wide <= INT32_MAX && wide != -1 && value != wide) abort();
  free(text);
  return 0;
}
