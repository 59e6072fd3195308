// The handles of drives and physical disks, the geometry of disk images, and
// the disk packets served on a handle. Which place a handle opens is the
// drive calls' business (os2_drives.cc).
#include "platform/os2/os2_disk_handles.h"

#include <errno.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_calls.h"
#include "platform/os2/os2_mounts.h"

namespace {

struct DisketteKind {
  const char* name;
  Os2Geometry geometry;
};
constexpr DisketteKind kDiskettes[] = {
    {"360K", {40, 2, 9, 0, true}},   {"720K", {80, 2, 9, 2, true}},
    {"1200K", {80, 2, 15, 1, true}}, {"1440K", {80, 2, 18, 7, true}},
    {"2880K", {80, 2, 36, 9, true}},
};

uint64_t capacity(const Os2Geometry& g) {
  return uint64_t{g.cylinders} * g.heads * g.sectors * kOs2Sector;
}

// A hard disk of 255 heads and 63 sectors per track with as many whole
// cylinders as fit.
Os2Geometry hard_disk_geometry(uint64_t size) {
  Os2Geometry g;
  g.heads = 255;
  g.sectors = 63;
  g.cylinders =
      static_cast<uint32_t>(std::min<uint64_t>(size / (255 * 63 * kOs2Sector), 65535));
  return g;
}

// A diskette when the size is one, else a hard disk.
Os2Geometry geometry_for_size(uint64_t size) {
  for (const auto& kind : kDiskettes)
    if (capacity(kind.geometry) == size) return kind.geometry;
  return hard_disk_geometry(size);
}

// Handle n is slot n - 1; the old platform's handles are small numbers and
// lib/os2 marks physical disks with bit 12, so they stay below 4096.
// Taking and giving back a handle is guarded, so threads never share one by
// accident.
constexpr int kHandles = 64;
static_assert(kHandles < OS2_PHYSICAL_HANDLE_MARKER);
Os2DiskHandle handles[kHandles];
std::mutex handles_guard;

// The BIOSPARAMETERBLOCK (36 bytes) of geometry G.
void fill_bpb(unsigned char* bpb, const Os2Geometry& g, bool removable) {
  memset(bpb, 0, OS2_BPB_LENGTH);
  uint64_t sectors = capacity(g) / kOs2Sector;
  os2_put16(bpb, OS2_BPB_BYTES_PER_SECTOR, kOs2Sector);
  bpb[OS2_BPB_SECTORS_PER_CLUSTER] = 1;
  os2_put16(bpb, OS2_BPB_RESERVED_SECTORS, 1);
  bpb[OS2_BPB_FATS] = 2;
  os2_put16(bpb, OS2_BPB_SECTORS, sectors < 65536 ? static_cast<uint16_t>(sectors) : 0);
  bpb[OS2_BPB_MEDIA] = g.diskette ? 0xF0 : 0xF8;
  os2_put16(bpb, OS2_BPB_SECTORS_PER_TRACK, static_cast<uint16_t>(g.sectors));
  os2_put16(bpb, OS2_BPB_HEADS, static_cast<uint16_t>(g.heads));
  os2_put32(bpb, OS2_BPB_LARGE_SECTORS,
            static_cast<uint32_t>(std::min<uint64_t>(sectors, UINT32_MAX)));
  os2_put16(bpb, OS2_BPB_CYLINDERS, static_cast<uint16_t>(g.cylinders));
  bpb[OS2_BPB_DEVICE_TYPE] = g.device_type;
  os2_put16(bpb, OS2_BPB_DEVICE_ATTRIBUTES, removable ? 2 : 1);  // changeline, or fixed
}

}  // namespace

Os2DiskHandle* os2l_lookup_handle(uint32_t number) {
  std::lock_guard<std::mutex> hold(handles_guard);
  if (number == 0 || number > kHandles || !handles[number - 1].used) return nullptr;
  return &handles[number - 1];
}

uint32_t os2l_take_handle(const Os2DiskHandle& h, uint32_t* number) {
  std::lock_guard<std::mutex> hold(handles_guard);
  for (int i = 0; i < kHandles; ++i)
    if (!handles[i].used) {
      handles[i] = h;
      handles[i].used = true;
      *number = static_cast<uint32_t>(i + 1);
      return OS2_NO_ERROR;
    }
  return OS2_ERROR_TOO_MANY_OPEN_FILES;
}

// The lock belongs to the open file, which outlives close() while anything
// else still holds it -- a child forked in the meantime, or another process
// reading /proc/PID/fd at that moment -- and a drive must be free again as
// soon as its handle is closed.
void os2l_close_image(int fd) {
  host().flock(fd, LOCK_UN);
  host().close(fd);
}

void os2l_release_handle(Os2DiskHandle* h) {
  std::lock_guard<std::mutex> hold(handles_guard);
  os2l_close_image(h->fd);
  *h = Os2DiskHandle{};
}

uint32_t os2l_image_geometry(Os2DiskHandle* h, const char* kind_var) {
  struct stat st;
  if (host().fstat(h->fd, &st) != 0) return os2_from_errno(errno);
  off_t size = host().lseek(h->fd, 0, SEEK_END);
  if (size < 0) return os2_from_errno(errno);
  uint64_t bytes = static_cast<uint64_t>(size);
  h->media = kind_var != nullptr ? geometry_for_size(bytes) : hard_disk_geometry(bytes);
  h->drive = h->media;
  const char* kind = kind_var != nullptr ? host().getenv(kind_var) : nullptr;
  if (kind != nullptr)
    for (const auto& k : kDiskettes)
      if (std::string(k.name) == kind) h->drive = k.geometry;
  h->removable =
      h->drive.diskette || (S_ISBLK(st.st_mode) && os2l_block_device_removable(st.st_rdev));
  return OS2_NO_ERROR;
}

uint32_t os2l_device_params(const Os2DiskHandle* h, const unsigned char* packet,
                            uint32_t parm_max, unsigned char* data, uint32_t data_max,
                            uint32_t* data_len) {
  if (h->directory) return OS2_ERROR_NOT_SUPPORTED;
  if (packet == nullptr || parm_max < 1 || packet[0] > OS2_BUILD_BPB_FROM_MEDIUM)
    return OS2_ERROR_INVALID_PARAMETER;
  const Os2Geometry& g = packet[0] == OS2_BUILD_BPB_FROM_DRIVE ? h->drive : h->media;
  uint32_t need = h->physical ? OS2_DPB_LENGTH : OS2_BPB_LENGTH;
  if (data == nullptr || data_max < need) return OS2_ERROR_INVALID_PARAMETER;
  if (h->physical) {
    memset(data, 0, OS2_DPB_LENGTH);
    os2_put16(data, OS2_DPB_CYLINDERS, static_cast<uint16_t>(g.cylinders));
    os2_put16(data, OS2_DPB_HEADS, static_cast<uint16_t>(g.heads));
    os2_put16(data, OS2_DPB_SECTORS_PER_TRACK, static_cast<uint16_t>(g.sectors));
  } else {
    fill_bpb(data, g, h->removable);
  }
  if (data_len != nullptr) *data_len = need;
  return OS2_NO_ERROR;
}

uint32_t os2l_transfer_track(Os2DiskHandle* h, bool write, const unsigned char* layout,
                             uint32_t parm_max, unsigned char* data, uint32_t data_max) {
  if (h->directory) return OS2_ERROR_NOT_SUPPORTED;
  if (layout == nullptr || parm_max < OS2_TL_TABLE) return OS2_ERROR_INVALID_PARAMETER;
  uint32_t head = os2_get16(layout, OS2_TL_HEAD), cylinder = os2_get16(layout, OS2_TL_CYLINDER);
  uint32_t first = os2_get16(layout, OS2_TL_FIRST_SECTOR);
  uint32_t count = os2_get16(layout, OS2_TL_SECTORS);
  if (OS2_TL_TABLE + (uint64_t{first} + count) * OS2_TL_ENTRY > parm_max ||
      uint64_t{count} * kOs2Sector > data_max ||
      (count > 0 && data == nullptr))
    return OS2_ERROR_INVALID_PARAMETER;
  if (write && !h->writable) return OS2_ERROR_WRITE_PROTECT;
  const Os2Geometry& g = h->media;
  for (uint32_t i = 0; i < count; ++i) {
    size_t entry = OS2_TL_TABLE + size_t{first + i} * OS2_TL_ENTRY;
    uint32_t sector = os2_get16(layout, entry + OS2_TL_ENTRY_NUMBER);
    if (os2_get16(layout, entry + OS2_TL_ENTRY_SIZE) != kOs2Sector)
      return OS2_ERROR_INVALID_PARAMETER;
    if (head >= g.heads || cylinder >= g.cylinders || sector < 1 || sector > g.sectors)
      return OS2_ERROR_SECTOR_NOT_FOUND;
    off_t at = static_cast<off_t>(((uint64_t{cylinder} * g.heads + head) * g.sectors + sector -
                                   1) *
                                  kOs2Sector);
    unsigned char* buffer = data + size_t{i} * kOs2Sector;
    ssize_t done = write ? host().pwrite(h->fd, buffer, kOs2Sector, at)
                         : host().pread(h->fd, buffer, kOs2Sector, at);
    if (done < 0) return os2_from_errno(errno);
    if (done != static_cast<ssize_t>(kOs2Sector)) return OS2_ERROR_SECTOR_NOT_FOUND;
  }
  return OS2_NO_ERROR;
}

uint32_t os2l_lock_handle(Os2DiskHandle* h, bool lock) {
  if (h->directory) return OS2_NO_ERROR;
  if (lock) {
    if (host().flock(h->fd, LOCK_EX | LOCK_NB) != 0) return OS2_ERROR_DRIVE_LOCKED;
    h->locked = true;
  } else if (h->locked) {
    h->locked = false;
    if (h->shared_lock) host().flock(h->fd, LOCK_SH | LOCK_NB);
    else if (h->physical) host().flock(h->fd, LOCK_UN);
  }
  return OS2_NO_ERROR;
}
