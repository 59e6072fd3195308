// The grammar's actions: each item of a date text, as the grammar and the
// fast path recognise it, resolved into the call's parse state (the clock,
// the calendar date, the zone, the weekday and the relative steps), which
// get_date then turns into a date-time value.
#include <limits.h>
#include <stdint.h>

#include "lib/datetime/date_parse.h"

namespace {

// Amounts are at most a 32-bit count times a fortnight's seconds, so their
// product never leaves 64 bits; the sums may.
void accumulate(DateParseState* state, int64_t* total, int64_t amount) {
  if (state->relative_overflow_64) return;
  if (__builtin_add_overflow(*total, amount, total)) {
    state->relative_overflow_64 = state->relative_overflow = true;
    return;
  }
  if (!date_fits_32_bits(amount) || !date_fits_32_bits(*total)) state->relative_overflow = true;
}

// The value of a numeric zone written as [+-]hhmm, in minutes west of UTC.
int32_t numeric_zone(DateValue written) {
  int32_t n = static_cast<int32_t>(static_cast<uint32_t>(written));
  return -(n % 100 + (n / 100) * 60);
}

uint32_t low_bits(DateValue value) { return static_cast<uint32_t>(value); }

}  // namespace

int date_parse_error(DateParseState*, const char*) { return 0; }

void date_clock(DateParseState* state, DateValue hour, DateValue minute, DateValue second,
                DateValue meridian) {
  DateParseState& s = *state;
  s.hour = low_bits(hour);
  s.minute = low_bits(minute);
  s.second = low_bits(second);
  s.meridian = static_cast<int32_t>(meridian);
}

void date_clock_zone(DateParseState* state, DateValue hour, DateValue minute, DateValue zone) {
  DateParseState& s = *state;
  s.hour = low_bits(hour);
  s.minute = low_bits(minute);
  s.meridian = MERIDIAN_24;
  s.dst_mode = DST_OFF;
  s.zone_minutes_west = numeric_zone(zone);
}

void date_clock_seconds_zone(DateParseState* state, DateValue hour, DateValue minute,
                             DateValue second, DateValue zone) {
  date_clock_zone(state, hour, minute, zone);
  state->second = low_bits(second);
}

void date_zone(DateParseState* state, DateValue minutes_west, int32_t dst_mode) {
  state->zone_minutes_west = static_cast<int32_t>(minutes_west);
  state->dst_mode = dst_mode;
}

void date_weekday(DateParseState* state, DateValue ordinal, DateValue number) {
  state->weekday_ordinal = date_number(ordinal);
  state->weekday_number = static_cast<int32_t>(number);
}

void date_calendar(DateParseState* state, DateValue month, DateValue day) {
  state->month = low_bits(month);
  state->day = low_bits(day);
}

void date_calendar_year(DateParseState* state, DateValue month, DateValue day,
                        DateValue year) {
  date_calendar(state, month, day);
  state->year = low_bits(year);
  state->year_as_written = date_padded(year);
}

void date_relative_seconds(DateParseState* state, DateValue count, DateValue seconds_per_unit) {
  accumulate(state, &state->relative_seconds, date_number(count) * seconds_per_unit);
}

void date_relative_months(DateParseState* state, DateValue count, DateValue months_per_unit) {
  accumulate(state, &state->relative_months, date_number(count) * months_per_unit);
}

// "ago" turns round everything accumulated so far, not only the last unit.
void date_ago(DateParseState* state) {
  DateParseState& s = *state;
  if (s.relative_overflow_64) return;
  if (s.relative_seconds == INT64_MIN || s.relative_months == INT64_MIN) {
    s.relative_overflow_64 = s.relative_overflow = true;
    return;
  }
  s.relative_seconds = -s.relative_seconds;
  s.relative_months = -s.relative_months;
  if (!date_fits_32_bits(s.relative_seconds) || !date_fits_32_bits(s.relative_months))
    s.relative_overflow = true;
}

// A number standing alone is the year after a date and a time, a date when
// it has more than four digits, and otherwise a time: hh or hhmm.
void date_bare_number(DateParseState* state, DateValue value) {
  DateParseState& s = *state;
  uint32_t v = low_bits(value);
  if (s.time_count != 0 && s.date_count != 0 && s.relative_count == 0) {
    s.year = v;
    s.year_as_written = date_padded(value);
  } else if (v > 10000) {
    ++s.date_count;
    s.day = v % 100;
    s.month = v / 100 % 100;
    s.year = v / 10000;
    s.year_as_written = date_padded(value);
  } else {
    ++s.time_count;
    if (v <= 99) {
      s.hour = v;
      s.minute = 0;
    } else {
      s.hour = v / 100;
      s.minute = v % 100;
    }
    s.second = 0;
    s.meridian = MERIDIAN_24;
  }
}

bool date_date_and_time(DateParseState* state, DateValue glued) {
  if (glued == 0) return false;  // "2024-03-10T 02:30", "2024-03-10T"
  ++state->date_count;
  ++state->time_count;
  return true;
}

bool date_number_date_and_time(DateParseState* state, DateValue date, DateValue glued) {
  uint32_t v = low_bits(date);
  date_calendar_year(state, v / 100 % 100, v % 100,
                     date_padded(date) ? v / 10000 + kPaddedNumber : v / 10000);
  return date_date_and_time(state, glued);
}

void date_basic_date_time(DateParseState* state, DateValue packed, bool has_zone,
                          DateValue zone) {
  uint64_t v = static_cast<uint64_t>(packed);
  uint64_t date = v / 1000000, time = v % 1000000;
  // The year has its four digits: it is the year as written.
  date_calendar_year(state, date / 100 % 100, date % 100, date / 10000 + kPaddedNumber);
  if (has_zone) date_clock_seconds_zone(state, time / 10000, time / 100 % 100, time % 100, zone);
  else date_clock(state, time / 10000, time / 100 % 100, time % 100, MERIDIAN_24);
  ++state->date_count;
  ++state->time_count;
}

void date_letter_t_zone(DateParseState* state, int32_t dst_mode) {
  char letter[] = "t";
  DateValue minutes_west = 0;
  date_lookup_word(letter, &minutes_west);
  date_zone(state, minutes_west, dst_mode);
}

void date_epoch(DateParseState* state, DateValue seconds) {
  state->has_epoch = true;
  state->epoch_seconds = seconds;
}
