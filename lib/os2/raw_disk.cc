// Raw sector access to logical drives and physical disks: the sector layer
// (DskOpen, DskClose, DskRead, DskWrite) speaks the platform's disk device
// controls; the descriptor layer (dsk_*) wraps it in four descriptors with a
// byte position, in the manner of open/read/write/lseek.
#include <ctype.h>
#include <errno.h>
#include <string.h>

#include "platform/os2/os2_calls.h"
#include "tessel.h"

namespace {

constexpr int kPhysicalMarker = OS2_PHYSICAL_HANDLE_MARKER;
constexpr uint32_t kSector = 512;
constexpr unsigned kTrackTable = 64;     // entries of a TRACKLAYOUT
constexpr uint32_t kLayoutLength = OS2_TL_TABLE + kTrackTable * OS2_TL_ENTRY;

bool logical_name(const char* name) {
  return name != nullptr && isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
         name[2] == '\0';
}

bool physical_name(const char* name) {
  return name != nullptr && name[0] == '$' && isdigit(static_cast<unsigned char>(name[1])) &&
         name[2] == ':' && name[3] == '\0';
}

// Every device control goes through here: the marker picks the category and
// is cleared before the handle reaches the system.
uint32_t disk_ioctl(int handle, uint32_t function, void* parm, uint32_t parm_len, void* data,
                    uint32_t data_len) {
  uint32_t category = (handle & kPhysicalMarker) ? OS2_IOCTL_PHYSICALDISK : OS2_IOCTL_DISK;
  uint32_t parm_io = parm_len, data_io = data_len;
  return os2().DosDevIOCtl(static_cast<uint32_t>(handle & ~kPhysicalMarker), category, function,
                           parm, parm_len, &parm_io, data, data_len, &data_io);
}

uint32_t release_handle(int handle) {
  if (handle & kPhysicalMarker) {
    unsigned char parm[2];
    os2_put16(parm, 0, static_cast<uint16_t>(handle & ~kPhysicalMarker));
    return os2().DosPhysicalDisk(OS2_INFO_FREEIOCTLHANDLE, nullptr, 0, parm, sizeof parm);
  }
  return os2().DosClose(static_cast<uint32_t>(handle));
}

void fill_track_layout(unsigned char* layout, unsigned head, unsigned cylinder,
                       unsigned first_sector, unsigned count) {
  memset(layout, 0, kLayoutLength);
  os2_put16(layout, OS2_TL_HEAD, static_cast<uint16_t>(head));
  os2_put16(layout, OS2_TL_CYLINDER, static_cast<uint16_t>(cylinder));
  os2_put16(layout, OS2_TL_FIRST_SECTOR, 0);
  os2_put16(layout, OS2_TL_SECTORS, static_cast<uint16_t>(count));
  for (unsigned i = 0; i < count; ++i) {
    size_t entry = OS2_TL_TABLE + OS2_TL_ENTRY * i;
    os2_put16(layout, entry + OS2_TL_ENTRY_NUMBER, static_cast<uint16_t>(first_sector + i));
    os2_put16(layout, entry + OS2_TL_ENTRY_SIZE, kSector);
  }
}

uint32_t transfer(int handle, uint32_t function, unsigned head, unsigned cylinder,
                  unsigned first_sector, unsigned count, void* buffer) {
  // The track table has 64 entries; a larger count is refused, not overrun.
  if (count > kTrackTable) return OS2_ERROR_INVALID_PARAMETER;
  unsigned char layout[kLayoutLength];
  fill_track_layout(layout, head, cylinder, first_sector, count);
  return disk_ioctl(handle, function, layout, kLayoutLength, buffer, count * kSector);
}

// Whether the first track has a sector 15: a drive reporting more than 14
// sectors per track holds a double-density diskette when it has none. A read
// that fails otherwise (a fault, no media) says nothing of the density.
bool has_sector_15(int handle) {
  unsigned char layout[kLayoutLength];
  unsigned char data[1024];
  fill_track_layout(layout, 0, 0, 15, 1);
  return disk_ioctl(handle, OS2_DSK_READTRACK, layout, kLayoutLength, data, sizeof data) !=
         OS2_ERROR_SECTOR_NOT_FOUND;
}

struct disk_slot {
  int32_t handle;  // 0: free
  uint32_t heads, cylinders, sectors_per_track;
  uint64_t position, size;  // bytes; 64-bit so that large images work
};
disk_slot slots[4];

disk_slot* open_slot(int fd) {
  if (static_cast<unsigned>(fd) > 3 || slots[fd].handle == 0) return nullptr;
  return &slots[fd];
}

// The walk shared by dsk_read and dsk_write: whole sectors from the
// position, track by track, until LENGTH is done, the disk ends or a
// transfer fails; the bytes done.
int walk(int fd, unsigned char* buffer, unsigned length, uint32_t function) {
  disk_slot* slot = open_slot(fd);
  if (slot == nullptr || length % kSector != 0) return -1;
  uint32_t wanted = length / kSector, done = 0;
  if (wanted == 0) return 0;
  // The count comes back as an int: more than it holds is a short transfer.
  constexpr uint32_t kMostSectors = INT32_MAX / kSector;
  if (wanted > kMostSectors) wanted = kMostSectors;
  uint32_t spt = slot->sectors_per_track, heads = slot->heads;
  // A disk reporting no sectors or no heads has nothing to transfer.
  if (spt != 0 && heads != 0) {
    uint64_t s = slot->position / kSector, t = s / spt;
    uint32_t r = static_cast<uint32_t>(s % spt), h = static_cast<uint32_t>(t % heads);
    uint64_t c = t / heads;
    while (done < wanted && c < slot->cylinders) {
      uint32_t n = spt - r;
      if (n > wanted - done) n = wanted - done;
      if (n > kTrackTable) n = kTrackTable;
      if (transfer(slot->handle, function, h, static_cast<unsigned>(c), r + 1, n,
                   buffer + size_t{done} * kSector) != 0)
        break;
      done += n;
      r += n;
      if (r >= spt) {
        r = 0;
        if (++h == heads) {
          h = 0;
          ++c;
        }
      }
      slot->position += uint64_t{n} * kSector;
    }
  }
  if (function == OS2_DSK_WRITETRACK && done < wanted) errno = ENOSPC;
  return static_cast<int>(done * kSector);
}

}  // namespace

extern "C" TESSEL_API int DskOpen(const char* name, int query_command, int lock, uint32_t* heads,
                                  uint32_t* cylinders, uint32_t* sectors_per_track) {
  int handle;
  if (logical_name(name)) {
    uint32_t h = 0, action = 0;
    constexpr uint32_t kMode = OS2_OPEN_FLAGS_DASD | OS2_OPEN_FLAGS_FAIL_ON_ERROR |
                               OS2_OPEN_SHARE_DENYREADWRITE | OS2_OPEN_ACCESS_READWRITE;
    if (os2().DosOpen(name, &h, &action, 0, 0, OS2_OPEN_ACTION_OPEN_IF_EXISTS, kMode, nullptr) !=
        0)
      return -1;
    handle = static_cast<int>(h);
  } else if (physical_name(name)) {
    unsigned char data[2];
    char parm[3] = {name[1], ':', '\0'};
    if (os2().DosPhysicalDisk(OS2_INFO_GETIOCTLHANDLE, data, sizeof data, parm, sizeof parm) != 0)
      return -1;
    handle = os2_get16(data, 0) | kPhysicalMarker;
  } else {
    return -1;
  }
  unsigned char command = static_cast<unsigned char>(query_command);
  unsigned char geometry[OS2_BPB_LENGTH];
  bool physical = handle & kPhysicalMarker;
  if (disk_ioctl(handle, OS2_DSK_GETDEVICEPARAMS, &command, 1, geometry,
                 physical ? OS2_DPB_LENGTH : OS2_BPB_LENGTH) != 0) {
    release_handle(handle);
    return -1;
  }
  if (physical) {
    *sectors_per_track = os2_get16(geometry, OS2_DPB_SECTORS_PER_TRACK);
    *cylinders = os2_get16(geometry, OS2_DPB_CYLINDERS);
    *heads = os2_get16(geometry, OS2_DPB_HEADS);
  } else {
    *sectors_per_track = os2_get16(geometry, OS2_BPB_SECTORS_PER_TRACK);
    *cylinders = os2_get16(geometry, OS2_BPB_CYLINDERS);
    *heads = os2_get16(geometry, OS2_BPB_HEADS);
  }
  if (lock && disk_ioctl(handle, OS2_DSK_LOCKDRIVE, &command, 1, nullptr, 0) != 0) {
    release_handle(handle);
    return -1;
  }
  // A 1.2 MB drive with a 360 KB diskette reads as 40 cylinders of 9
  // sectors; a 1.44 MB drive with a 720 KB one keeps its 80 cylinders.
  if (*sectors_per_track > 14 && !has_sector_15(handle)) {
    if (*sectors_per_track == 15) *cylinders = 40;
    *sectors_per_track = 9;
  }
  return handle;
}

extern "C" TESSEL_API int DskClose(int handle) {
  unsigned char zero = 0;
  disk_ioctl(handle, OS2_DSK_UNLOCKDRIVE, &zero, 1, nullptr, 0);  // even if never locked
  return static_cast<int>(release_handle(handle));
}

extern "C" TESSEL_API int DskRead(int handle, unsigned head, unsigned cylinder,
                                  unsigned first_sector, unsigned count, void* buffer) {
  return static_cast<int>(
      transfer(handle, OS2_DSK_READTRACK, head, cylinder, first_sector, count, buffer));
}

extern "C" TESSEL_API int DskWrite(int handle, unsigned head, unsigned cylinder,
                                   unsigned first_sector, unsigned count, const void* buffer) {
  return static_cast<int>(
      transfer(handle, OS2_DSK_WRITETRACK, head, cylinder, first_sector, count,
               const_cast<void*>(buffer)));
}

extern "C" TESSEL_API int dsk_isdev(const char* name) {
  return logical_name(name) || physical_name(name);
}

extern "C" TESSEL_API int dsk_open(const char* name, int, int query_command) {
  for (int fd = 0; fd < 4; ++fd) {
    disk_slot& slot = slots[fd];
    if (slot.handle != 0) continue;
    int handle = DskOpen(name, query_command, 0, &slot.heads, &slot.cylinders,
                         &slot.sectors_per_track);
    if (handle < 0) return -1;
    slot.handle = handle;
    slot.position = 0;
    slot.size = uint64_t{slot.cylinders} * kSector * slot.heads * slot.sectors_per_track;
    return fd;
  }
  return -1;
}

extern "C" TESSEL_API int dsk_close(int fd) {
  disk_slot* slot = open_slot(fd);
  if (slot == nullptr) return -1;
  DskClose(slot->handle);
  slot->handle = 0;
  return 0;
}

extern "C" TESSEL_API int dsk_read(int fd, void* buffer, unsigned length) {
  return walk(fd, static_cast<unsigned char*>(buffer), length, OS2_DSK_READTRACK);
}

extern "C" TESSEL_API int dsk_write(int fd, const void* buffer, unsigned length) {
  return walk(fd, static_cast<unsigned char*>(const_cast<void*>(buffer)), length,
              OS2_DSK_WRITETRACK);
}

extern "C" TESSEL_API int64_t dsk_lseek(int fd, int64_t offset, int whence) {
  disk_slot* slot = open_slot(fd);
  if (slot == nullptr || (offset & (kSector - 1)) != 0) return -1;
  uint64_t step = static_cast<uint64_t>(offset);
  if (whence == 0) slot->position = step;
  else if (whence == 1) slot->position += step;
  else if (whence == 2) slot->position = slot->size + step;
  if (slot->position > slot->size) {
    slot->position = 0;
    errno = EINVAL;
    return -1;
  }
  return static_cast<int64_t>(slot->position);
}

extern "C" TESSEL_API int dsk_size(int fd, uint64_t* size, uint32_t* sectors_per_cylinder) {
  disk_slot* slot = open_slot(fd);
  if (slot == nullptr) return -1;
  *size = slot->size;
  *sectors_per_cylinder = slot->heads * slot->sectors_per_track;
  return 0;
}
