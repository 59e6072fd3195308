// platform/os2/os2_disk_handles.h -- the handles the drive calls open on
// drives and physical disks, the geometry of the disks behind them, and the
// disk packets served on a handle: device parameters, track transfers and
// locks. Shared between the files of platform/os2 only.
#pragma once

#include <stdint.h>

constexpr uint32_t kOs2Sector = 512;

struct Os2Geometry {
  uint32_t cylinders = 0, heads = 0, sectors = 0;  // sectors per track
  uint8_t device_type = 5;                           // the BPB's bDeviceType
  bool diskette = false;
};

struct Os2DiskHandle {
  bool used = false;
  bool physical = false;     // from DosPhysicalDisk, served on category 9
  bool directory = false;    // a mounted drive: no raw access
  bool writable = false;
  bool shared_lock = false;  // opened deny-none: holds a shared lock
  bool locked = false;       // locked by the device control call
  bool removable = false;
  int fd = -1;
  Os2Geometry drive, media;  // recommended for the drive; of the media in it
};

// The handle table is the whole process's, as the old kernel's was; these
// take, find and give back its entries under its guard.
uint32_t os2l_take_handle(const Os2DiskHandle& h, uint32_t* number);
Os2DiskHandle* os2l_lookup_handle(uint32_t number);  // null when not open
void os2l_release_handle(Os2DiskHandle* h);         // closes its image too

// Gives an image's lock back, then closes it.
void os2l_close_image(int fd);

// Fills in the geometry and removability of the image open on H; the
// drive's kind comes from KIND_VAR (a diskette kind name) when set, else it
// matches the media. A physical disk (no KIND_VAR) is a hard disk whatever
// its size.
uint32_t os2l_image_geometry(Os2DiskHandle* h, const char* kind_var);

// The device-parameter request: the geometry PACKET asks for, as a
// BIOSPARAMETERBLOCK for a drive or a DEVICEPARAMETERBLOCK for a physical
// disk, in DATA.
uint32_t os2l_device_params(const Os2DiskHandle* h, const unsigned char* packet,
                            uint32_t parm_max, unsigned char* data, uint32_t data_max,
                            uint32_t* data_len);

// Reads or writes the sectors a TRACKLAYOUT names, addressed by the media's
// geometry; a sector outside it is not found, as on the old platform.
uint32_t os2l_transfer_track(Os2DiskHandle* h, bool write, const unsigned char* layout,
                             uint32_t parm_max, unsigned char* data, uint32_t data_max);

// The lock and unlock requests.
uint32_t os2l_lock_handle(Os2DiskHandle* h, bool lock);
