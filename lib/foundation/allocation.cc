// Checked allocation: the callers never see a null block. When the C library
// has no memory to give, the process ends through error() with status 1.
#include "tessel.h"

#include <stdlib.h>
#include <string.h>

#include "platform/host/host_calls.h"

namespace {
constexpr int kAllocationFailureStatus = 1;

// A zero-byte request may legitimately yield no block; it must not end the
// process, so it is retried as one byte.
void* allocation_fallback(size_t size) {
  if (size == 0) {
    if (void* block = host().malloc(1)) return block;
  }
  error(kAllocationFailureStatus, 0, "Memory exhausted");
  abort();  // not reached: error() with a non-zero status exits
}
}  // namespace

extern "C" {

TESSEL_API void* xmalloc(size_t size) {
  if (void* block = host().malloc(size)) return block;
  return allocation_fallback(size);
}

TESSEL_API void* xrealloc(void* block, size_t size) {
  if (block == nullptr) return xmalloc(size);
  if (void* moved = host().realloc(block, size)) return moved;
  // realloc(block, 0) may free BLOCK and return null; the fallback then
  // hands out a fresh one-byte block, as for xmalloc(0).
  return allocation_fallback(size);
}

TESSEL_API char* xstrdup(const char* text) {
  size_t length = strlen(text) + 1;
  return static_cast<char*>(memcpy(xmalloc(length), text, length));
}

}  // extern "C"
