// The local zone's set-up: the one place that decides when the zone must be
// set up again. The process sets the zone up for one TZ value at a time
// (the C library's rules and the shared table together); each thread keeps
// what it last took from that set-up in a ZoneSetup of its own and checks it
// on every call, without a lock.
#pragma once

#include <stdint.h>
#include <time.h>

#include <atomic>

#include "lib/zone/zone_table.h"
#include "lib/zone/zone_variable.h"

// What a thread took from the process's set-up.
struct ZoneSetup {
  // What this thread last saw of the environment, to find TZ again.
  ZoneVariableSeen environment;
  // The TZ value and the count of the process's set-ups the rules were
  // taken at.
  ZoneValue zone;
  unsigned changes = 0;
  // Counts this record's set-ups, so that a conversion kept from an earlier
  // call is used only under the rules it was made with.
  unsigned generation = 0;
  // The local zone's rules as a table; null before the first set-up or when
  // memory ran out, and then the C library converts.
  const ZoneTable* table = nullptr;
};

// Counts the set-ups that changed the process's rules; read without the lock.
extern std::atomic<unsigned> zone_setup_changes;

// Takes the process's rules for TZ into SETUP, setting them up first when
// they were made for another value.
void zone_take_setup(ZoneSetup& setup, const char* tz);

// The reentrant conversions use the zone rules of the last set-up and never
// look at the environment, and a set-up with TZ unset costs a look at the
// zone file each time; so the rules are set up again only when TZ differs
// from the value they were made for. A thread takes the process's rules
// again whenever any thread changed them since, so that it never converts
// with rules (or a table) made for another value. A zone file replaced
// under a running process is not noticed. Kept small, so that callers take
// the check of every call in line.
inline void zone_setup(ZoneSetup& setup) {
  const char* tz = zone_variable(setup.environment);
  if (setup.zone.matches(tz) &&
      setup.changes == zone_setup_changes.load(std::memory_order_acquire))
    return;
  zone_take_setup(setup, tz);
}

// VALUE in local time, and the instant at which the local clock shows WALL
// (a reading in seconds, as if it were UTC; a repeated reading gives the
// later instant, a skipped one is read with the offset after the jump):
// both under the zone rules set up for the current TZ.
bool zone_current_local_time(int64_t value, struct tm* out);
bool zone_current_wall_time(int64_t wall, int64_t* value);

// The instant at which the clock shows WALL under TABLE, read as above.
bool zone_wall_instant(const ZoneTable* table, int64_t wall, int64_t* value);

// Tests only: forget the set-up and the shared tables, so that the next call
// sets the zone up from nothing. No other thread may be converting.
void zone_setup_forget();
