// posixtime and posixtm on arbitrary bytes; the two must agree.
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
  free(text);
  return 0;
}
