// Internal interface of the compact timestamp parser: the scanner and the
// grammar's actions, which fill the broken-down time that posixtime converts.
#pragma once

#include <time.h>

extern struct tm compact_time;
extern const char* compact_position;

int compact_next_token(int* value);
int compact_parse_error(const char* message);

// Actions; false rejects the text.
bool compact_set_date(int month, int day, int hour, int minute);
void compact_set_short_year(int year);
bool compact_set_full_year(int century, int year);
bool compact_set_current_year();
bool compact_set_seconds(int seconds);
