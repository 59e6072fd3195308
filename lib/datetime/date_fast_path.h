// A one-pass reader for the few layouts most date texts come in: mail dates,
// year-month-day dates with or without a clock time (joined to it by a T or
// not, with fractions of a second and offsets with a colon), and the C
// library's default layout. It fills the parse record exactly as the grammar's actions
// would, so that the resolution cannot tell which of the two read the text.
#pragma once

#include "lib/datetime/date_parse.h"

// Reads TEXT into STATE when it has one of those layouts, through the same
// actions the grammar calls, and returns true. Anything it is not sure of
// returns false with STATE untouched, for the grammar to read.
bool date_fast_parse(const char* text, DateParseState* state);

// Kind and value of a month or day name of three letters in any case, as the
// scanner would look it up (MONTH_NAME or DAY_NAME); 0 for any other three
// characters. Shared with the tests, which hold it against the scanner's
// look-up for every three-letter word.
int date_short_name(const char* letters, DateValue* value);
