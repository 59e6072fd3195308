// The local zone's rules for one value of TZ, read once into an immutable
// table that any number of threads read without a lock, and the conversion
// of an instant to local time from it. The table gives exactly what the C
// library's localtime_r gives under the same TZ (as it stood at the last
// tzset); wherever it cannot be sure of that (a zone file it cannot read or
// does not understand, leap seconds, a TZ text it does not parse, an instant
// outside its range) it hands the instant to localtime_r instead.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "lib/zone/civil.h"

struct ZoneTable;

// The table for the TZ value TZ (null: TZ unset), with TZDIR as it is now;
// the caller frees it. Null only when memory runs out.
ZoneTable* zone_table_build(const char* tz);
void zone_table_free(ZoneTable* table);

// The shared table for TZ, from a small cache keyed by TZ and TZDIR; null
// when memory runs out. Set-up only: it takes a lock. The table stays valid
// until eight other values have been asked for since it was last returned,
// so a caller holds it no longer than TZ keeps its value.
const ZoneTable* zone_table_for(const char* tz);
// How many cached tables have been freed so far: a table kept from
// zone_table_for is still valid while this count stays.
unsigned zone_table_evictions();
// Tests only: free every cached table. No table of the cache may be in use.
void zone_table_forget_all();

// Whether the table converts any instant itself; when not, every
// conversion goes to localtime_r.
bool zone_table_is_exact(const ZoneTable* table);

// The instants of the table's range at which the local offset, daylight
// saving or abbreviation may change, in increasing order; *TIMES points into
// the table.
size_t zone_table_changes(const ZoneTable* table, const int64_t** times);

// T in local time under TABLE, as localtime_r gives it (null TABLE: by
// localtime_r itself). False where localtime_r fails. tm_zone stays valid
// for the life of the process, whatever becomes of TABLE: the table's names
// are kept once per distinct name, and the C library keeps its own.
bool zone_local_time(const ZoneTable* table, int64_t t, struct tm* out);

// The offset east of UTC and the daylight-saving flag of T under TABLE, as
// zone_local_time gives them in tm_gmtoff and tm_isdst, without breaking T
// down into a date.
bool zone_local_offset(const ZoneTable* table, int64_t t, int64_t* east, bool* daylight);

// How the local wall clock reads a moment WALL (a reading in seconds, as if
// it were UTC) under TABLE, among the instants within a day or so of it.
struct WallReading {
  bool shown;       // some instant's clock reads WALL
  int64_t first;    // the first instant the clock reaches WALL: reading it, or jumping past it
  int64_t east_at_first;  // the offset in force at FIRST
  int64_t last;     // the last instant whose clock reads WALL, when shown
};
// From the table's changes around WALL, whatever their spacing; where the
// table does not convert, from localtime_r's readings. False where
// localtime_r fails.
bool zone_read_wall(const ZoneTable* table, int64_t wall, WallReading* out);
