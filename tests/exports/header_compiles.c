/* The public header compiles as C next to the system headers that declare
   the same names (the C++ side is header_compiles_test.cc). */
#define _GNU_SOURCE 1
#include <error.h>
#include <fnmatch.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "tessel.h"

int tessel_header_compiles_as_c(void) {
  return optind + opterr + (optopt != 0) + (optarg != NULL);
}
