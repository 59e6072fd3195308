// get_date with its fast path against the grammar alone, on arbitrary bytes:
// any difference in the result is a finding. The first byte picks the zone
// and whether the reference record is the library's own for the local zone
// or names a zone of its own; the fast path's parse record is also held
// against the grammar's wherever the fast path takes the text.
#include <stdlib.h>
#include <string.h>

#include "fuzz/dates_fuzz_text.h"
#include "lib/datetime/date_fast_path.h"
#include "lib/datetime/date_parse.h"
#include "tests/support/date_record.h"
#include "tessel.h"

namespace {

const char* const kZones[] = {"America/New_York", "UTC", "Europe/Dublin",
                              "Australia/Lord_Howe", "Asia/Kathmandu", "Pacific/Chatham"};
constexpr unsigned kZoneCount = sizeof kZones / sizeof kZones[0];

bool same_record(const DateParseState& a, const DateParseState& b) {
  return a.dst_mode == b.dst_mode && a.weekday_ordinal == b.weekday_ordinal &&
         a.weekday_number == b.weekday_number && a.date_count == b.date_count &&
         a.day_count == b.day_count && a.relative_count == b.relative_count &&
         a.time_count == b.time_count && a.zone_count == b.zone_count &&
         a.zone_minutes_west == b.zone_minutes_west && a.day == b.day &&
         a.month == b.month && a.year == b.year && a.year_as_written == b.year_as_written &&
         a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.meridian == b.meridian &&
         a.relative_months == b.relative_months &&
         a.relative_seconds == b.relative_seconds &&
         a.relative_overflow == b.relative_overflow &&
         a.relative_overflow_64 == b.relative_overflow_64 && a.has_epoch == b.has_epoch &&
         a.epoch_seconds == b.epoch_seconds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = dates_fuzz_text(data, size, kZones, kZoneCount);
  if (text == nullptr) return 0;
  unsigned choice = data[0];
  struct date_reference reference = {1718625600, 0, -120, 0};  // 2024-06-17 12:00 UTC
  if (choice / kZoneCount % 2 == 0) date_local_reference(reference.time, &reference);

  DateParseState fast = tessel_test::fresh_date_record(text), grammar = tessel_test::fresh_date_record(text);
  if (date_fast_parse(text, &fast) &&
      (date_grammar_parse(&grammar) != 0 || !same_record(fast, grammar)))
    abort();
  if (get_date(text, &reference) != get_date_grammar_only(text, &reference)) abort();
  free(text);
  return 0;
}
