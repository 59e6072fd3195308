// The attribute word of a file or directory (read-only, hidden, system,
// directory, archived): read it, replace it, and show hidden, system and
// archived as three letters.
#include "platform/os2/os2_calls.h"
#include "tessel.h"

namespace {

// The letter view; every call overwrites it.
char view[4];

}  // namespace

extern "C" TESSEL_API uint32_t getfmode(const char* path) {
  unsigned char status[OS2_FS3_LENGTH];
  if (os2().DosQueryPathInfo(path, OS2_FIL_STANDARD, status, sizeof status) != 0)
    return 0xFFFFFFFF;
  return os2_get32(status, OS2_FS3_ATTRIBUTES);
}

extern "C" TESSEL_API int setfmode(const char* path, uint32_t mode) {
  unsigned char status[OS2_FS3_LENGTH];
  if (os2().DosQueryPathInfo(path, OS2_FIL_STANDARD, status, sizeof status) != 0) return -1;
  // Dates and sizes go back as they were read; the word goes unmasked.
  os2_put32(status, OS2_FS3_ATTRIBUTES, mode);
  return os2().DosSetPathInfo(path, OS2_FIL_STANDARD, status, sizeof status, 0) == 0 ? 0 : -1;
}

extern "C" TESSEL_API char* modestring(uint32_t mode) {
  view[0] = (mode & OS2_FILE_ARCHIVED) ? 'a' : '-';
  view[1] = (mode & OS2_FILE_HIDDEN) ? 'h' : '-';
  view[2] = (mode & OS2_FILE_SYSTEM) ? 's' : '-';
  view[3] = '\0';
  return view;
}
