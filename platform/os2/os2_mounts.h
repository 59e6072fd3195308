// platform/os2/os2_mounts.h -- what Linux says about the file systems and
// devices behind the drives: the mount table, which file-system types are
// remote, the labels of file systems and of FAT images, and whether a block
// device is removable. Shared between the files of platform/os2 only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A file system as the mount table names it.
struct Os2Mount {
  std::string type, source;
};

// The mount table of this process (/proc/self/mountinfo), read once.
class Os2MountTable {
 public:
  // The table as it is now; an empty one when it cannot be read.
  static Os2MountTable read();

  // The mount a directory whose real path is TARGET and whose files are on
  // DEVICE lives on; false when no entry holds it.
  bool holding(const std::string& target, dev_t device, Os2Mount* mount) const;

 private:
  struct Entry {
    bool has_device;
    dev_t device;
    std::string point;
    Os2Mount mount;
  };
  std::vector<Entry> entries_;
};

// Whether file systems of TYPE live on another machine.
bool os2l_remote_type(const std::string& type);

// The label of the file system on the device SOURCE, as the system's label
// links name it; empty when none names it.
std::string os2l_linked_label(const std::string& source);

// The label the kernel reports for the file system holding DIRECTORY; empty
// when the file system keeps none or cannot tell.
std::string os2l_kernel_label(const std::string& directory);

// The label of the FAT volume stored in the disk image at PATH.
std::string os2l_image_label(const std::string& path);

// Whether the kernel calls the block device DEV removable (a partition
// inherits its disk's answer). Anything not found counts as fixed.
bool os2l_block_device_removable(dev_t dev);
