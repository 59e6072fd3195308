// posixtime and posixtm: compact timestamps MMDDhhmm[[CC]YY][.ss] read by a
// small generated parser, whose actions range-check the fields; the local
// time is converted through the zone rules get_date uses, with its rule for
// a repeated or skipped reading. Each call parses into a record of its own,
// so that threads may call at once.
#include <limits.h>
#include <stdint.h>
#include <time.h>

#include "tessel.h"
#include "lib/datetime/compact_time.h"
#include "lib/datetime/date_parse.h"
#include "lib/zone/zone_setup.h"
#include "compact_grammar.h"
#include "platform/host/host_calls.h"

// The end of the text is not stepped over: the exported parser keeps its
// position between calls, and a later call must find the same end rather
// than whatever lies in memory after the text.
int compact_next_token(CompactParse* parse, int* value) {
  char c = *parse->position;
  if (c != '\0') ++parse->position;
  if (c >= '0' && c <= '9') {
    *value = c - '0';
    return DIGIT;
  }
  if (c == '.' || c == '\0') return c;
  return '?';
}

int compact_parse_error(CompactParse*, const char*) { return 0; }

bool compact_set_date(struct tm* time, int month, int day, int hour, int minute) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return false;
  time->tm_mon = month - 1;
  time->tm_mday = day;
  time->tm_hour = hour;
  time->tm_min = minute;
  return true;
}

// Two digits: 69-99 are 1969-1999, 00-68 are 2000-2068.
void compact_set_short_year(struct tm* time, int year) {
  time->tm_year = year <= 68 ? year + 100 : year;
}

bool compact_set_full_year(struct tm* time, int century, int year) {
  int full = century * 100 + year;
  if (full < 1900) return false;
  time->tm_year = full - 1900;
  return true;
}

bool compact_set_current_year(struct tm* time) {
  time_t now = host().time(nullptr);
  if (now == static_cast<time_t>(-1)) return false;  // the clock cannot be read
  struct tm local;
  time->tm_year = zone_current_local_time(now, &local) ? local.tm_year : 70;
  return true;
}

bool compact_set_seconds(struct tm* time, int seconds) {
  if (seconds > 61) return false;
  time->tm_sec = seconds;
  return true;
}

namespace {

// TEXT's value in *VALUE and its normalised broken-down time in *TIME; false
// when TEXT is no such timestamp or the time is out of range: outside 32
// bits, or for WIDE past 9999-12-31 in local time. A day past the month's
// end carries into the reading. Seconds past 59 count on from the minute's
// second 59: where the zone counts leap seconds, 23:59:60 is the inserted
// second itself, and elsewhere 01:59:60 stays a second after 01:59:59 when
// the clock jumps at 02:00. The C library's mktime would decide a repeated
// or skipped hour by a guess it keeps for the whole process, so that the
// same text gave another value after another call or in another thread.
bool compact_convert(const char* text, bool wide, struct tm* time, int64_t* value) {
  *time = {};
  time->tm_isdst = -1;
  CompactParse parse = {text, time};
  if (compact_grammar_parse(&parse) != 0) return false;
  int extra_seconds = time->tm_sec > 59 ? time->tm_sec - 59 : 0;
  time->tm_sec -= extra_seconds;
  int64_t v;
  if (!zone_current_wall_time(civil::tm_seconds(*time), &v)) return false;
  v += extra_seconds;
  if (!wide && (v < INT32_MIN || v > INT32_MAX)) return false;
  if (!zone_current_local_time(v, time)) return false;
  // The full year is at least 1900, so that only the end of the range is
  // within reach.
  if (time->tm_year > kDateLastYear - 1900) return false;
  *value = v;
  return true;
}

}  // namespace

extern "C" {

TESSEL_API int32_t posixtime(const char* text) {
  struct tm time;
  int64_t value;
  return compact_convert(text, false, &time, &value) ? static_cast<int32_t>(value) : -1;
}

TESSEL_API int posixtime64(const char* text, int64_t* result) {
  struct tm time;
  int64_t value;
  if (!compact_convert(text, true, &time, &value)) return -1;
  *result = value;
  return 0;
}

TESSEL_API struct tm* posixtm(const char* text) {
  static thread_local struct tm result;
  struct tm time;
  int64_t value;
  // The instant -1 has always been taken for a failure here.
  if (!compact_convert(text, false, &time, &value) || value == -1) return nullptr;
  result = time;
  return &result;
}

}  // extern "C"
