// Descriptor writes and reads that survive interrupted system calls (and
// reach the raw-disk descriptors above 255), reading delimited lines into a
// growing caller-owned buffer, and reading a yes-or-no answer.
#include <errno.h>
#include <stdio.h>

#include "platform/host/host_calls.h"
#include "tessel.h"

namespace {

constexpr int kFirstRawDescriptor = 256;

// One raw-disk transfer. Raw-disk misuse (a bad descriptor, an unaligned
// length) fails without errno, which would leave a stale EINTR to be
// retried forever: it reports EINVAL instead, and is never retried.
template <typename Transfer>
int raw_transfer(Transfer transfer) {
  int saved = errno;
  errno = 0;
  int n = transfer();
  if (n < 0 && errno == 0) errno = EINVAL;
  else if (n >= 0 && errno == 0) errno = saved;
  return n;
}

}  // namespace

extern "C" TESSEL_API int full_write(int fd, const void* data, int count) {
  const char* next = static_cast<const char*>(data);
  int total = 0;
  while (count > 0) {
    int n;
    if (fd >= kFirstRawDescriptor) {
      n = raw_transfer([&] {
        return dsk_write(fd - kFirstRawDescriptor, next, static_cast<unsigned>(count));
      });
      if (n < 0) return -1;
    } else {
      n = static_cast<int>(host().write(fd, next, static_cast<size_t>(count)));
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
    }
    // A write that takes nothing (the raw disk's end) would repeat forever.
    if (n == 0) {
      errno = ENOSPC;
      return -1;
    }
    next += n;
    count -= n;
    total += n;
  }
  return total;
}

extern "C" TESSEL_API int safe_read(int fd, void* buffer, int count) {
  if (count <= 0) return count;
  if (fd >= kFirstRawDescriptor) {
    const int disk = fd - kFirstRawDescriptor;
    int n = raw_transfer([&] { return dsk_read(disk, buffer, static_cast<unsigned>(count)); });
    // A raw disk reads short when a transfer fails: nothing read before
    // the disk's end is that failure, not the end.
    uint64_t size;
    uint32_t per_cylinder;
    if (n == 0 && dsk_size(disk, &size, &per_cylinder) == 0 &&
        static_cast<uint64_t>(dsk_lseek(disk, 0, 1)) < size) {
      errno = EIO;
      return -1;
    }
    return n;
  }
  for (;;) {
    ssize_t n = host().read(fd, buffer, static_cast<size_t>(count));
    if (n >= 0 || errno != EINTR) return static_cast<int>(n);
  }
}

extern "C" TESSEL_API ssize_t getstr(char** line, size_t* size, FILE* stream, int terminator,
                                     size_t offset) {
  if (line == nullptr || size == nullptr || stream == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (*line == nullptr) {
    *line = static_cast<char*>(host().malloc(64));
    if (*line == nullptr) return -1;
    *size = 64;
  }
  // An offset past the buffer would put the first byte outside it.
  if (offset > *size) {
    errno = EINVAL;
    return -1;
  }
  size_t room = *size - offset;
  char* at = *line + offset;
  const unsigned char stop = static_cast<unsigned char>(terminator);
  // One lock for the whole line instead of one per character.
  struct StreamLock {
    FILE* stream;
    explicit StreamLock(FILE* f) : stream(f) { flockfile(f); }
    ~StreamLock() { funlockfile(stream); }
  } lock(stream);
  for (;;) {
    if (room <= 1) {
      // Grow while one byte is left, so the zero byte always fits. Growing
      // before the next byte is read leaves that byte in the stream when
      // the growth fails.
      size_t used = static_cast<size_t>(at - *line);
      size_t grown = *size <= 64 ? *size + 64 : *size * 2;
      char* bigger = grown > *size ? static_cast<char*>(host().realloc(*line, grown)) : nullptr;
      // The old block stays the caller's, holding what was stored so far
      // as a text (unless the offset left no room at all).
      if (bigger == nullptr) {
        if (room == 1) *at = '\0';
        errno = ENOMEM;
        return -1;
      }
      *line = bigger;
      *size = grown;
      at = bigger + used;
      room = grown - used;
    }
    int c = getc_unlocked(stream);
    if (c == EOF || ferror_unlocked(stream)) {
      if (at == *line) return -1;
      break;
    }
    *at++ = static_cast<char>(c);
    --room;
    if (static_cast<unsigned char>(c) == stop) break;
  }
  *at = '\0';
  return at - *line - static_cast<ssize_t>(offset);
}

extern "C" TESSEL_API ssize_t getline(char** line, size_t* size, FILE* stream) {
  return getstr(line, size, stream, '\n', 0);
}

extern "C" TESSEL_API ssize_t getdelim(char** line, size_t* size, int terminator, FILE* stream) {
  return getstr(line, size, stream, terminator, 0);
}

extern "C" TESSEL_API int yesno(void) {
  fflush(stderr);
  int c = getchar();
  bool yes = c == 'y' || c == 'Y';
  while (c != '\n' && c != EOF) c = getchar();
  return yes;
}
