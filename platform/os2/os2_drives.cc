// Drives and disks of the old platform over Linux. TESSEL_DRIVE_L maps drive
// letter L to a place: a directory is a mounted drive, a regular file or block
// device is a drive holding that disk image, a place that does not exist is a
// drive without media; C: is "/" unless mapped. TESSEL_DISK_N maps physical
// disk N to an image. Handles are our own numbers, below 4096, and raw access
// is served for images only, never for a mounted directory. This file holds
// the calls themselves; the handles and disk packets are in
// os2_disk_handles.cc, the mount table and labels in os2_mounts.cc.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_disk_handles.h"
#include "platform/os2/os2_linux.h"
#include "platform/os2/os2_mounts.h"

namespace {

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

// What the drive calls learn about the drives: each one's place, the mount
// table, and the mount each mounted drive lives on. Each is learned when
// first asked for and then kept as long as the facts are.
class DriveFacts {
 public:
  const Place& place(char letter) {
    std::optional<Place>& p = places_[letter - 'A'];
    if (!p) p = drive_place(letter);
    return *p;
  }

  // The mount of the mounted drive LETTER; null when it cannot be found.
  const Os2Mount* mount(char letter) {
    std::optional<std::optional<Os2Mount>>& m = mounts_[letter - 'A'];
    if (!m) m = find_mount(place(letter));
    return *m ? &**m : nullptr;
  }

 private:
  std::optional<Os2Mount> find_mount(const Place& at) {
    char real[PATH_MAX];
    if (host().realpath(at.path.c_str(), real) == nullptr) return std::nullopt;
    if (!table_) table_ = Os2MountTable::read();
    Os2Mount found;
    if (!table_->holding(real, at.device, &found)) return std::nullopt;
    return found;
  }

  std::optional<Place> places_[26];
  std::optional<std::optional<Os2Mount>> mounts_[26];
  std::optional<Os2MountTable> table_;
};

// The facts of the survey open on this thread, if any.
thread_local DriveFacts* surveyed = nullptr;

// The facts one call works with: the open survey's, or its own.
class CallFacts {
 public:
  CallFacts() : facts_(surveyed != nullptr ? surveyed : &own_) {}
  DriveFacts* operator->() { return facts_; }

 private:
  DriveFacts own_;
  DriveFacts* facts_;
};

// A directory's label comes from its file system: from the kernel when the
// file system keeps one, else from the system's label links for its device,
// which name only some devices and are missing where no device manager runs.
std::string drive_label(CallFacts& facts, char letter) {
  const Place& place = facts->place(letter);
  if (place.kind == PlaceKind::kImage) return os2l_image_label(place.path);
  std::string label = os2l_kernel_label(place.path);
  if (label.empty())
    if (const Os2Mount* mount = facts->mount(letter)) label = os2l_linked_label(mount->source);
  return label;
}

// Drive number N (1 = A:) as a letter whose place is a mounted directory,
// or why it is not one.
uint32_t mounted_drive(CallFacts& facts, uint32_t n, char* letter) {
  if (n < 1 || n > 26) return OS2_ERROR_INVALID_DRIVE;
  *letter = static_cast<char>('A' + n - 1);
  switch (facts->place(*letter).kind) {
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

Os2DriveSurvey::Os2DriveSurvey() : outermost_(surveyed == nullptr) {
  if (outermost_) surveyed = new DriveFacts;
}

Os2DriveSurvey::~Os2DriveSurvey() {
  if (!outermost_) return;
  delete surveyed;
  surveyed = nullptr;
}

uint32_t os2l_DosOpen(const char* name, uint32_t* handle, uint32_t* action, uint32_t,
                      uint32_t, uint32_t, uint32_t open_mode, void*) {
  // Only whole-drive opens are served; the library opens nothing else.
  if (!(open_mode & OS2_OPEN_FLAGS_DASD) || handle == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  char letter = drive_letter(name);
  if (letter == 0) return OS2_ERROR_INVALID_DRIVE;
  CallFacts facts;
  const Place& place = facts->place(letter);
  if (place.kind == PlaceKind::kNone) return OS2_ERROR_INVALID_DRIVE;
  if (place.kind == PlaceKind::kNoMedia) return OS2_ERROR_NOT_READY;
  Os2DiskHandle h;
  if (place.kind == PlaceKind::kDirectory) {
    h.directory = true;
    h.fd = host().open(place.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (h.fd < 0) return os2_from_errno(errno);
    struct stat st;
    h.removable = host().fstat(h.fd, &st) == 0 && os2l_block_device_removable(st.st_dev);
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
    if (uint32_t rc = os2l_image_geometry(&h, kind_var.c_str())) {
      os2l_close_image(h.fd);
      return rc;
    }
  }
  uint32_t rc = os2l_take_handle(h, handle);
  if (rc != OS2_NO_ERROR) os2l_close_image(h.fd);
  else if (action != nullptr) *action = OS2_FILE_EXISTED;
  return rc;
}

uint32_t os2l_DosClose(uint32_t handle) {
  Os2DiskHandle* h = os2l_lookup_handle(handle);
  if (h == nullptr || h->physical) return OS2_ERROR_INVALID_HANDLE;
  os2l_release_handle(h);
  return OS2_NO_ERROR;
}

uint32_t os2l_DosDevIOCtl(uint32_t handle, uint32_t category, uint32_t function, void* parm,
                          uint32_t parm_max, uint32_t*, void* data, uint32_t data_max,
                          uint32_t* data_len) {
  Os2DiskHandle* h = os2l_lookup_handle(handle);
  if (h == nullptr) return OS2_ERROR_INVALID_HANDLE;
  if (category != (h->physical ? OS2_IOCTL_PHYSICALDISK : OS2_IOCTL_DISK))
    return OS2_ERROR_INVALID_CATEGORY;
  auto* bytes = static_cast<unsigned char*>(data);
  auto* packet = static_cast<unsigned char*>(parm);
  switch (function) {
    case OS2_DSK_LOCKDRIVE:
    case OS2_DSK_UNLOCKDRIVE:
      return os2l_lock_handle(h, function == OS2_DSK_LOCKDRIVE);
    case OS2_DSK_BLOCKREMOVABLE:
      if (h->physical) break;
      if (bytes == nullptr || data_max < 1) return OS2_ERROR_INVALID_PARAMETER;
      bytes[0] = h->removable ? 0 : 1;
      if (data_len != nullptr) *data_len = 1;
      return OS2_NO_ERROR;
    case OS2_DSK_GETDEVICEPARAMS:
      return os2l_device_params(h, packet, parm_max, bytes, data_max, data_len);
    case OS2_DSK_READTRACK:
    case OS2_DSK_WRITETRACK:
      return os2l_transfer_track(h, function == OS2_DSK_WRITETRACK, packet, parm_max, bytes,
                                 data_max);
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
      Os2DiskHandle h;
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
      if (uint32_t rc = os2l_image_geometry(&h, nullptr)) {
        host().close(h.fd);
        return rc;
      }
      uint32_t number;
      uint32_t rc = os2l_take_handle(h, &number);
      if (rc != OS2_NO_ERROR) {
        host().close(h.fd);
        return rc;
      }
      os2_put16(data, 0, static_cast<uint16_t>(number));
      return OS2_NO_ERROR;
    }
    case OS2_INFO_FREEIOCTLHANDLE: {
      if (parm == nullptr || parm_len < 2) return OS2_ERROR_INVALID_PARAMETER;
      Os2DiskHandle* h = os2l_lookup_handle(os2_get16(parm, 0));
      if (h == nullptr || !h->physical) return OS2_ERROR_INVALID_HANDLE;
      os2l_release_handle(h);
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
  CallFacts facts;
  if (uint32_t rc = mounted_drive(facts, static_cast<uint32_t>(letter - 'A' + 1), &letter))
    return rc;
  const Os2Mount* mount = facts->mount(letter);
  if (mount == nullptr) return OS2_ERROR_NOT_READY;
  std::string driver = mount->type;
  for (char& c : driver) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (driver.size() > 255) driver.resize(255);
  uint32_t need = OS2_FSQ_NAME + 3 + static_cast<uint32_t>(driver.size()) + 1;
  if (length == nullptr || buffer == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  if (*length < need) return OS2_ERROR_BUFFER_OVERFLOW;
  auto* out = static_cast<char*>(buffer);
  os2_put16(out, OS2_FSQ_TYPE, os2l_remote_type(mount->type) ? OS2_FSAT_REMOTEDRV : OS2_FSAT_LOCALDRV);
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
  CallFacts facts;
  char letter;
  uint32_t rc = mounted_drive(facts, drive, &letter);
  // No file system is served on an image, but the label stored in it is.
  if (rc == OS2_ERROR_NOT_DOS_DISK && level == OS2_FSIL_VOLSER) rc = OS2_NO_ERROR;
  if (rc != OS2_NO_ERROR) return rc;
  if (buffer == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  if (level == OS2_FSIL_ALLOC) {
    if (length < OS2_FSA_LENGTH) return OS2_ERROR_BUFFER_OVERFLOW;
    struct statvfs vfs;
    if (host().statvfs(facts->place(letter).path.c_str(), &vfs) != 0)
      return os2_from_errno(errno);
    uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    uint32_t bytes_per_sector = kOs2Sector, sectors_per_unit = 1;
    if (unit >= kOs2Sector && unit % kOs2Sector == 0) {
      sectors_per_unit =
          static_cast<uint32_t>(std::min<uint64_t>(unit / kOs2Sector, UINT32_MAX));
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
    std::string label = drive_label(facts, letter);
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
