// Mode strings: a file mode as the ten letters of a long directory listing.
// Mode expressions, which compute modes, live beside this file.
#include "tessel.h"

namespace {

char file_type_letter(uint16_t mode) {
  switch (mode & 0160000) {
    case 020000: return 'c';
    case 040000: return 'd';
    case 0100000: return '-';
    case 0140000: return 's';
    case 0:
      // The pipe's type bit 010000 lies outside the field the other kinds
      // are told by; without it a pipe would never get its letter.
      if ((mode & 0170000) == 010000) return 'p';
      return '?';
    default: return '?';  // block devices and symbolic links included
  }
}

void put_permission_letters(uint16_t mode, unsigned read_bit, char* out) {
  out[0] = (mode & read_bit) ? 'r' : '-';
  out[1] = (mode & (read_bit >> 1)) ? 'w' : '-';
  out[2] = (mode & (read_bit >> 2)) ? 'x' : '-';
}

// A set-id bit shows over the execute letter: 's' with execute, 'S' without.
void put_set_id_letters(uint16_t mode, char* buffer) {
  if (mode & 04000) buffer[3] = buffer[3] == 'x' ? 's' : 'S';
  if (mode & 02000) buffer[6] = buffer[6] == 'x' ? 's' : 'S';
}

}  // namespace

extern "C" {

TESSEL_API void mode_string(uint16_t mode, char* buffer) {
  buffer[0] = file_type_letter(mode);
  put_permission_letters(mode, 0400, buffer + 1);
  put_permission_letters(mode, 040, buffer + 4);
  put_permission_letters(mode, 04, buffer + 7);
  put_set_id_letters(mode, buffer);
}

TESSEL_API void filemodestring(const struct stat* status, char* buffer) {
  mode_string(static_cast<uint16_t>(status->st_mode), buffer);
}

}  // extern "C"
