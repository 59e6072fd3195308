// Both date fuzzers run under a zone with daylight saving, set up once.
#include <stdlib.h>
#include <time.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  return 0;
}
