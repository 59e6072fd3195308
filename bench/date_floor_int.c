/* The floor of the date-file benchmark with +%s: what converting a file to
 * seconds would cost with a parser that cost nothing. Each line is read and
 * one fixed integer is printed with printf. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  long fixed = 1622580824;
  char *line = NULL;
  size_t cap = 0;
  while (getline(&line, &cap, stdin) != -1) printf("%ld\n", fixed);
  free(line);
  return fclose(stdout) != 0;
}
