// The zone table against localtime_r for arbitrary zone-file bytes: the
// input is written to a file that TZ names, and the table built from it
// must convert every instant as the C library does from the same file, or
// leave the whole file to it, at the table's changes and a second either side
// and at a spread of instants. Where the table converts, every wall time it
// shows must read back to a stretch of instants that holds the one shown.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "lib/zone/zone_table.h"
#include "tests/support/broken_down_time.h"

namespace {

using tessel_test::same_tm;

// Two files: an input goes to the one the C library did not read last, so
// that TZ changes and the file is another (it reads a file again only then).
std::string folder;
std::string files[2];
unsigned read_last = 1;
// TZ is set by rewriting one entry given to putenv, so that the C library
// keeps no copy of each value.
char tz_entry[4200] = "TZ=";

void remove_files() {
  for (const std::string& file : files) unlink(file.c_str());
  rmdir(folder.c_str());
}

[[noreturn]] void differs(const char* what, int64_t t) {
  fprintf(stderr, "%s at %lld\n", what, static_cast<long long>(t));
  abort();
}

void check(const ZoneTable* table, int64_t t) {
  time_t value = static_cast<time_t>(t);
  struct tm want = {}, got = {};
  bool library = localtime_r(&value, &want) != nullptr;
  bool ours = zone_local_time(table, t, &got);
  if (library != ours || (library && !same_tm(want, got)))
    differs("the table differs from localtime_r", t);
  // Well inside the table's range: the wall time it shows is shown at T.
  if (!ours || !zone_table_is_exact(table) || t < -(int64_t{1} << 32) || t > int64_t{1} << 32)
    return;
  WallReading reading;
  int64_t wall = civil::tm_seconds(got);
  if (!zone_read_wall(table, wall, &reading) || !reading.shown || reading.first > t ||
      reading.last < t)
    differs("the wall time shown does not read back", t);
  struct tm last;
  if (!zone_local_time(table, reading.last, &last) || civil::tm_seconds(last) != wall)
    differs("the last instant of a wall time shows another", reading.last);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zone-file.XXXXXX";
  if (mkdtemp(&folder[0]) == nullptr) abort();
  files[0] = folder + "/a";
  files[1] = folder + "/b";
  atexit(remove_files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& file = files[1 - read_last];
  FILE* out = fopen(file.c_str(), "wb");
  if (out == nullptr) abort();
  if (size > 0 && fwrite(data, 1, size, out) != size) abort();
  if (fclose(out) != 0) abort();
  ZoneTable* table = zone_table_build(file.c_str());
  if (table == nullptr) abort();
  // A file the table leaves to the C library is the C library's alone, and
  // is not handed to it here: its reader fails on some damaged files in
  // ways of its own (a read through a null name, an allocation of
  // exabytes).
  if (!zone_table_is_exact(table)) {
    zone_table_free(table);
    return 0;
  }
  snprintf(tz_entry, sizeof tz_entry, "TZ=%s", file.c_str());
  putenv(tz_entry);
  tzset();
  read_last = 1 - read_last;
  const int64_t* changes;
  size_t change_count = zone_table_changes(table, &changes);
  // The file's own transitions come first; past a few hundred, every
  // hundredth.
  for (size_t i = 0; i < change_count; i += i < 400 ? 1 : 100) {
    for (int64_t d = -1; d <= 1; ++d) check(table, changes[i] + d);
  }
  const int64_t fixed[] = {INT32_MIN, -1, 0, 1, 1718625600, INT32_MAX, -(int64_t{1} << 33),
                           (int64_t{1} << 33) - 1, int64_t{1} << 33, int64_t{1} << 40};
  for (int64_t t : fixed) check(table, t);
  // A spread of instants, from the input's last bytes.
  uint64_t seed = 0;
  for (size_t i = size > 8 ? size - 8 : 0; i < size; ++i) seed = seed << 8 | data[i];
  for (int i = 0; i < 32; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    check(table, static_cast<int64_t>(seed >> 30) - (int64_t{1} << 33));
  }
  zone_table_free(table);
  return 0;
}
