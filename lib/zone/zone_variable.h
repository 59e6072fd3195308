// lib/zone/zone_variable.h -- the value of TZ as getenv finds it (the
// first entry of the environment that starts with "TZ="), looked up from one
// call to the next without walking the whole environment each time; and a
// remembered value to compare it with.
#pragma once

#include <stddef.h>
#include <string.h>
#include <unistd.h>

// What a thread keeps of the environment's array of entries as it last
// walked it: up to the TZ entry, or the whole array with its final null
// when TZ was unset; and the TZ entry (null: unset).
struct ZoneVariableSeen {
  static constexpr size_t kKeptEntries = 64;  // a longer environment is walked on every call
  char** environ_seen = nullptr;
  size_t environ_count = 0;
  char* environ_entries[kKeptEntries] = {};
  const char* zone_entry = nullptr;
};

inline bool is_zone_entry(const char* e) { return e[0] == 'T' && e[1] == 'Z' && e[2] == '='; }

// The walk through the environment costs more than the rest of a call for a
// common date. setenv, unsetenv and putenv change the array of entries (a
// new value is a new string), so an array that starts with the part kept,
// compared as pointers, still has TZ where it was; the caller compares the
// value again, and so sees a string rewritten in place. Only an entry
// renamed to TZ in place, in a string the caller handed to putenv, would go
// unseen.
inline const char* zone_variable(ZoneVariableSeen& seen) {
  char** env = environ;
  if (env == nullptr) return nullptr;
  if (env == seen.environ_seen &&
      memcmp(env, seen.environ_entries, seen.environ_count * sizeof *env) == 0 &&
      (seen.zone_entry == nullptr || is_zone_entry(seen.zone_entry)))
    return seen.zone_entry != nullptr ? seen.zone_entry + 3 : nullptr;
  size_t count = 0;
  while (env[count] != nullptr && !is_zone_entry(env[count])) ++count;
  const char* found = env[count];
  seen.environ_seen = nullptr;
  if (count < ZoneVariableSeen::kKeptEntries) {
    memcpy(seen.environ_entries, env, (count + 1) * sizeof *env);
    seen.environ_seen = env;
    seen.environ_count = count + 1;
    seen.zone_entry = found;
  }
  return found != nullptr ? found + 3 : nullptr;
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
