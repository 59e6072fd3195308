// The process's zone set-up, and the local-time conversions of the zone
// room itself: the library's compact timestamps and the exported
// conversion use them.
#include "lib/zone/zone_setup.h"

#include <mutex>

#include "lib/zone/civil.h"

#include "tessel.h"
#include "platform/host/host_calls.h"

std::atomic<unsigned> zone_setup_changes{0};

namespace {

// The value the C library's rules and the shared table were last made for.
std::mutex process_zone_lock;
ZoneValue process_zone;                    // under the lock
const ZoneTable* process_table = nullptr;  // under the lock

// This thread's set-up for the conversions below.
thread_local ZoneSetup this_thread;

// Its address in the thread's static block, one load away (get_date keeps
// its own record so).
__attribute__((tls_model("initial-exec"))) thread_local ZoneSetup* this_thread_address = nullptr;

inline ZoneSetup& thread_setup() {
  ZoneSetup* setup = this_thread_address;
  if (__builtin_expect(setup == nullptr, 0)) setup = this_thread_address = &this_thread;
  return *setup;
}

}  // namespace

__attribute__((noinline)) void zone_take_setup(ZoneSetup& setup, const char* tz) {
  std::lock_guard<std::mutex> lock(process_zone_lock);
  if (!process_zone.matches(tz)) {
    host().tzset();
    process_table = zone_table_for(tz);
    process_zone.remember(tz);
    zone_setup_changes.fetch_add(1, std::memory_order_release);
  }
  setup.table = process_table;
  setup.zone = process_zone;
  setup.changes = zone_setup_changes.load(std::memory_order_relaxed);
  ++setup.generation;
}

void zone_setup_forget() {
  std::lock_guard<std::mutex> lock(process_zone_lock);
  process_zone = ZoneValue{};
  process_table = nullptr;
  zone_setup_changes.fetch_add(1, std::memory_order_release);
  thread_setup().table = nullptr;
  thread_setup().zone = ZoneValue{};
  zone_table_forget_all();
}

bool zone_wall_instant(const ZoneTable* table, int64_t wall, int64_t* value) {
  WallReading reading;
  if (!zone_read_wall(table, wall, &reading)) return false;
  *value = reading.shown ? reading.last : wall - reading.east_at_first;
  return true;
}

bool zone_current_local_time(int64_t value, struct tm* out) {
  ZoneSetup& setup = thread_setup();
  zone_setup(setup);
  return zone_local_time(setup.table, value, out);
}

bool zone_current_wall_time(int64_t wall, int64_t* value) {
  ZoneSetup& setup = thread_setup();
  zone_setup(setup);
  return zone_wall_instant(setup.table, wall, value);
}

namespace {

// UTC needs no zone set-up: the calendar alone. The C library's gmtime_r
// takes the zone lock that every other conversion takes too, so that
// threads converting at once wait for one another.
bool utc_time(int64_t value, struct tm* out) {
  int64_t days = civil::floor_divide(value, civil::kSecondsPerDay);
  if (days < civil::kFirstDay || days > civil::kLastDay) {
    time_t t = static_cast<time_t>(value);
    return gmtime_r(&t, out) != nullptr;
  }
  civil::set_calendar_fields(out, days,
                             static_cast<uint32_t>(value - days * civil::kSecondsPerDay));
  out->tm_isdst = 0;
  out->tm_gmtoff = 0;
  out->tm_zone = "GMT";
  return true;
}

}  // namespace

extern "C" TESSEL_API int tessel_utc_time(int64_t seconds, struct tm* out) {
  if (out == nullptr) return -1;
  return utc_time(seconds, out) ? 0 : -1;
}

extern "C" TESSEL_API int tessel_local_time(int64_t seconds, struct tm* out) {
  if (out == nullptr) return -1;
  return zone_current_local_time(seconds, out) ? 0 : -1;
}
