// The clock setter of the date program's test build. It never touches the
// system clock: it appends the value it was given to the file named by
// FAKE_CLOCK_LOG and succeeds, or aborts when that variable is missing.
#include <stdio.h>
#include <stdlib.h>

#include "quillet/quillet.h"

extern "C" int quillet_set_clock(const int32_t* seconds) {
  const char* log = getenv("FAKE_CLOCK_LOG");
  if (log == nullptr) abort();
  FILE* f = fopen(log, "a");
  if (f == nullptr) abort();
  fprintf(f, "%d\n", static_cast<int>(*seconds));
  fclose(f);
  return 0;
}
