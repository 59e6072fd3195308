// lib/zone/zone_variable.h -- the value of TZ as getenv finds it (the
// first entry of the environment that starts with "TZ="), looked up from one
// call to the next without walking the whole environment each time; and a
// remembered value to compare it with.
#pragma once

#include <stddef.h>
#include <string.h>
#include <unistd.h>

// Where a thread last found TZ in the environment's array of entries: the
// array, the index of the TZ entry (or of the final null when TZ was unset),
// that entry, and the entry before it (null at index 0).
struct ZoneVariableSeen {
  char** environ_seen = nullptr;
  size_t index = 0;
  const char* zone_entry = nullptr;
  const char* entry_before = nullptr;
};

inline bool is_zone_entry(const char* e) { return e[0] == 'T' && e[1] == 'Z' && e[2] == '='; }

// The walk through the environment costs more than the rest of a call for a
// common date, so a thread looks only where it found TZ last. setenv,
// unsetenv and putenv change the array of entries (a new value is a new
// string): an entry removed before TZ moves TZ down, an entry added goes at
// the end, past TZ or in place of the final null, and a grown array may be
// a new one. So the array is unchanged for TZ while the same two entries
// stand at the same place: TZ (or the null) and the one before it, compared
// as pointers; the caller compares the value again, and so sees a string
// rewritten in place. Only an entry before TZ renamed to TZ in place, or
// an array written by hand, would go unseen.
inline const char* zone_variable(ZoneVariableSeen& seen) {
  char** env = environ;
  if (env == nullptr) return nullptr;
  if (env == seen.environ_seen && env[seen.index] == seen.zone_entry &&
      (seen.index == 0 || env[seen.index - 1] == seen.entry_before) &&
      (seen.zone_entry == nullptr || is_zone_entry(seen.zone_entry)))
    return seen.zone_entry != nullptr ? seen.zone_entry + 3 : nullptr;
  size_t count = 0;
  while (env[count] != nullptr && !is_zone_entry(env[count])) ++count;
  seen.environ_seen = env;
  seen.index = count;
  seen.zone_entry = env[count];
  seen.entry_before = count > 0 ? env[count - 1] : nullptr;
  return seen.zone_entry != nullptr ? seen.zone_entry + 3 : nullptr;
}

// The TZ value a set-up was made for. A value too long to remember matches
// nothing, so it is set up on every call.
struct ZoneValue {
  bool known = false, was_set = false;
  char text[256] = {};

  bool matches(const char* tz) const {
    return known && (tz != nullptr) == was_set && (tz == nullptr || strcmp(tz, text) == 0);
  }
  void remember(const char* tz) {
    was_set = tz != nullptr;
    known = tz == nullptr || strlen(tz) < sizeof text;
    if (tz != nullptr && known) strcpy(text, tz);
  }
};
