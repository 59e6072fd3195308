/* The grammar of free-form date texts. Each action hands its items to an
   ordinary function of date_resolve.cc, which does the work. The parser, the
   scanner and the actions share one record made for the call, so that
   threads may parse at once. */
%define api.prefix {date_grammar_}
%define api.pure full
%param {DateParseState* state}
%define api.value.type {DateValue}

/* Twelve shift/reduce conflicts, each resolved by shifting so that the item
   under way takes the next token:
   - six after an UNSIGNED_NUMBER that starts an item, before DAY_NAME,
     MONTH_NAME, MINUTE_UNIT, MONTH_UNIT, SECOND_UNIT or SIGNED_NUMBER: the
     number is never a bare number then ("3 days", "5 jun", "1995 -06 -17");
   - two after UNSIGNED_NUMBER MONTH_NAME, before UNSIGNED_NUMBER or
     SIGNED_NUMBER: the number is that date's year;
   - two after hh:mm and after hh:mm:ss, before SIGNED_NUMBER: the number is
     the clock time's numeric zone;
   - one after a calendar date, before DATE_TIME_T: the letter joins the date
     to a time, and is no zone ("2024-03-10T" is thus no date);
   - one after BASIC_DATE_TIME, before SIGNED_NUMBER: the number is its
     numeric zone. */
%expect 12

%code requires {
#include "tessel.h"
#include "lib/datetime/date_parse.h"
}

%code {
#include <string.h>

/* The parser's stacks start with room for 200 entries and double up to 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
static const char* date_parser_message(const char* message);
#define YY_(message) date_parser_message(message)
static int date_grammar_lex(DateValue* value, DateParseState* state) {
  return date_next_token(state, value);
}
static void date_grammar_error(DateParseState* state, const char* message) {
  date_parse_error(state, message);
}
}

%token AGO_WORD 258
%token DAY_NAME 259
%token DAYLIGHT_ZONE 260
%token UNLISTED_WORD 261
%token MERIDIAN 262
%token MINUTE_UNIT 263
%token MONTH_NAME 264
%token MONTH_UNIT 265
%token SECOND_UNIT 266
%token SIGNED_NUMBER 267
%token UNSIGNED_NUMBER 268
%token STANDARD_ZONE 269
%token DST_WORD 270
/* A run of digits whose value needs more than 32 bits; no rule takes it. */
%token OVERSIZED_NUMBER 271
/* A letter t glued to the digits before it; 1 when a digit follows at once. */
%token DATE_TIME_T 272
/* A period and digits glued to digits: a fraction of a second. */
%token FRACTION 273
/* [+-]hh:mm, as the sign times hhmm; out of range it is BAD_ZONE_OFFSET,
   which no rule takes. */
%token ZONE_OFFSET 274
%token BAD_ZONE_OFFSET 275
/* yyyymmddThhmm[ss[.fraction]], as the number yyyymmddhhmmss. */
%token BASIC_DATE_TIME 276
/* @[sign]digits[.fraction]: whole seconds since 1970, in 64 bits. */
%token EPOCH_SECONDS 277
/* A number of more than four digits (a date, yyyymmdd) glued to a letter t;
   a shorter one stays a clock time before the zone t ("1230T"). */
%token DATE_NUMBER 278

%start whole_text

%%

/* A count of seconds stands alone. */
whole_text
  : date_text
  | EPOCH_SECONDS  { date_epoch(state, $1); }
  ;

date_text
  : %empty
  | date_text item
  ;

item
  : time_of_day    { ++state->time_count; }
  | zone           { ++state->zone_count; }
  | calendar_date  { ++state->date_count; }
  | weekday        { ++state->day_count; }
  | relative       { ++state->relative_count; }
  | bare_number
  | calendar_date DATE_TIME_T time_of_day  { if (!date_date_and_time(state, $2)) YYERROR; }
  | DATE_NUMBER DATE_TIME_T time_of_day  { if (!date_number_date_and_time(state, $1, $2)) YYERROR; }
  | BASIC_DATE_TIME                         { date_basic_date_time(state, $1, false, 0); }
  | BASIC_DATE_TIME numeric_zone            { date_basic_date_time(state, $1, true, $2); }
  ;

time_of_day
  : UNSIGNED_NUMBER MERIDIAN                       { date_clock(state, $1, 0, 0, $2); }
  | UNSIGNED_NUMBER ':' UNSIGNED_NUMBER optional_meridian
                                                   { date_clock(state, $1, $3, 0, $4); }
  | UNSIGNED_NUMBER ':' UNSIGNED_NUMBER numeric_zone
                                                   { date_clock_zone(state, $1, $3, $4); }
  | UNSIGNED_NUMBER ':' UNSIGNED_NUMBER ':' seconds optional_meridian
                                                   { date_clock(state, $1, $3, $5, $6); }
  | UNSIGNED_NUMBER ':' UNSIGNED_NUMBER ':' seconds numeric_zone
      { date_clock_seconds_zone(state, $1, $3, $5, $6); }
  ;

/* Whole seconds: a fraction is dropped. */
seconds
  : UNSIGNED_NUMBER
  | UNSIGNED_NUMBER FRACTION
  ;

numeric_zone
  : SIGNED_NUMBER
  | ZONE_OFFSET
  ;

zone
  : STANDARD_ZONE           { date_zone(state, $1, DST_OFF); }
  | DAYLIGHT_ZONE           { date_zone(state, $1, DST_ON); }
  | STANDARD_ZONE DST_WORD  { date_zone(state, $1, DST_ON); }
  | DATE_TIME_T             { date_letter_t_zone(state, DST_OFF); }
  | DATE_TIME_T DST_WORD    { date_letter_t_zone(state, DST_ON); }
  ;

weekday
  : DAY_NAME                  { date_weekday(state, 1, $1); }
  | DAY_NAME ','              { date_weekday(state, 1, $1); }
  | UNSIGNED_NUMBER DAY_NAME  { date_weekday(state, $1, $2); }
  ;

calendar_date
  : UNSIGNED_NUMBER '/' UNSIGNED_NUMBER            { date_calendar(state, $1, $3); }
  | UNSIGNED_NUMBER '/' UNSIGNED_NUMBER '/' UNSIGNED_NUMBER
                                                   { date_calendar_year(state, $1, $3, $5); }
  | UNSIGNED_NUMBER SIGNED_NUMBER SIGNED_NUMBER    { date_calendar_year(state, -$2, -$3, $1); }
  | UNSIGNED_NUMBER MONTH_NAME SIGNED_NUMBER       { date_calendar_year(state, $2, $1, -$3); }
  | MONTH_NAME UNSIGNED_NUMBER                     { date_calendar(state, $1, $2); }
  | MONTH_NAME UNSIGNED_NUMBER ',' UNSIGNED_NUMBER { date_calendar_year(state, $1, $2, $4); }
  | UNSIGNED_NUMBER MONTH_NAME                     { date_calendar(state, $2, $1); }
  | UNSIGNED_NUMBER MONTH_NAME UNSIGNED_NUMBER     { date_calendar_year(state, $2, $1, $3); }
  ;

relative
  : relative_unit AGO_WORD  { date_ago(state); }
  | relative_unit
  ;

relative_unit
  : UNSIGNED_NUMBER MINUTE_UNIT  { date_relative_seconds(state, $1, $2 * 60); }
  | SIGNED_NUMBER MINUTE_UNIT    { date_relative_seconds(state, $1, $2 * 60); }
  | MINUTE_UNIT                  { date_relative_seconds(state, 1, $1 * 60); }
  | SIGNED_NUMBER SECOND_UNIT    { date_relative_seconds(state, $1, 1); }
  | UNSIGNED_NUMBER SECOND_UNIT  { date_relative_seconds(state, $1, 1); }
  | SECOND_UNIT                  { date_relative_seconds(state, 1, 1); }
  | SIGNED_NUMBER MONTH_UNIT     { date_relative_months(state, $1, $2); }
  | UNSIGNED_NUMBER MONTH_UNIT   { date_relative_months(state, $1, $2); }
  | MONTH_UNIT                   { date_relative_months(state, 1, $1); }
  ;

bare_number
  : UNSIGNED_NUMBER  { date_bare_number(state, $1); }
  ;

optional_meridian
  : %empty    { $$ = MERIDIAN_24; }
  | MERIDIAN  { $$ = $1; }
  ;

%%

/* The hook sees the messages under the names this library has always used. */
static const char* date_parser_message(const char* message) {
  if (strcmp(message, "syntax error") == 0) return "parse error";
  if (strcmp(message, "memory exhausted") == 0) return "parser stack overflow";
  return message;
}

/* The exported parser keeps its old form without arguments and runs over one
   record for the whole process, which only its caller sets up. */
DateParseState date_parse_state;

extern "C" TESSEL_API int getdate_yyparse(void) {
  // Its caller sets up the fields it knows of only: digits the scanner met
  // in an earlier text must not count as glued to this one, nor a count of
  // seconds read then stand for this text.
  date_parse_state.digits_end = nullptr;
  date_parse_state.has_epoch = false;
  return date_grammar_parse(&date_parse_state);
}
