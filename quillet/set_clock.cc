// The clock setter: the one place the family changes the system's time.
#include "quillet/quillet.h"

#include <time.h>

#include "platform/host/host_calls.h"

extern "C" QUILLET_API int quillet_set_clock(const int32_t* seconds) {
  struct timespec when = {static_cast<time_t>(*seconds), 0};
  return host().clock_settime(CLOCK_REALTIME, &when) == 0 ? 0 : -1;
}
