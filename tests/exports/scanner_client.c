/* An ordinary program that links libtessel and reads the scanner's variables
   directly (as most programs do): it must see what the library writes. */
#include <stdio.h>

#include "tessel.h"

int main(int argc, char **argv) {
  int c;
  while ((c = getopt(argc, argv, "ab:")) != -1)
    printf("%c %s %d\n", c, optarg ? optarg : "-", optind);
  printf("end %d\n", optind);
  return 0;
}
