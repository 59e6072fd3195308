// quillet_local_time: the local time of a date-time value, through
// libtessel's conversion, so that the process keeps one zone set-up and one
// table of the zone's rules.
#include "tessel.h"
#include "quillet/quillet.h"

extern "C" QUILLET_API int quillet_local_time(int32_t seconds, struct tm* out) {
  return tessel_local_time(seconds, out);
}
