// date/date.h -- what the date program's files share: the run's settings
// and state, the command body, showing a time, and converting a date file.
#pragma once

#include <stddef.h>
#include <stdint.h>

// What one run of the program decides at start and what its output came to.
// The command body owns it and hands it to the display procedures.
struct DateRun {
  // Element 0 of the argument vector: the usage texts and diagnostics name it.
  const char* program_name = nullptr;
  // Set by -u: times are shown in Coordinated Universal Time.
  bool universal_time = false;
  // The error number of the first failed write to stdout, or 0.
  int stdout_errno = 0;
};

// Bytes on their way out: a heap block that grows as needed (never shrinks).
struct OutBuffer {
  char* data = nullptr;
  size_t len = 0;
  size_t capacity = 0;

  OutBuffer() = default;
  ~OutBuffer();
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;
  // Room for N more bytes after the first LEN.
  void reserve(size_t n) {
    if (capacity - len < n) grow(n);
  }
  void append(const char* text, size_t n);
  void grow(size_t n);
};

// Run the command with the (expanded) argument vector and end the process.
[[noreturn]] void date_main(int argc, char** argv);

// Times are seconds since 1970-01-01 00:00:00 UTC in 64 bits, negative
// before it.
// Print WHEN in FORMAT (null: the default layout) as one line on stdout;
// false, with nothing printed, when no broken-down time holds WHEN.
bool show_date(DateRun& run, const char* format, int64_t when);
// Append WHEN in FORMAT (null: the default layout) and a newline to OUT;
// false, with OUT unchanged, when no broken-down time holds WHEN.
bool format_date(const DateRun& run, const char* format, int64_t when, OutBuffer& out);
// One line of a date file, NUL-terminated (its newline included, if it has
// one): its date in FORMAT appended to OUT and true, or false when the line
// is no date. Safe to call from several threads at once.
bool convert_line(const DateRun& run, const char* line, const char* format, OutBuffer& out);
// The diagnostic of a line that is no date, TEXT being the line up to its
// first NUL, appended to OUT.
void append_invalid_date(const DateRun& run, const char* text, size_t n, OutBuffer& out);

// Show the date each line of the file NAME ("-": standard input) describes;
// 0 when every line was a date and the file could be read, else 1.
int convert_date_file(DateRun& run, const char* name, const char* format);
