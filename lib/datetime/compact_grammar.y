/* The grammar of compact timestamps, MMDDhhmm[[CC]YY][.ss]. Each action hands
   its digit pairs to an ordinary function of compact_time.cc; a function that
   finds a field out of range rejects the text. No conflicts. */
%define api.prefix {compact_grammar_}
%define api.pure full
%define api.value.type {int}
%param {CompactParse* parse}
%expect 0

%code requires {
#include "tessel.h"
#include "lib/datetime/compact_time.h"
}

%code {
#include <string.h>

/* The parser's stacks start with room for 200 entries and double up to 10000. */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
static const char* compact_parser_message(const char* message);
#define YY_(message) compact_parser_message(message)
static int compact_grammar_lex(int* value, CompactParse* parse) {
  return compact_next_token(parse, value);
}
static void compact_grammar_error(CompactParse* parse, const char* message) {
  compact_parse_error(parse, message);
}
}

%token DIGIT 258

%start date

%%

date
  : digitpair digitpair digitpair digitpair year seconds
      { if (!compact_set_date(parse->time, $1, $2, $3, $4)) YYABORT; }
  ;

year
  : digitpair            { compact_set_short_year(parse->time, $1); }
  | digitpair digitpair  { if (!compact_set_full_year(parse->time, $1, $2)) YYABORT; }
  | %empty               { if (!compact_set_current_year(parse->time)) YYABORT; }
  ;

seconds
  : %empty         { compact_set_seconds(parse->time, 0); }
  | '.' digitpair  { if (!compact_set_seconds(parse->time, $2)) YYABORT; }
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

/* The exported parser keeps its old form without arguments and runs over one
   record for the whole process, which only its caller sets up. */
struct tm compact_time;
const char* compact_position = "";

extern "C" TESSEL_API int posixtime_zzparse(void) {
  CompactParse parse = {compact_position, &compact_time};
  int result = compact_grammar_parse(&parse);
  compact_position = parse.position;
  return result;
}
