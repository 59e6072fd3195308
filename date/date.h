// date/date.h -- what the date program's files share: the display switch,
// the command body, and the two display procedures.
#pragma once

#include <stdint.h>

// Set by -u: times are shown in Coordinated Universal Time.
extern int universal_time;
// The error number of the first failed write to stdout, or 0.
extern int stdout_errno;
// Element 0 of the argument vector, for the usage texts.
extern const char* program_name;

// Run the command with the (expanded) argument vector and end the process.
[[noreturn]] void date_main(int argc, char** argv);

// Print WHEN in FORMAT (null: the default layout) as one line on stdout.
void show_date(const char* format, int32_t when);
// Show the date each line of the file NAME ("-": standard input) describes;
// 0 when every line was a date and the file could be read, else 1.
int convert_date_file(const char* name, const char* format);
