// The clock setter: the one place the family changes the system's time.
#include "quillet/quillet.h"

#include <time.h>

#include "platform/host/host_calls.h"

// The host table is libtessel's and never leaves it. A test that links the
// library's objects beside these has it, and scripts the call through it;
// in libquillet itself the reference stays empty, and the call goes to the
// C library.
namespace host_detail {
extern const HostCalls* in_force __attribute__((weak, visibility("hidden")));
}

extern "C" QUILLET_API int quillet_set_clock(const int64_t* seconds) {
  static_assert(sizeof(time_t) >= sizeof(int64_t), "the clock is set with a 64-bit value");
  struct timespec when = {static_cast<time_t>(*seconds), 0};
  int status = &host_detail::in_force != nullptr ? host().clock_settime(CLOCK_REALTIME, &when)
                                                 : clock_settime(CLOCK_REALTIME, &when);
  return status == 0 ? 0 : -1;
}
