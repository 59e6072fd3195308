// The zone table against localtime_r. The first byte picks a zone: below
// 128 the TZ text that follows, up to a newline (without '/', so that it
// names nothing outside the zone folder); otherwise one of a list of zone
// files with odd histories. The rest is instants, five bytes each: the
// first says how the next four make one (over the table's whole range,
// next to one of its changes, in the 32-bit range, or beyond the range).
// Any difference in any field of the result ends the run. Each zone's first
// record from the shared tables is kept across many inputs, more than the
// tables are kept for: its zone name must stay what it was.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <utility>

#include "lib/zone/zone_table.h"
#include "tests/support/broken_down_time.h"

namespace {

using tessel_test::same_tm;

const char* const kZones[] = {
    "America/New_York", "Europe/Dublin",     "Australia/Lord_Howe", "Asia/Kathmandu",
    "Africa/Casablanca", "Pacific/Apia",     "America/Nuuk",        "Antarctica/Troll",
    "America/Santiago", "Asia/Jerusalem",    "Europe/Moscow",       "Etc/GMT+5",
    "right/Europe/London", "Pacific/Kiritimati", "America/Sao_Paulo", "Asia/Tehran"};
constexpr unsigned kZoneCount = sizeof kZones / sizeof kZones[0];

// TZ is set by rewriting one entry given to putenv: setenv would keep a
// copy of every value ever set, a growth of the C library's that is no
// finding of ours.
char tz_entry[4096] = "TZ=";

// Records of earlier inputs, with the zone name each had then.
constexpr int kKeptRecords = 32;
std::pair<struct tm, std::string> kept_records[kKeptRecords];
unsigned kept_count = 0;

int32_t read_i32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
                              p[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string tz;
  size_t at = 1;
  if (data[0] < 128) {
    while (at < size && data[at] != '\n') {
      if (data[at] == '/' || data[at] == '\0') return 0;
      tz += static_cast<char>(data[at++]);
    }
    ++at;
  } else {
    tz = kZones[data[0] % kZoneCount];
  }
  if (tz.size() + 4 > sizeof tz_entry) return 0;
  memcpy(tz_entry + 3, tz.c_str(), tz.size() + 1);
  putenv(tz_entry);
  tzset();
  for (unsigned i = 0; i < kept_count && i < kKeptRecords; ++i) {
    const auto& [record, name] = kept_records[i];
    if (record.tm_zone == nullptr ? !name.empty() : name != record.tm_zone) {
      fprintf(stderr, "a kept record's zone name changed from \"%s\"\n", name.c_str());
      abort();
    }
  }
  struct tm shared;
  if (zone_local_time(zone_table_for(tz.c_str()), 0, &shared)) {
    kept_records[kept_count++ % kKeptRecords] = {shared, shared.tm_zone ? shared.tm_zone : ""};
  }
  ZoneTable* table = zone_table_build(tz.c_str());
  if (table == nullptr) abort();
  const int64_t* changes;
  size_t change_count = zone_table_changes(table, &changes);
  for (; at + 5 <= size; at += 5) {
    uint8_t how = data[at];
    int32_t n = read_i32(data + at + 1);
    int64_t t;
    switch (how % 4) {
      case 0:
        t = int64_t{n} * 4 + (how >> 2 & 3);
        break;
      case 1:
        if (change_count == 0) continue;
        t = changes[static_cast<uint32_t>(n) % change_count] + static_cast<int8_t>(how) / 4;
        break;
      case 2:
        t = n;
        break;
      default:
        t = int64_t{n} * 8;
        break;
    }
    time_t value = static_cast<time_t>(t);
    struct tm want = {}, got = {};
    bool library = localtime_r(&value, &want) != nullptr;
    bool ours = zone_local_time(table, t, &got);
    if (library != ours || (library && !same_tm(want, got))) {
      fprintf(stderr, "TZ=%s at %lld: the table differs from localtime_r\n", tz.c_str(),
              static_cast<long long>(t));
      abort();
    }
  }
  zone_table_free(table);
  return 0;
}
