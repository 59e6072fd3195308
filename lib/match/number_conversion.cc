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

// The steps after the conversion, for both widths: VALUE is already known to
// lie within [LOW, HIGH], the range of the result type.
template <typename Result>
strtol_status finish(int64_t value, char** end, const char* valid_suffixes,
                     Result* result, int64_t low, int64_t high) {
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
  char* local_end;
  if (end == nullptr) end = &local_end;
  // The C library leaves *END alone when it refuses BASE; the caller still
  // gets a position it may read.
  *end = const_cast<char*>(text);
  errno = 0;
  const long value = strtol(text, end, base);
  if (errno != 0) return STRTOL_OVERFLOW;
  if (*end == text) return STRTOL_INVALID;
  if (value < INT32_MIN || value > INT32_MAX) {
    errno = ERANGE;  // what a 32-bit strtol reports
    return STRTOL_OVERFLOW;
  }
  return finish(value, end, valid_suffixes, result, INT32_MIN, INT32_MAX);
}

TESSEL_API strtol_status xstrtoul(const char* text, char** end, int base, uint32_t* result,
                                  const char* valid_suffixes) {
  char* local_end;
  if (end == nullptr) end = &local_end;
  *end = const_cast<char*>(text);
  errno = 0;
  const unsigned long value = strtoul(text, end, base);
  if (errno != 0) return STRTOL_OVERFLOW;
  if (*end == text) return STRTOL_INVALID;
  // A 32-bit strtoul takes "-N" as N negated modulo 2^32 and overflows only
  // when N itself does not fit; recover N from this host's 64-bit negation.
  const char* sign = text;
  while (isspace(static_cast<unsigned char>(*sign))) ++sign;
  const bool negated = *sign == '-';
  const unsigned long magnitude = negated ? 0 - value : value;
  if (magnitude > UINT32_MAX) {
    errno = ERANGE;
    return STRTOL_OVERFLOW;
  }
  const uint32_t narrow = static_cast<uint32_t>(magnitude);
  return finish(negated ? uint32_t{0} - narrow : narrow, end, valid_suffixes, result, 0,
                UINT32_MAX);
}

}  // extern "C"
