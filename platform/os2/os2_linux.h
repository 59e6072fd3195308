// platform/os2/os2_linux.h -- the Linux implementations behind the default
// table of os2_calls.h; shared between the files of platform/os2 only.
#pragma once

#include <functional>
#include <string>

#include "platform/os2/os2_calls.h"

uint32_t os2l_DosOpen(const char* name, uint32_t* handle, uint32_t* action, uint32_t size,
                      uint32_t attribute, uint32_t open_flag, uint32_t open_mode, void* eas);
uint32_t os2l_DosClose(uint32_t handle);
uint32_t os2l_DosDevIOCtl(uint32_t handle, uint32_t category, uint32_t function, void* parm,
                          uint32_t parm_max, uint32_t* parm_len, void* data, uint32_t data_max,
                          uint32_t* data_len);
uint32_t os2l_DosPhysicalDisk(uint32_t function, void* data, uint32_t data_len, void* parm,
                              uint32_t parm_len);
uint32_t os2l_DosQueryFSAttach(const char* device, uint32_t ordinal, uint32_t level,
                               void* buffer, uint32_t* length);
uint32_t os2l_DosQueryFSInfo(uint32_t drive, uint32_t level, void* buffer, uint32_t length);
uint32_t os2l_DosQueryPathInfo(const char* path, uint32_t level, void* info, uint32_t length);
uint32_t os2l_DosSetPathInfo(const char* path, uint32_t level, void* info, uint32_t length,
                             uint32_t options);
uint32_t os2l_DosEnumAttribute(uint32_t ref_type, const void* file_ref, uint32_t entry,
                               void* buffer, uint32_t length, uint32_t* count, uint32_t level);
uint32_t os2l_DosMapCase(uint32_t length, const Os2CountryCode* country, char* buffer);
int os2l_HostIoctl(int fd, unsigned long request, void* argument);

// Fills LENGTH bytes of a disk image at OFFSET; false when it cannot.
using Os2ImageReader = std::function<bool(uint64_t offset, void* buffer, size_t length)>;
// The volume label of the FAT12/16/32 file system on an unpartitioned image of
// SIZE bytes (the root directory's label entry, else the boot sector's copy),
// without trailing spaces; empty when it has none or holds no FAT volume.
// Reads only within SIZE, and a bounded amount whatever the image holds.
std::string os2l_fat_volume_label(uint64_t size, const Os2ImageReader& read);
