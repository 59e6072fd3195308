// Checked conversion of numbers that may end in a size suffix. Values are
// 32 bits wide, as long was on the family's home platform: a number that
// this host's 64-bit long would hold still overflows when 32 bits cannot.
#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "tessel.h"

namespace {

// The multiplier of a suffix letter; 0 for a letter that has none.
int64_t suffix_multiplier(char letter) {
  switch (letter) {
    case 'b': return 512;
    case 'B':
    case 'k': return 1024;
    case 'm': return 1048576;
    case 'w': return 2;
    case 'c': return 1;
    default: return 0;
  }
}

// A base the C library refuses is refused here, with its EINVAL, because
// what it then leaves in *END varies (untouched by glibc, null under
// AddressSanitizer); the caller gets TEXT as the end position instead.
bool refuse_base(const char* text, char** end, int base) {
  if (base == 0 || (base >= 2 && base <= 36)) return false;
  *end = const_cast<char*>(text);
  errno = EINVAL;
  return true;
}

// The whole conversion for either width. TO_32_BITS runs the C library's
// conversion as a 32-bit C library would: a number that does not fit 32
// bits sets errno to ERANGE.
template <typename Result, typename Convert>
strtol_status convert(const char* text, char** end, int base, Result* result,
                      const char* valid_suffixes, int64_t low, int64_t high,
                      Convert to_32_bits) {
  char* local_end;
  if (end == nullptr) end = &local_end;
  if (refuse_base(text, end, base)) return STRTOL_OVERFLOW;
  errno = 0;
  int64_t value = to_32_bits(text, end, base);
  if (errno != 0) return STRTOL_OVERFLOW;
  if (*end == text) return STRTOL_INVALID;

  if (valid_suffixes == nullptr) {
    if (**end != '\0') return STRTOL_BAD_SUFFIX;
  } else if (**end != '\0' && strchr(valid_suffixes, **end) != nullptr) {
    const int64_t multiplier = suffix_multiplier(**end);
    if (multiplier == 0) return STRTOL_BAD_SUFFIX;
    // |VALUE| is below 2^33 and the multiplier at most 2^20: no wrap.
    value *= multiplier;
    if (value < low || value > high) return STRTOL_OVERFLOW;
    ++*end;
  }
  *result = static_cast<Result>(value);
  return STRTOL_OK;
}

}  // namespace

extern "C" {

TESSEL_API strtol_status xstrtol(const char* text, char** end, int base, int32_t* result,
                                 const char* valid_suffixes) {
  return convert(text, end, base, result, valid_suffixes, INT32_MIN, INT32_MAX,
                 [](const char* text, char** end, int base) -> int64_t {
                   const long value = strtol(text, end, base);
                   if (value < INT32_MIN || value > INT32_MAX) errno = ERANGE;
                   return value;
                 });
}

TESSEL_API strtol_status xstrtoul(const char* text, char** end, int base, uint32_t* result,
                                  const char* valid_suffixes) {
  return convert(text, end, base, result, valid_suffixes, 0, UINT32_MAX,
                 [](const char* text, char** end, int base) -> int64_t {
                   const unsigned long value = strtoul(text, end, base);
                   // A 32-bit strtoul takes "-N" as N negated modulo 2^32 and
                   // overflows only when N does not fit; recover N from this
                   // host's 64-bit negation.
                   const char* sign = text;
                   while (isspace(static_cast<unsigned char>(*sign))) ++sign;
                   const bool negated = *sign == '-' && *end != text;
                   const unsigned long magnitude = negated ? 0 - value : value;
                   if (magnitude > UINT32_MAX) {
                     errno = ERANGE;
                     return 0;
                   }
                   const uint32_t narrow = static_cast<uint32_t>(magnitude);
                   return negated ? uint32_t{0} - narrow : narrow;
                 });
}

}  // extern "C"
