// Both date fuzzers start under a zone with daylight saving, set up once;
// the free-form one then picks a zone for each input.
#include <stdlib.h>
#include <time.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "America/New_York", 1);
  tzset();
  return 0;
}
