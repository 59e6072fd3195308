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
  // Fail on error: no prompt for a drive without media.
  constexpr uint32_t kMode = OS2_OPEN_FLAGS_DASD | OS2_OPEN_FLAGS_FAIL_ON_ERROR |
                             OS2_OPEN_SHARE_DENYREADWRITE | OS2_OPEN_ACCESS_READONLY;
  if (os2().DosOpen(text, &handle, &action, 0, 0, OS2_OPEN_ACTION_OPEN_IF_EXISTS, kMode,
                    nullptr) != 0)
    return false;
  unsigned char data[64] = {};
  uint32_t parm_len = 0, data_len = 0;
  uint32_t rc = os2().DosDevIOCtl(handle, OS2_IOCTL_DISK, OS2_DSK_BLOCKREMOVABLE, nullptr, 0,
                                  &parm_len, data, sizeof data, &data_len);
  os2().DosClose(handle);
  *media = data[0];
  return rc == 0;
}

// The file-system part of the type text: the driver name and how it is
// attached, ending in ", "; empty when the attach query fails.
std::string attach_text(const char* text) {
  unsigned char buffer[64];
  uint32_t length = sizeof buffer;
  if (os2().DosQueryFSAttach(text, 0, OS2_FSAIL_QUERYNAME, buffer, &length) != 0) return {};
  uint16_t type = os2_get16(buffer, OS2_FSQ_TYPE);
  uint16_t name_len = os2_get16(buffer, OS2_FSQ_NAME_LENGTH);
  uint16_t driver_len = os2_get16(buffer, OS2_FSQ_DRIVER_LENGTH);
  // The driver name is bounded by the buffer even if the record says more.
  size_t at = OS2_FSQ_NAME + size_t{name_len} + 1;
  std::string out;
  if (at < sizeof buffer)
    out.assign(reinterpret_cast<const char*>(buffer + at),
               strnlen(reinterpret_cast<const char*>(buffer + at),
                       std::min<size_t>(driver_len, sizeof buffer - at)));
  if (type == OS2_FSAT_LOCALDRV) out += ", local";
  else if (type == OS2_FSAT_REMOTEDRV) out += ", remote";
  return out + ", ";
}

char* label_of(uint32_t drive) {
  char info[OS2_FSI_LENGTH] = {};
  if (os2().DosQueryFSInfo(drive, OS2_FSIL_VOLSER, info, sizeof info) != 0) return no_label;
  info[OS2_FSI_LENGTH - 1] = '\0';
  return xstrdup(info + OS2_FSI_LABEL);
}

}  // namespace

extern "C" TESSEL_API struct drive_entry* read_filesystem_list(int, int floppy_mask) {
  Os2DriveSurvey survey;  // the mount table is read once for the whole list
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
  unsigned char info[OS2_FSA_LENGTH];
  if (os2().DosQueryFSInfo(static_cast<uint32_t>(drive), OS2_FSIL_ALLOC, info, sizeof info) != 0)
    return -1;
  // Wide enough that no count the platform can report overflows; a result
  // that does not fit 32 bits saturates.
  unsigned __int128 unit = uint64_t{os2_get16(info, OS2_FSA_BYTES_PER_SECTOR)} *
                           os2_get32(info, OS2_FSA_SECTORS_PER_UNIT);
  auto blocks = [unit](uint32_t units) {
    unsigned __int128 n = unit * units >> 9;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
  };
  usage->total_blocks = blocks(os2_get32(info, OS2_FSA_UNITS));
  usage->free_blocks = blocks(os2_get32(info, OS2_FSA_UNITS_AVAILABLE));
  usage->available_blocks = usage->free_blocks;
  usage->total_nodes = usage->free_nodes = 0;
  return 0;
}
