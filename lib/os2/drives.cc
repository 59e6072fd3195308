// The drives of the machine: which letters answer, with what file system,
// media and label, and how full each is. Everything comes from the
// platform's drive calls; nothing is kept between calls.
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_calls.h"
#include "tessel.h"

namespace {

// The label of every drive whose label cannot be read; never released.
char no_label[1] = "";

// 0 when the media in drive TEXT is removable, non-zero when fixed; false
// when the drive does not answer. The drive is held open only for the query.
bool media_byte(const char* text, unsigned char* media) {
  uint32_t handle = 0, action = 0;
  // DASD + fail on error (no prompt for a drive without media) + deny
  // read-write + read-only access.
  if (os2().DosOpen(text, &handle, &action, 0, 0, 1, 0xA010, nullptr) != 0) return false;
  unsigned char data[64] = {};
  uint32_t parm_len = 0, data_len = 0;
  uint32_t rc = os2().DosDevIOCtl(handle, 8, 0x20, nullptr, 0, &parm_len, data, sizeof data,
                                  &data_len);
  os2().DosClose(handle);
  *media = data[0];
  return rc == 0;
}

// The file-system part of the type text: the driver name and how it is
// attached, ending in ", "; empty when the attach query fails.
std::string attach_text(const char* text) {
  unsigned char buffer[64];
  uint32_t length = sizeof buffer;
  if (os2().DosQueryFSAttach(text, 0, 1, buffer, &length) != 0) return {};
  uint16_t type = os2_get16(buffer, 0), name_len = os2_get16(buffer, 2);
  uint16_t driver_len = os2_get16(buffer, 4);
  // The driver name is bounded by the buffer even if the record says more.
  size_t at = 9 + size_t{name_len};
  std::string out;
  if (at < sizeof buffer)
    out.assign(reinterpret_cast<const char*>(buffer + at),
               strnlen(reinterpret_cast<const char*>(buffer + at),
                       std::min<size_t>(driver_len, sizeof buffer - at)));
  if (type == 3) out += ", local";
  else if (type == 4) out += ", remote";
  return out + ", ";
}

char* label_of(uint32_t drive) {
  char info[17] = {};
  if (os2().DosQueryFSInfo(drive, 2, info, sizeof info) != 0) return no_label;
  info[16] = '\0';
  return xstrdup(info + 5);
}

}  // namespace

extern "C" TESSEL_API struct drive_entry* read_filesystem_list(int, int floppy_mask) {
  drive_entry* head = static_cast<drive_entry*>(xmalloc(sizeof(drive_entry)));
  head->next = nullptr;
  drive_entry* tail = head;
  for (int n = 1; n <= 26; ++n) {
    if (n <= 2 && !(floppy_mask & n)) continue;
    const char text[3] = {static_cast<char>(64 + n), ':', '\0'};
    unsigned char media;
    if (!media_byte(text, &media)) continue;
    drive_entry* entry = static_cast<drive_entry*>(xmalloc(sizeof(drive_entry)));
    entry->drive_name = xstrdup(text);
    std::string type = attach_text(text) + (media != 0 ? "fixed" : "removable");
    entry->type_text = xstrdup(type.c_str());
    entry->volume_label = label_of(static_cast<uint32_t>(n));
    entry->drive_number = n;
    entry->next = nullptr;
    tail->next = entry;
    tail = entry;
  }
  drive_entry* first = head->next;
  host().free(head);
  return first;
}

extern "C" TESSEL_API int get_fs_usage(const char* path, const char*, struct volume_usage* usage) {
  if (path == nullptr || usage == nullptr) return -1;
  // Only the first character counts, and no case is folded: "c:" names no drive.
  int drive = static_cast<signed char>(path[0]) - 64;
  unsigned char info[18];
  if (os2().DosQueryFSInfo(static_cast<uint32_t>(drive), 1, info, sizeof info) != 0) return -1;
  // Wide enough that no count the platform can report overflows; a result
  // that does not fit 32 bits saturates.
  unsigned __int128 unit = uint64_t{os2_get16(info, 16)} * os2_get32(info, 4);
  auto blocks = [unit](uint32_t units) {
    unsigned __int128 n = unit * units >> 9;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
  };
  usage->total_blocks = blocks(os2_get32(info, 8));
  usage->free_blocks = blocks(os2_get32(info, 12));
  usage->available_blocks = usage->free_blocks;
  usage->total_nodes = usage->free_nodes = 0;
  return 0;
}
