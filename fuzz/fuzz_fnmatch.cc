// Input: one byte of flags, then the pattern, a NUL, and the string. Both
// texts live in blocks of exactly their size, so a read past either
// terminator is caught. Where the recursive search stays cheap (few stars,
// a short string) the two matchers must agree.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "tests/match/fnmatch_reference.h"
#include "tessel.h"

namespace {

std::unique_ptr<char[]> exact_copy(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> copy(new char[size + 1]);
  memcpy(copy.get(), data, size);
  copy[size] = '\0';
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int flags = data[0] & 0x3f;  // the five flags and one unknown bit
  const uint8_t* text = data + 1;
  const uint8_t* text_end = data + size;
  const uint8_t* split = std::find(text, text_end, 0);
  const size_t pattern_size = split - text;
  const uint8_t* string = split == text_end ? split : split + 1;
  // A NUL inside the string ends it early; the rest is simply unused.
  auto pattern = exact_copy(text, pattern_size);
  auto subject = exact_copy(string, text_end - string);

  const int got = fnmatch(pattern.get(), subject.get(), flags);
  if (got != 0 && got != FNM_NOMATCH) abort();

  const size_t stars = std::count(text, split, '*');
  if (stars <= 4 && strlen(subject.get()) <= 16 &&
      got != tessel_test::reference_fnmatch(pattern.get(), subject.get(), flags))
    abort();
  return 0;
}
