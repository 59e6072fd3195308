// The date fuzzers start under a zone with daylight saving, set up once;
// the free-form ones then pick a zone for each input, and take their text
// here.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "fuzz/dates_fuzz_text.h"
#include "lib/datetime/date_parse.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  return 0;
}

char* dates_fuzz_text(const uint8_t* data, size_t size, const char* const* zones,
                      unsigned zone_count) {
  if (size == 0) return nullptr;
  char* text = static_cast<char*>(malloc(size));
  memcpy(text, data + 1, size - 1);
  text[size - 1] = '\0';
  setenv("TZ", zones[data[0] % zone_count], 1);
  date_zone_setup();
  return text;
}
