// Internal interface of the compact timestamp parser: the scanner and the
// grammar's actions, which fill the broken-down time that posixtime converts.
#pragma once

#include <time.h>

// One parse: the text still to read and the record the actions fill.
struct CompactParse {
  const char* position;
  struct tm* time;
};

// The one record and position that the exported posixtime_zzparse runs
// over; posixtime keeps its own on its stack. The position starts at an
// empty text.
extern struct tm compact_time;
extern const char* compact_position;

// The generated parser over PARSE: 0 accepted, 1 rejected, 2 stack exhausted.
int compact_grammar_parse(CompactParse* parse);

int compact_next_token(CompactParse* parse, int* value);
int compact_parse_error(CompactParse* parse, const char* message);

// Actions; false rejects the text.
bool compact_set_date(struct tm* time, int month, int day, int hour, int minute);
void compact_set_short_year(struct tm* time, int year);
bool compact_set_full_year(struct tm* time, int century, int year);
bool compact_set_current_year(struct tm* time);
bool compact_set_seconds(struct tm* time, int seconds);
