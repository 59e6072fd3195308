// date/date.h -- what the date program's files share: the run's settings
// and state, the command body, and the two display procedures.
#pragma once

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

// Run the command with the (expanded) argument vector and end the process.
[[noreturn]] void date_main(int argc, char** argv);

// Print WHEN in FORMAT (null: the default layout) as one line on stdout.
void show_date(DateRun& run, const char* format, int32_t when);
// Show the date each line of the file NAME ("-": standard input) describes;
// 0 when every line was a date and the file could be read, else 1.
int convert_date_file(DateRun& run, const char* name, const char* format);
