// platform/os2/os2_constants.h -- the numbers lib/os2 and platform/os2 pass
// between them through the calls of os2_calls.h: device categories and
// functions, open modes, information levels, attribute bits, and the byte
// offsets of the packed records. Both sides write these names, never the
// numbers.
#pragma once

#include <stddef.h>
#include <stdint.h>

// DosDevIOCtl categories: logical drives, and physical disks (handles from
// DosPhysicalDisk).
constexpr uint32_t OS2_IOCTL_DISK = 8;
constexpr uint32_t OS2_IOCTL_PHYSICALDISK = 9;

// DosDevIOCtl functions. The geometry and track functions have the same
// numbers in both categories.
constexpr uint32_t OS2_DSK_LOCKDRIVE = 0x00;
constexpr uint32_t OS2_DSK_UNLOCKDRIVE = 0x01;
constexpr uint32_t OS2_DSK_BLOCKREMOVABLE = 0x20;  // data: 1 byte, 0 removable
constexpr uint32_t OS2_DSK_WRITETRACK = 0x44;
constexpr uint32_t OS2_DSK_GETDEVICEPARAMS = 0x63;  // parm: 1 byte, OS2_BPB_* below
constexpr uint32_t OS2_DSK_READTRACK = 0x64;
// The parameter byte of OS2_DSK_GETDEVICEPARAMS.
constexpr uint8_t OS2_BUILD_BPB_FROM_DRIVE = 0;  // recommended for the drive
constexpr uint8_t OS2_BUILD_BPB_FROM_MEDIUM = 1; // of the media in it

// Set by lib/os2 on the handles of physical disks to pick their category;
// the platform's handles stay below it.
constexpr int OS2_PHYSICAL_HANDLE_MARKER = 0x1000;

// DosPhysicalDisk functions.
constexpr uint32_t OS2_INFO_COUNT_PARTITIONABLE_DISKS = 1;
constexpr uint32_t OS2_INFO_GETIOCTLHANDLE = 2;
constexpr uint32_t OS2_INFO_FREEIOCTLHANDLE = 3;

// DosOpen: the open flag, the open mode's parts and the action reported.
constexpr uint32_t OS2_OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
constexpr uint32_t OS2_OPEN_ACCESS_READONLY = 0x0000;
constexpr uint32_t OS2_OPEN_ACCESS_READWRITE = 0x0002;
constexpr uint32_t OS2_OPEN_ACCESS_MASK = 0x0007;
constexpr uint32_t OS2_OPEN_SHARE_DENYREADWRITE = 0x0010;
constexpr uint32_t OS2_OPEN_SHARE_DENYNONE = 0x0040;
constexpr uint32_t OS2_OPEN_SHARE_MASK = 0x0070;
constexpr uint32_t OS2_OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
constexpr uint32_t OS2_OPEN_FLAGS_DASD = 0x8000;  // the whole drive
constexpr uint32_t OS2_FILE_EXISTED = 1;

// Information levels.
constexpr uint32_t OS2_FIL_STANDARD = 1;          // Dos{Query,Set}PathInfo: FILESTATUS3
constexpr uint32_t OS2_FIL_SET_EAS = 2;           // DosSetPathInfo: an EAOP2 to write
constexpr uint32_t OS2_FIL_QUERYEASFROMLIST = 3;  // DosQueryPathInfo: an EAOP2 to fill
constexpr uint32_t OS2_FSIL_ALLOC = 1;            // DosQueryFSInfo: FSALLOCATE
constexpr uint32_t OS2_FSIL_VOLSER = 2;           // DosQueryFSInfo: FSINFO
constexpr uint32_t OS2_FSAIL_QUERYNAME = 1;       // DosQueryFSAttach: FSQBUFFER2
constexpr uint32_t OS2_ENUMEA_REFTYPE_PATH = 1;   // DosEnumAttribute's reference
constexpr uint32_t OS2_ENUMEA_LEVEL_NO_VALUE = 1; // DosEnumAttribute: DENA2 entries

// The attribute word of FILESTATUS3.
constexpr uint32_t OS2_FILE_READONLY = 0x01;
constexpr uint32_t OS2_FILE_HIDDEN = 0x02;
constexpr uint32_t OS2_FILE_SYSTEM = 0x04;
constexpr uint32_t OS2_FILE_DIRECTORY = 0x10;
constexpr uint32_t OS2_FILE_ARCHIVED = 0x20;

// FSQBUFFER2's iType.
constexpr uint16_t OS2_FSAT_LOCALDRV = 3;
constexpr uint16_t OS2_FSAT_REMOTEDRV = 4;

// Record layouts: byte offsets of the fields, and the records' lengths.
// FILESTATUS3: three date/time pairs (creation, last access, last write).
constexpr size_t OS2_FS3_DATE = 0;  // + 4 * n; the time follows at + 2
constexpr size_t OS2_FS3_SIZE = 12;
constexpr size_t OS2_FS3_ALLOCATED = 16;
constexpr size_t OS2_FS3_ATTRIBUTES = 20;
constexpr uint32_t OS2_FS3_LENGTH = 24;

// FSALLOCATE.
constexpr size_t OS2_FSA_FILE_SYSTEM = 0;
constexpr size_t OS2_FSA_SECTORS_PER_UNIT = 4;
constexpr size_t OS2_FSA_UNITS = 8;
constexpr size_t OS2_FSA_UNITS_AVAILABLE = 12;
constexpr size_t OS2_FSA_BYTES_PER_SECTOR = 16;
constexpr uint32_t OS2_FSA_LENGTH = 18;

// FSINFO: the serial number, then the label as a counted, terminated string
// of at most 11 characters.
constexpr size_t OS2_FSI_SERIAL = 0;
constexpr size_t OS2_FSI_LABEL_LENGTH = 4;
constexpr size_t OS2_FSI_LABEL = 5;
constexpr uint32_t OS2_FSI_LENGTH = 17;

// FSQBUFFER2: the device name at OS2_FSQ_NAME, its NUL, then the driver name.
constexpr size_t OS2_FSQ_TYPE = 0;
constexpr size_t OS2_FSQ_NAME_LENGTH = 2;
constexpr size_t OS2_FSQ_DRIVER_LENGTH = 4;
constexpr size_t OS2_FSQ_DATA_LENGTH = 6;
constexpr size_t OS2_FSQ_NAME = 8;

// TRACKLAYOUT: a header, then one entry per sector of the transfer.
constexpr size_t OS2_TL_COMMAND = 0;
constexpr size_t OS2_TL_HEAD = 1;
constexpr size_t OS2_TL_CYLINDER = 3;
constexpr size_t OS2_TL_FIRST_SECTOR = 5;  // the first table entry used
constexpr size_t OS2_TL_SECTORS = 7;
constexpr size_t OS2_TL_TABLE = 9;
constexpr size_t OS2_TL_ENTRY = 4;          // each entry's length
constexpr size_t OS2_TL_ENTRY_NUMBER = 0;   // within an entry
constexpr size_t OS2_TL_ENTRY_SIZE = 2;

// BIOSPARAMETERBLOCK: the geometry function's answer for a logical drive.
constexpr size_t OS2_BPB_BYTES_PER_SECTOR = 0;
constexpr size_t OS2_BPB_SECTORS_PER_CLUSTER = 2;
constexpr size_t OS2_BPB_RESERVED_SECTORS = 3;
constexpr size_t OS2_BPB_FATS = 5;
constexpr size_t OS2_BPB_ROOT_ENTRIES = 6;
constexpr size_t OS2_BPB_SECTORS = 8;
constexpr size_t OS2_BPB_MEDIA = 10;
constexpr size_t OS2_BPB_SECTORS_PER_FAT = 11;
constexpr size_t OS2_BPB_SECTORS_PER_TRACK = 13;
constexpr size_t OS2_BPB_HEADS = 15;
constexpr size_t OS2_BPB_HIDDEN_SECTORS = 17;
constexpr size_t OS2_BPB_LARGE_SECTORS = 21;
constexpr size_t OS2_BPB_CYLINDERS = 31;
constexpr size_t OS2_BPB_DEVICE_TYPE = 33;
constexpr size_t OS2_BPB_DEVICE_ATTRIBUTES = 34;
constexpr uint32_t OS2_BPB_LENGTH = 36;

// DEVICEPARAMETERBLOCK: the geometry function's answer for a physical disk.
constexpr size_t OS2_DPB_CYLINDERS = 2;
constexpr size_t OS2_DPB_HEADS = 4;
constexpr size_t OS2_DPB_SECTORS_PER_TRACK = 6;
constexpr uint32_t OS2_DPB_LENGTH = 16;

// FEA2 and DENA2 entries (the same layout): the offset of the next entry
// (0 ends the list), flags, the name's length, the value's length, the
// terminated name, then the value. GEA2 entries: the offset of the next, the
// name's length, the terminated name. Each list starts with its length.
constexpr size_t OS2_EA_LIST_LENGTH = 0;
constexpr size_t OS2_EA_LIST_FIRST = 4;
constexpr size_t OS2_FEA2_NEXT = 0;
constexpr size_t OS2_FEA2_FLAGS = 4;
constexpr size_t OS2_FEA2_NAME_LENGTH = 5;
constexpr size_t OS2_FEA2_VALUE_LENGTH = 6;
constexpr size_t OS2_FEA2_NAME = 8;
constexpr size_t OS2_GEA2_NEXT = 0;
constexpr size_t OS2_GEA2_NAME_LENGTH = 4;
constexpr size_t OS2_GEA2_NAME = 5;
