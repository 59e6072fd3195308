// posixtime and posixtm: compact timestamps MMDDhhmm[[CC]YY][.ss] read by a
// small generated parser, whose actions range-check the fields; the C
// library converts the local time and decides daylight saving.
#include <limits.h>
#include <stdint.h>
#include <time.h>

#include "tessel.h"
#include "datetime/compact_time.h"
#include "datetime/date_parse.h"
#include "compact_grammar.h"
#include "platform/host/host_calls.h"

struct tm compact_time;
const char* compact_position;

int compact_next_token(int* value) {
  char c = *compact_position++;
  if (c >= '0' && c <= '9') {
    *value = c - '0';
    return DIGIT;
  }
  if (c == '.' || c == '\0') return c;
  return '?';
}

int compact_parse_error(const char*) { return 0; }

bool compact_set_date(int month, int day, int hour, int minute) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return false;
  compact_time.tm_mon = month - 1;
  compact_time.tm_mday = day;
  compact_time.tm_hour = hour;
  compact_time.tm_min = minute;
  return true;
}

// Two digits: 69-99 are 1969-1999, 00-68 are 2000-2068.
void compact_set_short_year(int year) { compact_time.tm_year = year <= 68 ? year + 100 : year; }

bool compact_set_full_year(int century, int year) {
  int full = century * 100 + year;
  if (full < 1900) return false;
  compact_time.tm_year = full - 1900;
  return true;
}

bool compact_set_current_year() {
  date_zone_setup();
  time_t now = host().time(nullptr);
  if (now == static_cast<time_t>(-1)) return false;  // the clock cannot be read
  struct tm local;
  compact_time.tm_year = localtime_r(&now, &local) != nullptr ? local.tm_year : 70;
  return true;
}

bool compact_set_seconds(int seconds) {
  if (seconds > 61) return false;
  compact_time.tm_sec = seconds;
  return true;
}

extern "C" {

TESSEL_API int32_t posixtime(const char* text) {
  compact_position = text;
  compact_time.tm_isdst = -1;
  if (posixtime_zzparse() != 0) return -1;
  time_t value = mktime(&compact_time);
  if (value < INT32_MIN || value > INT32_MAX) return -1;
  return static_cast<int32_t>(value);
}

TESSEL_API struct tm* posixtm(const char* text) {
  return posixtime(text) == -1 ? nullptr : &compact_time;
}

}  // extern "C"
