/* An ordinary program that links libtessel and uses the scanner's variables
   directly (as most programs do): the library must see what it writes
   (opterr) and it must see what the library writes (the others). */
#include <stdio.h>

#include "tessel.h"

int main(int argc, char **argv) {
  int c;
  opterr = 0;
  while ((c = getopt(argc, argv, "ab:")) != -1)
    printf("%c %s %d %c\n", c, optarg ? optarg : "-", optind, optopt);
  printf("end %d\n", optind);
  return 0;
}
