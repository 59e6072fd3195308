// get_date64 against get_date on arbitrary bytes, both against the same
// reference instant R, get_date with the library's own record for R, so
// that both read times without a zone in the local zone. The first byte
// picks the zone and R. With P the grammar's parse record of the text:
//
// (a) Where get_date gives G (not -1), get_date64 gives V with G equal to V,
//     or G 0 and V -1 (get_date's value for the instant -1). get_date reads
//     a year up to 99 through its two-digit window, written or reached, so
//     there are two exceptions: P shows a year of three digits or more up
//     to 99 (get_date64 then fails, or gives what a step brings into its
//     range from that year); or P shows a month step and get_date64 fails
//     (the step landed in such a year).
// (b) Where get_date64 gives V within 32 bits, and P shows no relative sum
//     or amount beyond 32 bits, no month or weekday step, a start V minus
//     the relative seconds within 32 bits, and, where a date or time is
//     written, its year (written, through the window, or else the local
//     year of R) in 1970-2037, get_date gives V (0 for -1).
//
// Any other disagreement, and any difference between get_date64 with and
// without its fast path, is a finding.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "fuzz/dates_fuzz_text.h"
#include "lib/datetime/date_parse.h"
#include "tests/support/date_record.h"
#include "tessel.h"

namespace {

const char* const kZones[] = {"America/New_York", "UTC", "Europe/London", "Australia/Lord_Howe",
                              "Asia/Kathmandu",   "Pacific/Kiritimati"};
constexpr unsigned kZoneCount = sizeof kZones / sizeof kZones[0];
// 2024-11-01 23:30 EDT, and 1969-07-20 20:17 UTC.
const int32_t kReferences[] = {1730518200, -14182980};

// A year no text reaches: the record's year was not written.
constexpr uint32_t kNoYear = 0xFFFFFFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = dates_fuzz_text(data, size, kZones, kZoneCount);
  if (text == nullptr) return 0;
  unsigned choice = data[0];
  struct date_reference record;
  if (!date_local_reference(kReferences[choice / kZoneCount % 2], &record)) abort();
  const int64_t now = record.time;

  int64_t value = 0, plain = 0;
  int status = get_date64(text, &now, &value);
  if (get_date64_grammar_only(text, &now, &plain) != status || (status == 0 && value != plain))
    abort();
  int32_t narrow = get_date(text, &record);

  DateParseState p = tessel_test::fresh_date_record(text);
  p.year = kNoYear;
  if (date_grammar_parse(&p) != 0) {
    if (status == 0 || narrow != -1) abort();
    free(text);
    return 0;
  }
  bool short_year_as_written = p.year_as_written && p.year <= 99;
  bool month_step = p.relative_months != 0 || p.relative_overflow_64;
  // The year get_date converts a written date or time in.
  bool converts = p.date_count != 0 || p.time_count != 0 || p.day_count != 0;
  struct tm local;
  if (tessel_local_time(now, &local) != 0) abort();
  int64_t year = p.year != kNoYear ? date_window_year(p.year) : int64_t{local.tm_year} + 1900;

  if (narrow != -1 && !short_year_as_written) {  // (a)
    if (status != 0) {
      if (!month_step) abort();
    } else if (narrow != (value == -1 ? 0 : value)) {
      abort();
    }
  }
  if (status == 0 && date_fits_32_bits(value) && !p.relative_overflow && !month_step &&
      !(p.day_count != 0 && p.date_count == 0) && date_fits_32_bits(value - p.relative_seconds) &&
      (!converts || (year >= 1970 && year <= 2037)) &&
      narrow != (value == -1 ? 0 : value))  // (b)
    abort();
  free(text);
  return 0;
}
