// The out-of-line half of object stacks: starting a stack, moving the growing
// object into a bigger chunk, testing addresses and releasing back to an
// object. Appending and finishing objects is the callers' inline code on the
// record itself, which is why its layout is fixed.
#include "tessel.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>

namespace {

constexpr long kDefaultChunkBytes = 4072;
constexpr long kDefaultAlignment = 4;
constexpr long kHeaderBytes = sizeof(stack_chunk);

// Callers' inline code addresses these fields directly.
static_assert(kHeaderBytes == 16);
static_assert(offsetof(object_stack, chunk_bytes) == 0);
static_assert(offsetof(object_stack, current_chunk) == 8);
static_assert(offsetof(object_stack, object_start) == 16);
static_assert(offsetof(object_stack, fill_point) == 24);
static_assert(offsetof(object_stack, current_end) == 32);
static_assert(offsetof(object_stack, reserved) == 40);
static_assert(offsetof(object_stack, align_mask) == 48);
static_assert(offsetof(object_stack, obtain_chunk) == 56);
static_assert(offsetof(object_stack, release_chunk) == 64);
static_assert(offsetof(object_stack, callback_arg) == 72);
static_assert(offsetof(object_stack, flags) == 80);

char* contents_of(stack_chunk* chunk) { return reinterpret_cast<char*>(chunk) + kHeaderBytes; }

stack_chunk* obtain(object_stack* stack, long size) {
  void* block = (stack->flags & PASS_CALLBACK_ARG)
                    ? stack->obtain_chunk.with_arg(stack->callback_arg, size)
                    : stack->obtain_chunk.plain(size);
  return static_cast<stack_chunk*>(block);
}

void release(object_stack* stack, stack_chunk* chunk) {
  if (stack->flags & PASS_CALLBACK_ARG)
    stack->release_chunk.with_arg(stack->callback_arg, chunk);
  else
    stack->release_chunk.plain(chunk);
}

// Addresses of different blocks are compared as integers: the chunks come
// from the caller's allocator and form no single array.
bool chunk_holds(const stack_chunk* chunk, const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  return a > reinterpret_cast<uintptr_t>(chunk) && a <= reinterpret_cast<uintptr_t>(chunk->end);
}

int begin(object_stack* stack, long size, long alignment) {
  if (alignment == 0) alignment = kDefaultAlignment;
  if (size == 0) size = kDefaultChunkBytes;
  // A chunk smaller than its own header would be written past its end; a
  // small positive size (enough for the old, smaller header) still works.
  if (size > 0 && size < kHeaderBytes) size = kHeaderBytes;
  stack->chunk_bytes = size;
  stack->align_mask = alignment - 1;

  stack_chunk* chunk = size > 0 ? obtain(stack, size) : nullptr;
  stack->current_chunk = chunk;
  if (chunk == nullptr) {
    stack->flags |= ALLOCATION_FAILED;
    return 0;
  }
  stack->flags &= ~ALLOCATION_FAILED;
  stack->object_start = stack->fill_point = contents_of(chunk);
  stack->current_end = chunk->end = reinterpret_cast<char*>(chunk) + size;
  chunk->previous = nullptr;
  stack->flags &= ~OBJECT_MAY_BE_EMPTY;
  return 1;
}

// The size of a chunk that takes OBJECT_BYTES and LENGTH more with room to
// spare, or 0 when no chunk could hold them (a negative or overflowing
// request must not turn into a short block that the copy then overruns).
long new_chunk_size(long chunk_bytes, long object_bytes, long length) {
  long size;
  if (object_bytes < 0 || __builtin_add_overflow(object_bytes, length, &size) ||
      __builtin_add_overflow(size, object_bytes / 8 + 100, &size))
    return 0;
  if (size < chunk_bytes) size = chunk_bytes;
  if (size < kHeaderBytes || size - kHeaderBytes < object_bytes) return 0;
  return size;
}

}  // namespace

extern "C" {

TESSEL_API int _obstack_begin(object_stack* stack, long size, long alignment,
                              void* (*obtain_chunk)(size_t), void (*release_chunk)(void*)) {
  stack->obtain_chunk.plain = obtain_chunk;
  stack->release_chunk.plain = release_chunk;
  stack->flags &= ~PASS_CALLBACK_ARG;
  return begin(stack, size, alignment);
}

TESSEL_API int _obstack_begin_1(object_stack* stack, long size, long alignment,
                                void* (*obtain_chunk)(void*, size_t),
                                void (*release_chunk)(void*, void*), void* arg) {
  stack->obtain_chunk.with_arg = obtain_chunk;
  stack->release_chunk.with_arg = release_chunk;
  stack->callback_arg = arg;
  stack->flags |= PASS_CALLBACK_ARG;
  return begin(stack, size, alignment);
}

TESSEL_API void _obstack_newchunk(object_stack* stack, long length) {
  stack_chunk* old_chunk = stack->current_chunk;
  long object_bytes = stack->fill_point - stack->object_start;
  long size = new_chunk_size(stack->chunk_bytes, object_bytes, length);
  stack_chunk* chunk = (old_chunk != nullptr && size > 0) ? obtain(stack, size) : nullptr;
  if (chunk == nullptr) {
    stack->flags |= ALLOCATION_FAILED;
    return;
  }
  stack->flags &= ~ALLOCATION_FAILED;
  stack->current_chunk = chunk;
  chunk->previous = old_chunk;
  stack->current_end = chunk->end = reinterpret_cast<char*>(chunk) + size;

  // Whole words or single bytes give the same result; memcpy picks the fastest.
  memcpy(contents_of(chunk), stack->object_start, object_bytes);

  // An object at the very start of the old chunk was all it held, unless a
  // release since the last growth left finished objects to be reused there.
  if (stack->object_start == contents_of(old_chunk) && !(stack->flags & OBJECT_MAY_BE_EMPTY)) {
    chunk->previous = old_chunk->previous;
    release(stack, old_chunk);
  }
  stack->object_start = contents_of(chunk);
  stack->fill_point = stack->object_start + object_bytes;
  stack->flags &= ~OBJECT_MAY_BE_EMPTY;
}

TESSEL_API int _obstack_allocated_p(object_stack* stack, void* address) {
  for (const stack_chunk* chunk = stack->current_chunk; chunk != nullptr; chunk = chunk->previous)
    if (chunk_holds(chunk, address)) return 1;
  return 0;
}

TESSEL_API void _obstack_free(object_stack* stack, void* object) {
  stack_chunk* chunk = stack->current_chunk;
  while (chunk != nullptr && !chunk_holds(chunk, object)) {
    stack_chunk* previous = chunk->previous;
    release(stack, chunk);
    stack->flags |= OBJECT_MAY_BE_EMPTY;
    chunk = previous;
  }
  if (chunk != nullptr) {
    stack->object_start = stack->fill_point = static_cast<char*>(object);
    stack->current_end = chunk->end;
    stack->current_chunk = chunk;
    return;
  }
  if (object != nullptr) abort();
  // Every chunk is gone. Forgetting the newest one keeps a second release or
  // an address test on the emptied stack away from released memory.
  stack->current_chunk = nullptr;
}

TESSEL_API void obstack_free(object_stack* stack, void* object) { _obstack_free(stack, object); }

}  // extern "C"
