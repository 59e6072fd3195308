// platform/os2/os2_linux.h -- the Linux implementations behind the default
// table of os2_calls.h; shared between the files of platform/os2 only.
#pragma once

#include <functional>
#include <string>

#include "platform/os2/os2_calls.h"

#define OS2_LINUX_DECLARATION(returns, name, parameters, arguments, forwards_to, ...)         \
  returns forwards_to parameters;
OS2_CALLS(OS2_LINUX_DECLARATION)
#undef OS2_LINUX_DECLARATION

// Fills LENGTH bytes of a disk image at OFFSET; false when it cannot.
using Os2ImageReader = std::function<bool(uint64_t offset, void* buffer, size_t length)>;
// The volume label of the FAT12/16/32 file system on an unpartitioned image of
// SIZE bytes (the root directory's label entry, else the boot sector's copy),
// without trailing spaces; empty when it has none or holds no FAT volume.
// Reads only within SIZE, and a bounded amount whatever the image holds.
std::string os2l_fat_volume_label(uint64_t size, const Os2ImageReader& read);
