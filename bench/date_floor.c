/* The floor of the date-file benchmark: what converting a file would cost
 * with a parser that cost nothing. Each line is read and one fixed time,
 * converted once at start, is printed with strftime in the date program's
 * default layout. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(void) {
  tzset();
  time_t fixed = 1622580824;
  struct tm tm;
  localtime_r(&fixed, &tm);
  char *line = NULL;
  size_t cap = 0;
  char out[200];
  while (getline(&line, &cap, stdin) != -1) {
    size_t n = strftime(out, sizeof out, "%a %b %e %H:%M:%S %Z %Y", &tm);
    out[n] = '\n';
    fwrite(out, 1, n + 1, stdout);
  }
  free(line);
  return fclose(stdout) != 0;
}
