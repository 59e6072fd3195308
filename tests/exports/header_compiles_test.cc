// The public header compiles as C++ next to the system headers that declare
// the same names, and a C translation unit that includes it links with ours.
#include <error.h>
#include <fnmatch.h>
#include <getopt.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tessel.h"

extern "C" int tessel_header_compiles_as_c(void);

namespace {

TEST(PublicHeader, CompilesAsCAndCxxBesideTheSystemHeaders) {
  EXPECT_GE(tessel_header_compiles_as_c(), 0);
}

}  // namespace
