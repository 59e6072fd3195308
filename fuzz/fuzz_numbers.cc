// Input: a byte choosing the base, a byte choosing the suffix list, then the
// text (copied into a block of exactly its size). Every call must give one
// of the four statuses, store only on success, and leave *END inside the
// text; a plain number without suffixes must equal its 64-bit conversion.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "tessel.h"

namespace {

const char* const kSuffixLists[] = {nullptr, "bkmwBc", "k", "z", "0", "x", "-", " "};

void check_end(const char* text, const char* end) {
  if (end < text || end > text + strlen(text)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int base = data[0] % 40;  // 0, 2..36 and a few the C library refuses
  const char* suffixes = kSuffixLists[data[1] % (sizeof kSuffixLists / sizeof *kSuffixLists)];
  std::unique_ptr<char[]> text(new char[size - 1]);
  memcpy(text.get(), data + 2, size - 2);
  text[size - 2] = '\0';

  char* end = nullptr;
  int32_t value = 12345;
  strtol_status status = xstrtol(text.get(), &end, base, &value, suffixes);
  if (status > STRTOL_OVERFLOW) abort();
  check_end(text.get(), end);
  if (status != STRTOL_OK && value != 12345) abort();
  if (status == STRTOL_OK && suffixes == nullptr) {
    errno = 0;
    char* end64;
    long long wide = strtoll(text.get(), &end64, base);
    if (errno != 0 || wide != value || end64 != end) abort();
  }

  uint32_t unsigned_value = 12345;
  status = xstrtoul(text.get(), &end, base, &unsigned_value, suffixes);
  if (status > STRTOL_OVERFLOW) abort();
  check_end(text.get(), end);
  if (status != STRTOL_OK && unsigned_value != 12345) abort();
  return 0;
}
