// Drives and disks of the old platform over Linux. TESSEL_DRIVE_L maps drive
// letter L to a place: a directory is a mounted drive, a regular file or block
// device is a drive holding that disk image, a place that does not exist is a
// drive without media; C: is "/" unless mapped. TESSEL_DISK_N maps physical
// disk N to an image. Handles are our own numbers, below 4096, and raw access
// is served for images only, never for a mounted directory.
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_linux.h"

namespace {

constexpr uint32_t kSector = 512;

struct Geometry {
  uint32_t cylinders = 0, heads = 0, sectors = 0;  // sectors per track
  uint8_t device_type = 5;                           // the BPB's bDeviceType
  bool diskette = false;
};

struct DisketteKind {
  const char* name;
  Geometry geometry;
};
constexpr DisketteKind kDiskettes[] = {
    {"360K", {40, 2, 9, 0, true}},   {"720K", {80, 2, 9, 2, true}},
    {"1200K", {80, 2, 15, 1, true}}, {"1440K", {80, 2, 18, 7, true}},
    {"2880K", {80, 2, 36, 9, true}},
};

uint64_t capacity(const Geometry& g) {
  return uint64_t{g.cylinders} * g.heads * g.sectors * kSector;
}

// A hard disk of 255 heads and 63 sectors per track with as many whole
// cylinders as fit.
Geometry hard_disk_geometry(uint64_t size) {
  Geometry g;
  g.heads = 255;
  g.sectors = 63;
  g.cylinders = static_cast<uint32_t>(std::min<uint64_t>(size / (255 * 63 * kSector), 65535));
  return g;
}

// A diskette when the size is one, else a hard disk.
Geometry geometry_for_size(uint64_t size) {
  for (const auto& kind : kDiskettes)
    if (capacity(kind.geometry) == size) return kind.geometry;
  return hard_disk_geometry(size);
}

enum class PlaceKind { kNone, kDirectory, kImage, kNoMedia };
struct Place {
  PlaceKind kind = PlaceKind::kNone;
  std::string path;
  dev_t device = 0;  // of the file system it is on, for a directory
};

Place drive_place(char letter) {
  std::string var = std::string("TESSEL_DRIVE_") + letter;
  const char* value = host().getenv(var.c_str());
  if (value == nullptr) {
    if (letter != 'C') return {};
    value = "/";
  }
  if (*value == '\0') return {};
  struct stat st;
  if (host().stat(value, &st) != 0) return {PlaceKind::kNoMedia, value};
  if (S_ISDIR(st.st_mode)) return {PlaceKind::kDirectory, value, st.st_dev};
  if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return {PlaceKind::kImage, value};
  return {PlaceKind::kNoMedia, value};
}

// "L:" (either case) as the upper-case letter, or 0.
char drive_letter(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[1] != ':' || name[2] != '\0') return 0;
  char c = name[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return (c >= 'A' && c <= 'Z') ? c : 0;
}

// Whether the kernel calls the block device DEV removable (a partition
// inherits its disk's answer). Anything not found counts as fixed.
bool block_device_removable(dev_t dev) {
  char path[96];
  for (const char* rel : {"removable", "../removable"}) {
    snprintf(path, sizeof path, "/sys/dev/block/%u:%u/%s", major(dev), minor(dev), rel);
    if (FILE* f = host().fopen(path, "re")) {
      int c = fgetc(f);
      host().fclose(f);
      return c == '1';
    }
  }
  return false;
}

struct Handle {
  bool used = false;
  bool physical = false;     // from DosPhysicalDisk, served on category 9
  bool directory = false;    // a mounted drive: no raw access
  bool writable = false;
  bool shared_lock = false;  // opened deny-none: holds a shared lock
  bool locked = false;       // locked by the device control call
  bool removable = false;
  int fd = -1;
  Geometry drive, media;     // recommended for the drive; of the media in it
};

// Handle n is slot n - 1; the old platform's handles are small numbers and
// lib/os2 marks physical disks with bit 12, so they stay below 4096.
// The table is the whole process's, as the old kernel's was: taking and
// giving back a handle is guarded, so threads never share one by accident.
constexpr int kHandles = 64;
static_assert(kHandles < OS2_PHYSICAL_HANDLE_MARKER);
Handle handles[kHandles];
std::mutex handles_guard;

Handle* lookup(uint32_t handle) {
  std::lock_guard<std::mutex> hold(handles_guard);
  if (handle == 0 || handle > kHandles || !handles[handle - 1].used) return nullptr;
  return &handles[handle - 1];
}

uint32_t take_handle(const Handle& h, uint32_t* number) {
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

// Gives an image's lock back before closing it. The lock belongs to the open
// file, which outlives close() while anything else still holds it -- a child
// forked in the meantime, or another process reading /proc/PID/fd at that
// moment -- and a drive must be free again as soon as its handle is closed.
void close_image(int fd) {
  host().flock(fd, LOCK_UN);
  host().close(fd);
}

void release(Handle* h) {
  std::lock_guard<std::mutex> hold(handles_guard);
  close_image(h->fd);
  *h = Handle{};
}

// Geometry of the image open on H; the drive's kind comes from KIND_VAR
// (a diskette kind name) when set, else it matches the media. A physical
// disk (no KIND_VAR) is a hard disk whatever its size.
uint32_t image_geometry(Handle* h, const char* kind_var) {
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
  h->removable = h->drive.diskette || (S_ISBLK(st.st_mode) && block_device_removable(st.st_rdev));
  return OS2_NO_ERROR;
}

// The BIOSPARAMETERBLOCK (36 bytes) of geometry G.
void fill_bpb(unsigned char* bpb, const Geometry& g, bool removable) {
  memset(bpb, 0, OS2_BPB_LENGTH);
  uint64_t sectors = capacity(g) / kSector;
  os2_put16(bpb, OS2_BPB_BYTES_PER_SECTOR, kSector);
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

// Read or write the sectors a TRACKLAYOUT names, addressed by the media's
// geometry; a sector outside it is not found, as on the old platform.
uint32_t transfer_track(Handle* h, bool write, const unsigned char* layout, uint32_t parm_max,
                        unsigned char* data, uint32_t data_max) {
  if (layout == nullptr || parm_max < OS2_TL_TABLE) return OS2_ERROR_INVALID_PARAMETER;
  uint32_t head = os2_get16(layout, OS2_TL_HEAD), cylinder = os2_get16(layout, OS2_TL_CYLINDER);
  uint32_t first = os2_get16(layout, OS2_TL_FIRST_SECTOR);
  uint32_t count = os2_get16(layout, OS2_TL_SECTORS);
  if (OS2_TL_TABLE + (uint64_t{first} + count) * OS2_TL_ENTRY > parm_max ||
      uint64_t{count} * kSector > data_max ||
      (count > 0 && data == nullptr))
    return OS2_ERROR_INVALID_PARAMETER;
  if (write && !h->writable) return OS2_ERROR_WRITE_PROTECT;
  const Geometry& g = h->media;
  for (uint32_t i = 0; i < count; ++i) {
    size_t entry = OS2_TL_TABLE + size_t{first + i} * OS2_TL_ENTRY;
    uint32_t sector = os2_get16(layout, entry + OS2_TL_ENTRY_NUMBER);
    if (os2_get16(layout, entry + OS2_TL_ENTRY_SIZE) != kSector)
      return OS2_ERROR_INVALID_PARAMETER;
    if (head >= g.heads || cylinder >= g.cylinders || sector < 1 || sector > g.sectors)
      return OS2_ERROR_SECTOR_NOT_FOUND;
    off_t at = static_cast<off_t>(((uint64_t{cylinder} * g.heads + head) * g.sectors + sector - 1) *
                                  kSector);
    unsigned char* buffer = data + size_t{i} * kSector;
    ssize_t done = write ? host().pwrite(h->fd, buffer, kSector, at)
                         : host().pread(h->fd, buffer, kSector, at);
    if (done < 0) return os2_from_errno(errno);
    if (done != static_cast<ssize_t>(kSector)) return OS2_ERROR_SECTOR_NOT_FOUND;
  }
  return OS2_NO_ERROR;
}

uint32_t lock_handle(Handle* h, bool lock) {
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

// The file system a mounted directory lives on.
struct MountInfo {
  std::string type, source;
};

std::string unescape_mount_field(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() &&
        isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += static_cast<char>(strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The mount table, read whole; empty when it cannot be read.
std::string mount_table() {
  std::string text;
  int fd = host().open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return text;
  char chunk[4096];
  ssize_t got;
  while ((got = host().read(fd, chunk, sizeof chunk)) > 0)
    text.append(chunk, static_cast<size_t>(got));
  host().close(fd);
  return text;
}

// The mount table's entry for the directory PATH on DEVICE: of the entries
// whose mount point is PATH or one of its parents, the last one of DEVICE.
// A mount over a parent hides any mount made earlier at a longer point, so
// the longest point alone can name a file system the directory is no longer
// on; a file system mounted again at the same point has an entry per mount.
// Where no entry is of DEVICE (a file system that gives its files a device
// of its own), the longest point decides.
bool mount_of(const std::string& path, dev_t device, MountInfo* info) {
  char real[PATH_MAX];
  if (host().realpath(path.c_str(), real) == nullptr) return false;
  std::string target = real;
  std::string table = mount_table();
  if (table.empty()) return false;
  size_t best = 0;
  bool found = false, on_device = false;
  for (size_t start = 0; start < table.size();) {
    size_t stop = table.find('\n', start);
    if (stop == std::string::npos) stop = table.size();
    std::string text = table.substr(start, stop - start);
    start = stop + 1;
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find(' ', pos);
      if (end == std::string::npos) end = text.size();
      if (end > pos) fields.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) continue;
    std::string point = unescape_mount_field(fields[4]);
    bool covers = point == "/" || target == point ||
                  (target.compare(0, point.size(), point) == 0 && target[point.size()] == '/');
    if (!covers) continue;
    unsigned major_number, minor_number;
    bool of_device = sscanf(fields[2].c_str(), "%u:%u", &major_number, &minor_number) == 2 &&
                     makedev(major_number, minor_number) == device;
    if (of_device || (!on_device && point.size() >= best)) {
      best = point.size();
      on_device = on_device || of_device;
      info->type = dash[1];
      info->source = unescape_mount_field(dash[2]);
      found = true;
    }
  }
  return found;
}

bool remote_type(const std::string& type) {
  static const char* const kRemote[] = {"nfs",  "nfs4",   "cifs",   "smb3",      "smbfs",
                                        "ncpfs", "afs",   "9p",     "ceph",      "glusterfs",
                                        "lustre", "davfs", "sshfs", "fuse.sshfs"};
  for (const char* r : kRemote)
    if (type == r) return true;
  return false;
}

// The label of the file system on SOURCE, as the system's label links name it.
std::string label_of(const std::string& source) {
  std::string label;
  char device[PATH_MAX];
  if (host().realpath(source.c_str(), device) == nullptr) return label;
  if (DIR* dir = host().opendir("/dev/disk/by-label")) {
    while (struct dirent* e = host().readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      std::string link = std::string("/dev/disk/by-label/") + e->d_name;
      char to[PATH_MAX];
      if (host().realpath(link.c_str(), to) != nullptr && strcmp(to, device) == 0) {
        // Link names spell unusual bytes as \xNN.
        for (const char* p = e->d_name; *p; ++p) {
          if (p[0] == '\\' && p[1] == 'x' && isxdigit(static_cast<unsigned char>(p[2])) &&
              isxdigit(static_cast<unsigned char>(p[3]))) {
            label += static_cast<char>(strtol(std::string(p + 2, 2).c_str(), nullptr, 16));
            p += 3;
          } else {
            label += *p;
          }
        }
      }
      if (!label.empty()) break;
    }
    host().closedir(dir);
  }
  return label;
}

// The label of the file system holding directory PATH as the kernel reports
// it; empty when the file system has none or cannot tell.
std::string kernel_label(const std::string& path) {
  int fd = host().open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  char label[FSLABEL_MAX + 1] = {};
  std::string out;
  if (host().ioctl(fd, FS_IOC_GETFSLABEL, label) == 0)
    out.assign(label, strnlen(label, FSLABEL_MAX));
  host().close(fd);
  return out;
}

// The label of the FAT volume stored in the disk image at PATH.
std::string image_label(const std::string& path) {
  int fd = host().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  std::string label;
  off_t size = host().lseek(fd, 0, SEEK_END);
  if (size > 0)
    label = os2l_fat_volume_label(static_cast<uint64_t>(size),
                                  [fd](uint64_t offset, void* buffer, size_t length) {
                                    return host().pread(fd, buffer, length,
                                                        static_cast<off_t>(offset)) ==
                                           static_cast<ssize_t>(length);
                                  });
  host().close(fd);
  return label;
}

// A directory's label comes from its file system: from the kernel when the
// file system keeps one, else from the system's label links for its device,
// which name only some devices and are missing where no device manager runs.
std::string drive_label(const Place& place) {
  if (place.kind == PlaceKind::kImage) return image_label(place.path);
  std::string label = kernel_label(place.path);
  MountInfo info;
  if (label.empty() && mount_of(place.path, place.device, &info)) label = label_of(info.source);
  return label;
}

// Resolve drive number N (1 = A:) to a mounted directory, or say why not.
uint32_t mounted_drive(uint32_t n, Place* place) {
  if (n < 1 || n > 26) return OS2_ERROR_INVALID_DRIVE;
  *place = drive_place(static_cast<char>('A' + n - 1));
  switch (place->kind) {
    case PlaceKind::kNone:
      return OS2_ERROR_INVALID_DRIVE;
    case PlaceKind::kNoMedia:
      return OS2_ERROR_NOT_READY;
    case PlaceKind::kImage:  // no file system is served on an image
      return OS2_ERROR_NOT_DOS_DISK;
    case PlaceKind::kDirectory:
      return OS2_NO_ERROR;
  }
  return OS2_ERROR_INVALID_DRIVE;
}

}  // namespace

uint32_t os2l_DosOpen(const char* name, uint32_t* handle, uint32_t* action, uint32_t,
                      uint32_t, uint32_t, uint32_t open_mode, void*) {
  // Only whole-drive opens are served; the library opens nothing else.
  if (!(open_mode & OS2_OPEN_FLAGS_DASD) || handle == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  char letter = drive_letter(name);
  if (letter == 0) return OS2_ERROR_INVALID_DRIVE;
  Place place = drive_place(letter);
  if (place.kind == PlaceKind::kNone) return OS2_ERROR_INVALID_DRIVE;
  if (place.kind == PlaceKind::kNoMedia) return OS2_ERROR_NOT_READY;
  Handle h;
  if (place.kind == PlaceKind::kDirectory) {
    h.directory = true;
    h.fd = host().open(place.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (h.fd < 0) return os2_from_errno(errno);
    struct stat st;
    h.removable = host().fstat(h.fd, &st) == 0 && block_device_removable(st.st_dev);
  } else {
    uint32_t access = open_mode & OS2_OPEN_ACCESS_MASK;
    h.writable = access != OS2_OPEN_ACCESS_READONLY;
    h.fd = host().open(place.path.c_str(), (h.writable ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    // An image the user may only read is write-protected media: it opens,
    // and writes to it fail.
    if (h.fd < 0 && h.writable && (errno == EACCES || errno == EROFS)) {
      h.writable = false;
      h.fd = host().open(place.path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    }
    if (h.fd < 0) return os2_from_errno(errno);
    // Deny-read-write holds the image exclusively; any other sharing mode
    // shares it with others that share.
    bool exclusive = (open_mode & OS2_OPEN_SHARE_MASK) == OS2_OPEN_SHARE_DENYREADWRITE;
    h.shared_lock = !exclusive;
    if (host().flock(h.fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      host().close(h.fd);
      return OS2_ERROR_SHARING_VIOLATION;
    }
    std::string kind_var = std::string("TESSEL_DRIVE_") + letter + "_KIND";
    if (uint32_t rc = image_geometry(&h, kind_var.c_str())) {
      close_image(h.fd);
      return rc;
    }
  }
  uint32_t rc = take_handle(h, handle);
  if (rc != OS2_NO_ERROR) close_image(h.fd);
  else if (action != nullptr) *action = OS2_FILE_EXISTED;
  return rc;
}

uint32_t os2l_DosClose(uint32_t handle) {
  Handle* h = lookup(handle);
  if (h == nullptr || h->physical) return OS2_ERROR_INVALID_HANDLE;
  release(h);
  return OS2_NO_ERROR;
}

uint32_t os2l_DosDevIOCtl(uint32_t handle, uint32_t category, uint32_t function, void* parm,
                          uint32_t parm_max, uint32_t*, void* data, uint32_t data_max,
                          uint32_t* data_len) {
  Handle* h = lookup(handle);
  if (h == nullptr) return OS2_ERROR_INVALID_HANDLE;
  if (category != (h->physical ? OS2_IOCTL_PHYSICALDISK : OS2_IOCTL_DISK))
    return OS2_ERROR_INVALID_CATEGORY;
  auto* bytes = static_cast<unsigned char*>(data);
  auto* packet = static_cast<unsigned char*>(parm);
  switch (function) {
    case OS2_DSK_LOCKDRIVE:
    case OS2_DSK_UNLOCKDRIVE:
      return lock_handle(h, function == OS2_DSK_LOCKDRIVE);
    case OS2_DSK_BLOCKREMOVABLE:
      if (h->physical) break;
      if (bytes == nullptr || data_max < 1) return OS2_ERROR_INVALID_PARAMETER;
      bytes[0] = h->removable ? 0 : 1;
      if (data_len != nullptr) *data_len = 1;
      return OS2_NO_ERROR;
    case OS2_DSK_GETDEVICEPARAMS: {
      if (h->directory) return OS2_ERROR_NOT_SUPPORTED;
      if (packet == nullptr || parm_max < 1 || packet[0] > OS2_BUILD_BPB_FROM_MEDIUM)
        return OS2_ERROR_INVALID_PARAMETER;
      const Geometry& g = packet[0] == OS2_BUILD_BPB_FROM_DRIVE ? h->drive : h->media;
      uint32_t need = h->physical ? OS2_DPB_LENGTH : OS2_BPB_LENGTH;
      if (bytes == nullptr || data_max < need) return OS2_ERROR_INVALID_PARAMETER;
      if (h->physical) {
        memset(bytes, 0, OS2_DPB_LENGTH);
        os2_put16(bytes, OS2_DPB_CYLINDERS, static_cast<uint16_t>(g.cylinders));
        os2_put16(bytes, OS2_DPB_HEADS, static_cast<uint16_t>(g.heads));
        os2_put16(bytes, OS2_DPB_SECTORS_PER_TRACK, static_cast<uint16_t>(g.sectors));
      } else {
        fill_bpb(bytes, g, h->removable);
      }
      if (data_len != nullptr) *data_len = need;
      return OS2_NO_ERROR;
    }
    case OS2_DSK_READTRACK:
    case OS2_DSK_WRITETRACK:
      if (h->directory) return OS2_ERROR_NOT_SUPPORTED;
      return transfer_track(h, function == OS2_DSK_WRITETRACK, packet, parm_max, bytes, data_max);
  }
  return OS2_ERROR_INVALID_FUNCTION;
}

uint32_t os2l_DosPhysicalDisk(uint32_t function, void* data, uint32_t data_len, void* parm,
                              uint32_t parm_len) {
  switch (function) {
    case OS2_INFO_COUNT_PARTITIONABLE_DISKS: {
      if (data == nullptr || data_len < 2) return OS2_ERROR_INVALID_PARAMETER;
      uint16_t n = 0;
      for (char d = '1'; d <= '9'; ++d) {
        const char* path = host().getenv((std::string("TESSEL_DISK_") + d).c_str());
        if (path == nullptr || *path == '\0') break;
        ++n;
      }
      os2_put16(data, 0, n);
      return OS2_NO_ERROR;
    }
    case OS2_INFO_GETIOCTLHANDLE: {
      auto* name = static_cast<const char*>(parm);
      if (name == nullptr || parm_len < 3 || data == nullptr || data_len < 2 ||
          name[0] < '1' || name[0] > '9' || name[1] != ':' || name[2] != '\0')
        return OS2_ERROR_INVALID_PARAMETER;
      const char* path = host().getenv((std::string("TESSEL_DISK_") + name[0]).c_str());
      if (path == nullptr || *path == '\0') return OS2_ERROR_INVALID_DRIVE;
      Handle h;
      h.physical = true;
      h.writable = true;
      h.fd = host().open(path, O_RDWR | O_CLOEXEC, 0);
      if (h.fd < 0 && (errno == EACCES || errno == EROFS)) {
        h.writable = false;
        h.fd = host().open(path, O_RDONLY | O_CLOEXEC, 0);
      }
      // A directory holds no disk, like any other place that is no image.
      if (h.fd < 0 && errno == EISDIR) return OS2_ERROR_NOT_READY;
      if (h.fd < 0) return os2_from_errno(errno);
      struct stat st;
      if (host().fstat(h.fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        host().close(h.fd);
        return OS2_ERROR_NOT_READY;
      }
      if (uint32_t rc = image_geometry(&h, nullptr)) {
        host().close(h.fd);
        return rc;
      }
      uint32_t number;
      uint32_t rc = take_handle(h, &number);
      if (rc != OS2_NO_ERROR) {
        host().close(h.fd);
        return rc;
      }
      os2_put16(data, 0, static_cast<uint16_t>(number));
      return OS2_NO_ERROR;
    }
    case OS2_INFO_FREEIOCTLHANDLE: {
      if (parm == nullptr || parm_len < 2) return OS2_ERROR_INVALID_PARAMETER;
      Handle* h = lookup(os2_get16(parm, 0));
      if (h == nullptr || !h->physical) return OS2_ERROR_INVALID_HANDLE;
      release(h);
      return OS2_NO_ERROR;
    }
  }
  return OS2_ERROR_INVALID_FUNCTION;
}

uint32_t os2l_DosQueryFSAttach(const char* device, uint32_t, uint32_t level, void* buffer,
                               uint32_t* length) {
  if (level != OS2_FSAIL_QUERYNAME) return OS2_ERROR_INVALID_LEVEL;
  char letter = drive_letter(device);
  if (letter == 0) return OS2_ERROR_INVALID_DRIVE;
  Place place;
  if (uint32_t rc = mounted_drive(static_cast<uint32_t>(letter - 'A' + 1), &place)) return rc;
  MountInfo info;
  if (!mount_of(place.path, place.device, &info)) return OS2_ERROR_NOT_READY;
  std::string driver = info.type;
  for (char& c : driver) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (driver.size() > 255) driver.resize(255);
  uint32_t need = OS2_FSQ_NAME + 3 + static_cast<uint32_t>(driver.size()) + 1;
  if (length == nullptr || buffer == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  if (*length < need) return OS2_ERROR_BUFFER_OVERFLOW;
  auto* out = static_cast<char*>(buffer);
  os2_put16(out, OS2_FSQ_TYPE, remote_type(info.type) ? OS2_FSAT_REMOTEDRV : OS2_FSAT_LOCALDRV);
  os2_put16(out, OS2_FSQ_NAME_LENGTH, 2);
  os2_put16(out, OS2_FSQ_DRIVER_LENGTH, static_cast<uint16_t>(driver.size()));
  os2_put16(out, OS2_FSQ_DATA_LENGTH, 0);
  out[OS2_FSQ_NAME] = letter;
  out[OS2_FSQ_NAME + 1] = ':';
  out[OS2_FSQ_NAME + 2] = '\0';
  memcpy(out + OS2_FSQ_NAME + 3, driver.c_str(), driver.size() + 1);
  *length = need;
  return OS2_NO_ERROR;
}

uint32_t os2l_DosQueryFSInfo(uint32_t drive, uint32_t level, void* buffer, uint32_t length) {
  Place place;
  uint32_t rc = mounted_drive(drive, &place);
  // No file system is served on an image, but the label stored in it is.
  if (rc == OS2_ERROR_NOT_DOS_DISK && level == OS2_FSIL_VOLSER) rc = OS2_NO_ERROR;
  if (rc != OS2_NO_ERROR) return rc;
  if (buffer == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  if (level == OS2_FSIL_ALLOC) {
    if (length < OS2_FSA_LENGTH) return OS2_ERROR_BUFFER_OVERFLOW;
    struct statvfs vfs;
    if (host().statvfs(place.path.c_str(), &vfs) != 0) return os2_from_errno(errno);
    uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    uint32_t bytes_per_sector = kSector, sectors_per_unit = 1;
    if (unit >= kSector && unit % kSector == 0) {
      sectors_per_unit = static_cast<uint32_t>(std::min<uint64_t>(unit / kSector, UINT32_MAX));
    } else {
      bytes_per_sector = static_cast<uint32_t>(std::min<uint64_t>(unit, 65535));
    }
    os2_put32(buffer, OS2_FSA_FILE_SYSTEM, 0);
    os2_put32(buffer, OS2_FSA_SECTORS_PER_UNIT, sectors_per_unit);
    os2_put32(buffer, OS2_FSA_UNITS,
              static_cast<uint32_t>(std::min<uint64_t>(vfs.f_blocks, UINT32_MAX)));
    os2_put32(buffer, OS2_FSA_UNITS_AVAILABLE,
              static_cast<uint32_t>(std::min<uint64_t>(vfs.f_bavail, UINT32_MAX)));
    os2_put16(buffer, OS2_FSA_BYTES_PER_SECTOR, static_cast<uint16_t>(bytes_per_sector));
    return OS2_NO_ERROR;
  }
  if (level == OS2_FSIL_VOLSER) {
    std::string label = drive_label(place);
    if (label.empty()) return OS2_ERROR_NO_VOLUME_LABEL;
    if (label.size() > 11) label.resize(11);
    if (length < OS2_FSI_LABEL + label.size() + 1) return OS2_ERROR_BUFFER_OVERFLOW;
    os2_put32(buffer, OS2_FSI_SERIAL, 0);
    auto* out = static_cast<char*>(buffer);
    out[OS2_FSI_LABEL_LENGTH] = static_cast<char>(label.size());
    memcpy(out + OS2_FSI_LABEL, label.c_str(), label.size() + 1);
    return OS2_NO_ERROR;
  }
  return OS2_ERROR_INVALID_LEVEL;
}
