// quillet_local_time: local time from the zone's transitions, read once per
// TZ value into a table that threads share, or from the C library wherever
// the table cannot tell.
#include <string.h>

#include "lib/datetime/zone_table.h"
#include "lib/datetime/zone_variable.h"
#include "platform/host/host_calls.h"
#include "quillet/quillet.h"

namespace {

// The table this thread last converted with, the TZ value it was made for,
// and how many tables had been freed then: a table kept is used only while
// none has been freed since.
struct KeptZone {
  ZoneVariableSeen environment;
  ZoneValue tz;
  const ZoneTable* table = nullptr;
  unsigned evictions = 0;
};
thread_local KeptZone kept;

const ZoneTable* table_for_current_zone() {
  const char* tz = zone_variable(kept.environment);
  if (kept.tz.matches(tz) && kept.evictions == zone_table_evictions()) return kept.table;
  // The C library converts where the table cannot: its rules follow TZ too.
  host().tzset();
  kept.evictions = zone_table_evictions();
  kept.table = zone_table_for(tz);
  kept.tz.remember(tz);
  return kept.table;
}

}  // namespace

extern "C" QUILLET_API int quillet_local_time(int32_t seconds, struct tm* out) {
  if (out == nullptr) return -1;
  return zone_local_time(table_for_current_zone(), seconds, out) ? 0 : -1;
}
