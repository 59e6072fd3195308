// National case mapping: the upper-case table comes from the platform's
// national-language support in one call on first use, and the lower-case
// table is derived from it. Built once per process; a later change of code
// page is not seen.
#include "platform/os2/os2_calls.h"
#include "lib/os2/os2_internal.h"
#include "tessel.h"

namespace {

unsigned char upper_table[256];
unsigned char lower_table[256];
uint32_t case_tables_ready = 0;

void init_case_tables() {
  for (int c = 0; c < 256; ++c) upper_table[c] = lower_table[c] = static_cast<unsigned char>(c);
  const Os2CountryCode current = {0, 0};
  os2().DosMapCase(256, &current, reinterpret_cast<char*>(upper_table));
  // Each upper-case character lowers to the lowest code that raises to it.
  for (int c = 0; c < 256; ++c) {
    unsigned char u = upper_table[c];
    if (u != c && lower_table[u] == u) lower_table[u] = static_cast<unsigned char>(c);
  }
  for (int c = 'A'; c <= 'Z'; ++c) lower_table[c] = static_cast<unsigned char>(c + 32);
  case_tables_ready = 1;
}

inline void ensure_tables() {
  if (!case_tables_ready) init_case_tables();
}

}  // namespace

// Tests only: forget the tables, so the next call asks the platform again.
void os2_reset_case_tables() { case_tables_ready = 0; }

// IsLower and IsUpper take a code 0-255 (a character taken as unsigned); any
// other value, EOF or a negative signed char among them, is no letter rather
// than a read outside the tables.
extern "C" TESSEL_API int IsLower(int c) {
  ensure_tables();
  if (c < 0 || c > 255) return 0;
  unsigned char b = static_cast<unsigned char>(c);
  // 225 is the sharp s of the common code pages: lower case, yet unchanged
  // when raised.
  return upper_table[b] != b || b == 225;
}

extern "C" TESSEL_API int IsUpper(int c) {
  ensure_tables();
  if (c < 0 || c > 255) return 0;
  unsigned char b = static_cast<unsigned char>(c);
  return lower_table[b] != b;
}

extern "C" TESSEL_API int ToLower(int c) {
  ensure_tables();
  return lower_table[static_cast<unsigned char>(c)];
}

extern "C" TESSEL_API int ToUpper(int c) {
  ensure_tables();
  return upper_table[static_cast<unsigned char>(c)];
}
