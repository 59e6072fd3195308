// posixtime and posixtm on arbitrary bytes.
#include <stdlib.h>
#include <time.h>

#include <string>

#include "tessel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int32_t value = posixtime(text.c_str());
  struct tm* tm = posixtm(text.c_str());
  if ((value == -1) != (tm == nullptr)) abort();
  return 0;
}
