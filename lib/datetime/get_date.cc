// get_date and get_date64: a text parsed into the call's parse state, by the
// fast path or the grammar, then resolved into a date-time value by the one
// resolution under both, get_date's checks made over it. What is kept from one
// call to the next (the zone set-up, the reference time's conversion, the
// record for the current time) is each thread's own, so that threads parse
// at once without waiting for one another.
#include <limits.h>
#include <stdint.h>
#include <time.h>

#include "tessel.h"
#include "lib/datetime/date_fast_path.h"
#include "lib/datetime/date_parse.h"
#include "lib/zone/civil.h"
#include "lib/zone/zone_setup.h"
#include "platform/host/host_calls.h"

namespace {

// A local conversion kept for reuse: the value, the zone rules' generation
// and the broken-down result.
struct KeptLocalTime {
  bool valid = false;
  unsigned generation = 0;
  int64_t value = 0;
  struct tm tm = {};

  bool holds(int64_t v, unsigned now) const { return valid && generation == now && value == v; }
  void keep(int64_t v, unsigned now, const struct tm& result) {
    valid = true;
    generation = now;
    value = v;
    tm = result;
  }
};

// What each thread keeps from one call to the next, in one record, so that
// a call finds all of it from one look-up of the thread's storage.
struct ThreadDates {
  // The zone rules as this thread took them from the process's set-up.
  ZoneSetup zone;
  // The reference time's conversion, the same from one call to the next
  // while the reference stays; and the last other conversion of the call.
  KeptLocalTime kept_reference, kept_other;
  // The record for the current time, and the second it was made for.
  bool clock_valid = false;
  unsigned clock_generation = 0;
  time_t last_clock = 0;
  struct date_reference clock_reference = {};
  // The library's own figure for the last caller's record time.
  bool figure_valid = false;
  unsigned figure_generation = 0;
  int32_t figure_time = 0;
  int16_t figure = 0;
};
thread_local ThreadDates this_thread;

// A thread-local object of a shared library is found through a call into the
// dynamic loader at each use. Its address, kept in a pointer of the thread's
// static block (a few bytes, for which a library loaded later still finds
// room), is one load away.
__attribute__((tls_model("initial-exec"))) thread_local ThreadDates* this_thread_address = nullptr;

inline ThreadDates& thread_dates() {
  ThreadDates* t = this_thread_address;
  if (__builtin_expect(t == nullptr, 0)) t = this_thread_address = &this_thread;
  return *t;
}

// The zone rules were set up once at the start of the call; the conversion
// does not look at the environment again.
bool convert_local(int64_t value, struct tm* out) {
  return zone_local_time(thread_dates().zone.table, value, out);
}

bool local_time(int64_t value, struct tm* out) {
  ThreadDates& t = thread_dates();
  if (t.kept_reference.holds(value, t.zone.generation)) {
    *out = t.kept_reference.tm;
    return true;
  }
  if (t.kept_other.holds(value, t.zone.generation)) {
    *out = t.kept_other.tm;
    return true;
  }
  if (!convert_local(value, out)) return false;
  t.kept_other.keep(value, t.zone.generation, *out);
  return true;
}

// The reference time's conversion, kept in T: read where it is kept.
const struct tm* reference_local_time(ThreadDates& t, int64_t value) {
  if (!t.kept_reference.holds(value, t.zone.generation)) {
    struct tm converted;
    if (!convert_local(value, &converted)) return nullptr;
    t.kept_reference.keep(value, t.zone.generation, converted);
  }
  return &t.kept_reference.tm;
}

// The reference record standing for the current time: the clock read now,
// and the library's figure for it. It is worked out again only when the
// clock has moved on to another second or the zone rules were set up again,
// since the same second under the same rules gives the same record. A clock
// that cannot be read gives none: its -1 is no time to count from.
bool current_reference(ThreadDates& t, struct date_reference* here) {
  time_t clock = host().time(nullptr);
  if (clock == static_cast<time_t>(-1)) return false;
  if (t.clock_valid && t.clock_generation == t.zone.generation && clock == t.last_clock) {
    *here = t.clock_reference;
    return true;
  }
  if (!date_fits_32_bits(clock) || !date_local_reference(static_cast<int32_t>(clock), here))
    return false;
  t.clock_valid = true;
  t.clock_generation = t.zone.generation;
  t.last_clock = clock;
  t.clock_reference = *here;
  return true;
}

// Whether a caller's record holds the library's own figure for its time, so
// that times without a zone are read in the local zone. The answer is kept
// while the record's time and the zone rules stay.
bool names_local_zone(ThreadDates& t, const struct date_reference& record) {
  if (!t.figure_valid || t.figure_generation != t.zone.generation ||
      t.figure_time != record.time) {
    struct date_reference own;
    if (!date_local_reference(record.time, &own)) return false;
    t.figure_valid = true;
    t.figure_generation = t.zone.generation;
    t.figure_time = record.time;
    t.figure = own.timezone;
  }
  return t.figure == record.timezone;
}

}  // namespace

bool date_kept_local_time(int64_t value, struct tm* out) { return local_time(value, out); }

void date_zone_setup() { zone_setup(thread_dates().zone); }

void date_zone_forget() {
  zone_setup_forget();
  thread_dates().zone.table = nullptr;
  thread_dates().zone.zone = ZoneValue{};
}

// Called outside get_date too, after TZ may have changed: the rules are set
// up first, so that the table and the C library's zone agree.
bool date_local_reference(int32_t time, struct date_reference* record) {
  date_zone_setup();
  time_t t = time;
  struct tm utc, local;
  if (gmtime_r(&t, &utc) == nullptr || !convert_local(time, &local)) return false;
  int64_t west = date_tm_difference(&utc, &local) / 60;
  if (local.tm_isdst != 0) west += 60;
  record->time = time;
  record->millitm = 0;
  record->timezone = static_cast<int16_t>(west);
  record->dstflag = static_cast<int16_t>(local.tm_isdst);
  return true;
}

namespace {

using civil::kSecondsPerDay;

// The range of the 64-bit entry, as instants read on the wall clock.
constexpr int64_t kRangeFirst = civil::days_from_civil(kDateFirstYear, 1, 1) * kSecondsPerDay;
constexpr int64_t kRangeEnd = civil::days_from_civil(kDateLastYear + 1, 1, 1) * kSecondsPerDay;
// No zone is two days or more from UTC, so that an instant this far inside
// the range has its date inside it, whatever the zone.
constexpr int64_t kZoneReach = 2 * kSecondsPerDay;

// Whether VALUE's calendar date, in the zone the text names or else the
// local one, lies in the range of the 64-bit entry.
bool in_range(const DateParseState& s, int64_t value) {
  if (s.dst_mode != DST_MAYBE) {
    int64_t wall = value - s.zone_minutes_west * int64_t{60} + (s.dst_mode == DST_ON ? 3600 : 0);
    return wall >= kRangeFirst && wall < kRangeEnd;
  }
  if (value >= kRangeFirst + kZoneReach && value < kRangeEnd - kZoneReach) return true;
  if (value < kRangeFirst - kZoneReach || value >= kRangeEnd + kZoneReach) return false;
  struct tm tm;
  if (!local_time(value, &tm)) return false;
  int64_t year = int64_t{tm.tm_year} + 1900;
  return year >= kDateFirstYear && year <= kDateLastYear;
}

// VALUE moved by DELTA, on the way to the result; WIDE as the entry gave
// it, so that the check folds into each entry.
bool advance(bool wide, int64_t* value, int64_t delta) {
  return !__builtin_add_overflow(*value, delta, value) && date_fits(wide, *value);
}

// The one resolution under both entries. TEXT read against NOW, with
// MINUTES_WEST the zone of times without one unless LOCAL_ZONE; WIDE reads
// for the 64-bit entry (years as written, its range checked on the result),
// otherwise for get_date (two-digit years up to 99, 1970-2037, every step
// within 32 bits).
// Taken in line into each entry, so that the mode folds away.
__attribute__((always_inline)) inline bool parse_and_resolve(
    ThreadDates& t, const char* text, int64_t now, int32_t minutes_west, bool local_zone,
    bool wide, bool fast_path, int64_t* result) {
  const struct tm* kept = reference_local_time(t, now);
  if (kept == nullptr) return false;
  const struct tm& local = *kept;

  // Counts, the clock, the relative sums and their flags start at zero.
  DateParseState s = {};
  s.input_position = text;
  s.dst_mode = DST_MAYBE;
  s.zone_minutes_west = minutes_west;
  s.year = static_cast<uint32_t>(local.tm_year + 1900);
  s.month = static_cast<uint32_t>(local.tm_mon + 1);
  s.day = static_cast<uint32_t>(local.tm_mday);
  s.year_as_written = true;
  s.meridian = MERIDIAN_24;
  s.local_zone = local_zone;
  s.zone_table = t.zone.table;
  s.wide = wide;

  if (!(fast_path && date_fast_parse(text, &s)) && date_grammar_parse(&s) != 0) return false;
  if (s.time_count > 1 || s.zone_count > 1 || s.date_count > 1 || s.day_count > 1) return false;
  if (wide ? s.relative_overflow_64 : s.relative_overflow) return false;

  int64_t start;
  if (s.has_epoch) {
    start = s.epoch_seconds;
    if (!date_fits(wide, start)) return false;
  } else {
    if (s.date_count != 0 || s.time_count != 0 || s.day_count != 0) {
      uint32_t year = wide && s.year_as_written ? s.year : date_window_year(s.year);
      if (!date_convert(s, s.month, s.day, year, s.hour, s.minute, s.second, s.meridian,
                        s.dst_mode, &start))
        return false;
    } else {
      start = now;
      if (s.relative_count == 0 && !date_local_midnight(t.zone.table, local, &start))
        return false;
    }

    if (!advance(wide, &start, s.relative_seconds)) return false;
    if (s.relative_months != 0) {
      int64_t delta;
      if (!date_relative_month(s, start, s.relative_months, &delta) ||
          !advance(wide, &start, delta))
        return false;
    }
    if (s.day_count != 0 && s.date_count == 0) {
      int64_t delta;
      if (!date_relative_weekday(s, start, s.weekday_ordinal, s.weekday_number, &delta) ||
          !advance(wide, &start, delta))
        return false;
    }
  }
  if (wide && !in_range(s, start)) return false;
  *result = start;
  return true;
}

// get_date over a caller's record or the current time: a value of 32 bits,
// with -1 for failure and so 0 for the instant -1.
int32_t get_date_32(const char* text, const struct date_reference* now, bool fast_path) {
  ThreadDates& t = thread_dates();
  zone_setup(t.zone);

  struct date_reference here;
  if (now == nullptr) {
    if (!current_reference(t, &here)) return -1;
    now = &here;
  }
  bool local_zone = now == &here || names_local_zone(t, *now);
  int64_t value;
  if (!parse_and_resolve(t, text, now->time, now->timezone, local_zone, false, fast_path,
                         &value))
    return -1;
  return value == -1 ? 0 : static_cast<int32_t>(value);
}

// get_date64: the current time is the clock's whole value, and times
// without a zone are always read in the local zone.
int get_date_64(const char* text, const int64_t* now, int64_t* result, bool fast_path) {
  ThreadDates& t = thread_dates();
  zone_setup(t.zone);

  int64_t reference;
  if (now != nullptr) {
    reference = *now;
  } else {
    time_t clock = host().time(nullptr);
    if (clock == static_cast<time_t>(-1)) return -1;
    reference = clock;
  }
  int64_t value;
  if (!parse_and_resolve(t, text, reference, 0, true, true, fast_path, &value)) return -1;
  *result = value;
  return 0;
}

}  // namespace

int32_t get_date_grammar_only(const char* text, const struct date_reference* now) {
  return get_date_32(text, now, false);
}

int get_date64_grammar_only(const char* text, const int64_t* now, int64_t* result) {
  return get_date_64(text, now, result, false);
}

extern "C" {

TESSEL_API int32_t get_date(const char* text, const struct date_reference* now) {
  return get_date_32(text, now, true);
}

TESSEL_API int get_date64(const char* text, const int64_t* now, int64_t* result) {
  return get_date_64(text, now, result, true);
}

}  // extern "C"
