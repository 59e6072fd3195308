// The attribute word of a file or directory (read-only, hidden, system,
// directory, archived): read it, replace it, and show hidden, system and
// archived as three letters.
#include "platform/os2/os2_calls.h"
#include "tessel.h"

namespace {

constexpr uint32_t kFileStatusLength = 24;  // FILESTATUS3
constexpr size_t kAttrOffset = 20;

// The letter view; every call overwrites it.
char view[4];

}  // namespace

extern "C" TESSEL_API uint32_t getfmode(const char* path) {
  unsigned char status[kFileStatusLength];
  if (os2().DosQueryPathInfo(path, 1, status, sizeof status) != 0) return 0xFFFFFFFF;
  return os2_get32(status, kAttrOffset);
}

extern "C" TESSEL_API int setfmode(const char* path, uint32_t mode) {
  unsigned char status[kFileStatusLength];
  if (os2().DosQueryPathInfo(path, 1, status, sizeof status) != 0) return -1;
  // Dates and sizes go back as they were read; the word goes unmasked.
  os2_put32(status, kAttrOffset, mode);
  return os2().DosSetPathInfo(path, 1, status, sizeof status, 0) == 0 ? 0 : -1;
}

extern "C" TESSEL_API char* modestring(uint32_t mode) {
  view[0] = (mode & 0x20) ? 'a' : '-';
  view[1] = (mode & 0x02) ? 'h' : '-';
  view[2] = (mode & 0x04) ? 's' : '-';
  view[3] = '\0';
  return view;
}
