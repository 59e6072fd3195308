// get_date on arbitrary bytes, against a fixed reference time, under a zone
// with daylight saving; a first byte '!' asks for the current time instead.
#include <stdlib.h>
#include <string.h>

#include "tessel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the NUL is caught.
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = '\0';
  const struct date_reference reference = {1730518200, 0, 300, 0};  // 2024-11-01 23:30 EDT
  bool use_clock = size > 0 && data[0] == '!';
  get_date(text, use_clock ? nullptr : &reference);
  free(text);
  return 0;
}
