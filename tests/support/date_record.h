// Test helper: a parse record set up as get_date sets it up, with values that
// differ from any the grammar's actions write, so that a field written by
// only one of two readers shows.
#pragma once

#include "lib/datetime/date_parse.h"

namespace tessel_test {

inline DateParseState fresh_date_record(const char* text) {
  DateParseState s = {};
  s.input_position = text;
  s.dst_mode = DST_MAYBE;
  s.weekday_ordinal = 77;
  s.weekday_number = 77;
  s.zone_minutes_west = 300;
  s.year = 1999;
  s.month = 7;
  s.day = 7;
  s.hour = s.minute = s.second = 99;
  s.meridian = MERIDIAN_24;
  return s;
}

}  // namespace tessel_test
