// Input: 24 bytes for the record's fields, the instant and the output
// size, then the
// format (copied into a block of exactly its size). Every call must write
// inside the block it is given, end its text with a NUL at the length it
// returns, and keep the size contract: a text of length L fits a block of
// L + 1 bytes exactly, and a block of L bytes gives 0 with ERANGE.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <string>

#include "quillet/quillet.h"

namespace {

int32_t read32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

// Fields in and around their ranges, and now and then far outside them.
int field(uint8_t byte, int low, int high) {
  if (byte >= 0xF8) return byte % 2 == 0 ? INT32_MIN / 2 + byte : INT32_MAX / 2 - byte;
  return low + byte % (high - low + 1);
}

// The expansion into a block of exactly SIZE bytes; the length, or -1 for
// "does not fit".
long expand_into(size_t size, const char* format, const struct tm& tm, int64_t seconds,
                 std::string* text) {
  std::unique_ptr<char[]> block(new char[size == 0 ? 1 : size]);
  errno = 0;
  size_t n = quillet_format_time(block.get(), size, format, &tm, seconds);
  if (n == 0 && errno == ERANGE) return -1;
  if (n >= size || block[n] != '\0' || strlen(block.get()) > n) abort();
  text->assign(block.get(), n);
  return static_cast<long>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 24;
  if (size < kHead) return 0;
  struct tm tm = {};
  tm.tm_sec = field(data[0], -1, 61);
  tm.tm_min = field(data[1], -1, 60);
  tm.tm_hour = field(data[2], -1, 24);
  tm.tm_mday = field(data[3], 0, 32);
  tm.tm_mon = field(data[4], -1, 12);
  tm.tm_year = data[5] >= 0xF0 ? read32(data + 6) : field(data[5], -1900, 8100);
  tm.tm_wday = field(data[10], -1, 7);
  tm.tm_yday = field(data[11], -1, 366);
  tm.tm_isdst = field(data[12], -1, 1);
  tm.tm_gmtoff = read32(data + 13) % (26 * 3600);
  const char* const zones[] = {nullptr, "", "UTC", "EDT", "+0530", "ZONEWITHALONGNAME"};
  tm.tm_zone = zones[data[17] % (sizeof zones / sizeof *zones)];
  size_t out_size = static_cast<size_t>(read32(data + 18)) % 600;
  // Negative and beyond 32 bits as often as not.
  const int64_t seconds = int64_t{read32(data + 13)} * (int64_t{1} << (data[22] % 32));

  std::unique_ptr<char[]> format(new char[size - kHead + 1]);
  memcpy(format.get(), data + kHead, size - kHead);
  format[size - kHead] = '\0';

  std::string first;
  long length = expand_into(out_size, format.get(), tm, seconds, &first);
  if (length < 0) {
    // It did not fit: a larger block holds it, and then exactly.
    std::string whole;
    long full = expand_into(1 << 16, format.get(), tm, seconds, &whole);
    if (full < 0) return 0;  // wider than any sane block: nothing to compare
    if (static_cast<size_t>(full) < out_size) abort();
    std::string again;
    if (expand_into(static_cast<size_t>(full) + 1, format.get(), tm, seconds, &again) != full ||
        again != whole)
      abort();
    if (full > 0 && expand_into(static_cast<size_t>(full), format.get(), tm, seconds, &again) != -1)
      abort();
  }
  return 0;
}
