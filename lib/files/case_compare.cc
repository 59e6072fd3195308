// The case-insensitive comparison under the C library's name; case is
// folded by the code page's national rules, through ToLower.
#include "tessel.h"

extern "C" TESSEL_API int strcasecmp(const char* a, const char* b) __THROW {
  if (a == b) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  int c, d;
  do {
    c = ToLower(*p++);
    d = ToLower(*q++);
  } while (c != 0 && c == d);
  return c - d;
}
