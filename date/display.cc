// Showing one time in a format, and the conversion of one line of a date
// file, which the batch conversion (date_file.cc) calls for every line,
// possibly from several threads at once.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "date/date.h"
#include "quillet/quillet.h"
#include "tessel.h"

namespace {

// The first size the formatter is given; it doubles until the expansion fits.
constexpr size_t kFirstOutputSize = 200;

bool counts_seconds_only(const char* format) {
  return format != nullptr && format[0] == '%' && format[1] == 's' && format[2] == '\0';
}

// The record given with a format of %s alone, which the formatter does not
// read: the count is the instant itself, so no conversion is made for it.
const struct tm kNoFields = {};

// WHEN broken down in the zone of the run, or false when no year of a
// record holds it (a clock set billions of years away).
bool break_down(const DateRun& run, int64_t when, struct tm* tm) {
  return (run.universal_time ? tessel_utc_time(when, tm) : tessel_local_time(when, tm)) == 0;
}

}  // namespace

OutBuffer::~OutBuffer() { free(data); }

void OutBuffer::grow(size_t n) {
  size_t want = capacity * 2 > len + n ? capacity * 2 : len + n;
  if (want < 256) want = 256;
  data = static_cast<char*>(xrealloc(data, want));
  capacity = want;
}

void OutBuffer::append(const char* text, size_t n) {
  reserve(n);
  memcpy(data + len, text, n);
  len += n;
}

namespace {

// A format whose expansion did not fit in the first size, or is empty: the
// size doubles until it fits. A zero length means "too small" only with
// ERANGE; otherwise the expansion is empty (a %Z without a zone). Every try
// expands the format from its start, so the size doubles: growing by a
// fixed step made a long expansion cost its length squared.
[[gnu::noinline]] size_t format_wide(const char* format, const struct tm* tm, int64_t when,
                                     OutBuffer& out) {
  for (size_t size = kFirstOutputSize;; size *= 2) {
    out.reserve(size);
    errno = 0;
    size_t len = quillet_format_time(out.data + out.len, size, format, tm, when);
    if (len != 0 || errno != ERANGE) return len;
  }
}

// format_date's work, inline in the conversion of a line too.
inline bool append_date(const DateRun& run, const char* format, int64_t when, OutBuffer& out) {
  struct tm broken_down;
  const struct tm* tm = &kNoFields;
  if (!counts_seconds_only(format)) {
    if (!break_down(run, when, &broken_down)) return false;
    tm = &broken_down;
  }
  if (format == nullptr)
    format = run.universal_time ? "%a %b %e %H:%M:%S UTC %Y" : "%a %b %e %H:%M:%S %Z %Y";

  size_t len = 0;
  if (*format != '\0') {
    // Nearly every line fits in the first size, and its length tells so
    // without errno.
    out.reserve(kFirstOutputSize);
    len = quillet_format_time(out.data + out.len, kFirstOutputSize, format, tm, when);
    if (len == 0) len = format_wide(format, tm, when, out);
  } else {
    out.reserve(1);
  }
  // The newline takes the place of the expansion's NUL.
  out.data[out.len + len] = '\n';
  out.len += len + 1;
  return true;
}

}  // namespace

bool format_date(const DateRun& run, const char* format, int64_t when, OutBuffer& out) {
  return append_date(run, format, when, out);
}

bool show_date(DateRun& run, const char* format, int64_t when) {
  OutBuffer line;
  if (!format_date(run, format, when, line)) return false;
  if (fwrite(line.data, 1, line.len, stdout) != line.len && run.stdout_errno == 0)
    run.stdout_errno = errno != 0 ? errno : EIO;
  return true;
}

bool convert_line(const DateRun& run, const char* line, const char* format, OutBuffer& out) {
  int64_t when;
  return get_date64(line, nullptr, &when) == 0 && append_date(run, format, when, out);
}

void append_invalid_date(const DateRun& run, const char* text, size_t n, OutBuffer& out) {
  static const char kMiddle[] = ": invalid date `";
  size_t name_len = strlen(run.program_name);
  out.reserve(name_len + sizeof kMiddle + n + 2);
  out.append(run.program_name, name_len);
  out.append(kMiddle, sizeof kMiddle - 1);
  out.append(text, n);
  out.append("'\n", 2);
}
