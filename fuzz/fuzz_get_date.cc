// get_date on arbitrary bytes, against a fixed reference time, under a zone
// with daylight saving; the first byte picks the reference or the current time.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "tessel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the NUL is caught.
  std::string text(reinterpret_cast<const char*>(data), size);
  const struct date_reference reference = {1730518200, 0, 300, 0};  // 2024-11-01 23:30 EDT
  bool use_clock = size > 0 && data[0] == '!';
  get_date(text.c_str(), use_clock ? nullptr : &reference);
  return 0;
}
