// get_date on arbitrary bytes, against a fixed reference time, in a zone
// picked by the first byte: daylight saving, half- and quarter-hour offsets
// and standard offsets that changed. The same byte decides whether the
// record is the library's own for the local zone or names a zone of its
// own; a first byte '!' asks for the current time instead.
#include <stdlib.h>
#include <string.h>

#include "lib/datetime/date_parse.h"
#include "tessel.h"

namespace {

const char* const kZones[] = {"America/New_York", "Europe/Dublin",  "Australia/Lord_Howe",
                              "Asia/Kathmandu",   "Europe/Moscow",  "America/Caracas",
                              "Pacific/Chatham",  "Africa/Monrovia"};
constexpr unsigned kZoneCount = sizeof kZones / sizeof kZones[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the NUL is caught.
  char* text = static_cast<char*>(malloc(size + 1));
  memcpy(text, data, size);
  text[size] = '\0';
  unsigned choice = size > 0 ? data[0] : 0;
  setenv("TZ", kZones[choice % kZoneCount], 1);
  date_zone_setup();
  struct date_reference reference = {1730518200, 0, 300, 0};  // 2024-11-01 23:30 EDT
  if (choice / kZoneCount % 2 == 0) date_local_reference(reference.time, &reference);
  bool use_clock = size > 0 && data[0] == '!';
  get_date(text, use_clock ? nullptr : &reference);
  free(text);
  return 0;
}
