// What Linux says about the file systems and devices behind the drives: the
// mount table, remote file-system types, labels and removable devices. The
// drive calls (os2_drives.cc) decide which of these facts a drive needs.
#include "platform/os2/os2_mounts.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sysmacros.h>

#include <algorithm>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_linux.h"

namespace {

// A field of the mount table with its octal escapes (\040 for a space) undone.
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

std::string read_mountinfo() {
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

}  // namespace

Os2MountTable Os2MountTable::read() {
  Os2MountTable table;
  std::string text = read_mountinfo();
  for (size_t start = 0; start < text.size();) {
    size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    start = stop + 1;
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos < line.size()) {
      size_t end = line.find(' ', pos);
      if (end == std::string::npos) end = line.size();
      if (end > pos) fields.push_back(line.substr(pos, end - pos));
      pos = end + 1;
    }
    // ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [TAGS...] - TYPE SOURCE ...
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3) continue;
    unsigned major_number, minor_number;
    bool has_device = sscanf(fields[2].c_str(), "%u:%u", &major_number, &minor_number) == 2;
    table.entries_.push_back({has_device, has_device ? makedev(major_number, minor_number) : 0,
                              unescape_mount_field(fields[4]),
                              {dash[1], unescape_mount_field(dash[2])}});
  }
  return table;
}

// Of the entries whose mount point is TARGET or one of its parents, the last
// one of DEVICE. A mount over a parent hides any mount made earlier at a
// longer point, so the longest point alone can name a file system the
// directory is no longer on; a file system mounted again at the same point
// has an entry per mount. Where no entry is of DEVICE (a file system that
// gives its files a device of its own), the longest point decides.
bool Os2MountTable::holding(const std::string& target, dev_t device, Os2Mount* mount) const {
  size_t best = 0;
  bool found = false, on_device = false;
  for (const Entry& e : entries_) {
    const std::string& point = e.point;
    bool covers = point == "/" || target == point ||
                  (target.compare(0, point.size(), point) == 0 && target[point.size()] == '/');
    if (!covers) continue;
    bool of_device = e.has_device && e.device == device;
    if (of_device || (!on_device && point.size() >= best)) {
      best = point.size();
      on_device = on_device || of_device;
      *mount = e.mount;
      found = true;
    }
  }
  return found;
}

bool os2l_remote_type(const std::string& type) {
  static const char* const kRemote[] = {"nfs",  "nfs4",   "cifs",   "smb3",      "smbfs",
                                        "ncpfs", "afs",   "9p",     "ceph",      "glusterfs",
                                        "lustre", "davfs", "sshfs", "fuse.sshfs"};
  for (const char* r : kRemote)
    if (type == r) return true;
  return false;
}

std::string os2l_linked_label(const std::string& source) {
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

std::string os2l_kernel_label(const std::string& directory) {
  int fd = host().open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return {};
  char label[FSLABEL_MAX + 1] = {};
  std::string out;
  if (host().ioctl(fd, FS_IOC_GETFSLABEL, label) == 0)
    out.assign(label, strnlen(label, FSLABEL_MAX));
  host().close(fd);
  return out;
}

std::string os2l_image_label(const std::string& path) {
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

bool os2l_block_device_removable(dev_t dev) {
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
