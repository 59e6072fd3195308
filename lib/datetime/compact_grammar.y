/* The grammar of compact timestamps, MMDDhhmm[[CC]YY][.ss]. Each action hands
   its digit pairs to an ordinary function of compact_time.cc; a function that
   finds a field out of range rejects the text. No conflicts. */
%define api.prefix {posixtime_zz}
%define api.pure full
%define api.value.type {int}
%expect 0

%code requires {
#include "tessel.h"
}

%code {
#include <string.h>

#include "datetime/compact_time.h"

/* The parser's stacks start with room for 200 entries and double up to 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
static const char* compact_parser_message(const char* message);
#define YY_(message) compact_parser_message(message)
static int posixtime_zzlex(int* value) { return compact_next_token(value); }
static void posixtime_zzerror(const char* message) { compact_parse_error(message); }
}

%token DIGIT 258

%start date

%%

date
  : digitpair digitpair digitpair digitpair year seconds
      { if (!compact_set_date($1, $2, $3, $4)) YYABORT; }
  ;

year
  : digitpair            { compact_set_short_year($1); }
  | digitpair digitpair  { if (!compact_set_full_year($1, $2)) YYABORT; }
  | %empty               { if (!compact_set_current_year()) YYABORT; }
  ;

seconds
  : %empty         { compact_set_seconds(0); }
  | '.' digitpair  { if (!compact_set_seconds($2)) YYABORT; }
  ;

digitpair
  : DIGIT DIGIT  { $$ = $1 * 10 + $2; }
  ;

%%

/* The hook sees the messages under the names this library has always used. */
static const char* compact_parser_message(const char* message) {
  if (strcmp(message, "syntax error") == 0) return "parse error";
  if (strcmp(message, "memory exhausted") == 0) return "parser stack overflow";
  return message;
}
