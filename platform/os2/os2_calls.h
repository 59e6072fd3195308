// platform/os2/os2_calls.h -- the old platform's kernel and national-language
// calls that lib/os2 makes, in one table of function pointers. The Linux
// table serves them over files, directories, user xattrs, disk images and
// iconv. The calls are named once, in OS2_CALLS, from which the table, its
// Linux defaults and the test double (tests/support/host_double.h) are
// generated; a test replaces entries to script what Linux cannot produce, or
// has the double fail any call.
#pragma once

#include <stdint.h>
#include <string.h>

#include "platform/os2/os2_constants.h"

// Return codes of the old platform (0 is success).
enum : uint32_t {
  OS2_NO_ERROR = 0,
  OS2_ERROR_INVALID_FUNCTION = 1,
  OS2_ERROR_FILE_NOT_FOUND = 2,
  OS2_ERROR_PATH_NOT_FOUND = 3,
  OS2_ERROR_TOO_MANY_OPEN_FILES = 4,
  OS2_ERROR_ACCESS_DENIED = 5,
  OS2_ERROR_INVALID_HANDLE = 6,
  OS2_ERROR_NOT_ENOUGH_MEMORY = 8,
  OS2_ERROR_INVALID_DRIVE = 15,
  OS2_ERROR_WRITE_PROTECT = 19,
  OS2_ERROR_NOT_READY = 21,
  OS2_ERROR_NOT_DOS_DISK = 26,
  OS2_ERROR_SECTOR_NOT_FOUND = 27,
  OS2_ERROR_GEN_FAILURE = 31,
  OS2_ERROR_SHARING_VIOLATION = 32,
  OS2_ERROR_NOT_SUPPORTED = 50,
  OS2_ERROR_FILE_EXISTS = 80,
  OS2_ERROR_INVALID_PARAMETER = 87,
  OS2_ERROR_DRIVE_LOCKED = 108,
  OS2_ERROR_BUFFER_OVERFLOW = 111,
  OS2_ERROR_DISK_FULL = 112,
  OS2_ERROR_INVALID_CATEGORY = 117,
  OS2_ERROR_INVALID_NAME = 123,
  OS2_ERROR_INVALID_LEVEL = 124,
  OS2_ERROR_NO_VOLUME_LABEL = 125,
  OS2_ERROR_DIR_NOT_EMPTY = 145,
  OS2_ERROR_FILENAME_EXCED_RANGE = 206,
  OS2_ERROR_INVALID_EA_NAME = 254,
  OS2_ERROR_EA_LIST_INCONSISTENT = 255,
  OS2_ERROR_EAS_DIDNT_FIT = 275,
  OS2_ERROR_EAS_NOT_SUPPORTED = 282,
  OS2_ERROR_INVALID_CODE_PAGE = 470,
};

// The old platform's return code for a Linux errno value; one table serves
// every call (OS2_ERRNO_MAP in os2_calls.cc), and a test walks it row by row.
uint32_t os2_from_errno(int err);

// The COUNTRYCODE record of the national-language calls; 0 means "current".
struct Os2CountryCode {
  uint32_t country;
  uint32_t codepage;
};

// The EAOP2 request record. Its list pointers take the host's width here.
struct Os2Eaop2 {
  void* gea2_list;   // fpGEA2List
  void* fea2_list;   // fpFEA2List
  uint32_t error;    // oError
};

// X(returns, name, (parameters), (arguments), forwards_to, handles, (transcript))
//   Each call returns the old platform's code (0: success) and leaves errno
//   as it was; the test double fails it with a chosen code.
//   forwards_to the Linux implementation (platform/os2) the Linux table calls.
//   handles     how many handles a successful call opens (1) or releases
//               (-1), as the double counts them; an expression of the
//               arguments where the function decides.
//   transcript  printf arguments for the double's line after the call's name.
#define OS2_CALLS(X)                                                                              \
  X(uint32_t, DosOpen,                                                                            \
    (const char* name, uint32_t* handle, uint32_t* action, uint32_t size, uint32_t attribute,     \
     uint32_t open_flag, uint32_t open_mode, void* eas),                                          \
    (name, handle, action, size, attribute, open_flag, open_mode, eas), os2l_DosOpen, 1,           \
    ("%s %#x", name, open_mode))                                                                  \
  X(uint32_t, DosClose, (uint32_t handle), (handle), os2l_DosClose, -1, ("%u", handle))            \
  X(uint32_t, DosDevIOCtl,                                                                        \
    (uint32_t handle, uint32_t category, uint32_t function, void* parm, uint32_t parm_max,        \
     uint32_t* parm_len, void* data, uint32_t data_max, uint32_t* data_len),                      \
    (handle, category, function, parm, parm_max, parm_len, data, data_max, data_len),             \
    os2l_DosDevIOCtl, 0, ("%u %u %#x", handle, category, function))                                \
  X(uint32_t, DosPhysicalDisk,                                                                    \
    (uint32_t function, void* data, uint32_t data_len, void* parm, uint32_t parm_len),            \
    (function, data, data_len, parm, parm_len), os2l_DosPhysicalDisk,                              \
    (function == OS2_INFO_GETIOCTLHANDLE) - (function == OS2_INFO_FREEIOCTLHANDLE),               \
    ("%u", function))                                                                             \
  X(uint32_t, DosQueryFSAttach,                                                                   \
    (const char* device, uint32_t ordinal, uint32_t level, void* buffer, uint32_t* length),       \
    (device, ordinal, level, buffer, length), os2l_DosQueryFSAttach, 0,                            \
    ("%s %u", device, level))                                                                     \
  X(uint32_t, DosQueryFSInfo, (uint32_t drive, uint32_t level, void* buffer, uint32_t length),    \
    (drive, level, buffer, length), os2l_DosQueryFSInfo, 0, ("%u %u", drive, level))               \
  X(uint32_t, DosQueryPathInfo, (const char* path, uint32_t level, void* info, uint32_t length),  \
    (path, level, info, length), os2l_DosQueryPathInfo, 0, ("%s %u", path, level))                 \
  X(uint32_t, DosSetPathInfo,                                                                     \
    (const char* path, uint32_t level, void* info, uint32_t length, uint32_t options),            \
    (path, level, info, length, options), os2l_DosSetPathInfo, 0,                                  \
    ("%s %u", path, level))                                                                       \
  X(uint32_t, DosEnumAttribute,                                                                   \
    (uint32_t ref_type, const void* file_ref, uint32_t entry, void* buffer, uint32_t length,      \
     uint32_t* count, uint32_t level),                                                            \
    (ref_type, file_ref, entry, buffer, length, count, level), os2l_DosEnumAttribute, 0,           \
    ("%s %u", ref_type == OS2_ENUMEA_REFTYPE_PATH ? static_cast<const char*>(file_ref) : "-",     \
     entry))                                                                                      \
  X(uint32_t, DosMapCase, (uint32_t length, const Os2CountryCode* country, char* buffer),         \
    (length, country, buffer), os2l_DosMapCase, 0, ("%u", length))

struct Os2Calls {
#define OS2_CALL_MEMBER(returns, name, parameters, ...) returns(*name) parameters;
  OS2_CALLS(OS2_CALL_MEMBER)
#undef OS2_CALL_MEMBER
};

// While one is alive on a thread, the drive calls of that thread learn each
// drive's place and the mount table once, for all of them, instead of once
// per call: a listing of every drive holds one. What they learned stands
// until it ends, even if a drive is mapped or mounted anew meanwhile.
class Os2DriveSurvey {
 public:
  Os2DriveSurvey();
  ~Os2DriveSurvey();
  Os2DriveSurvey(const Os2DriveSurvey&) = delete;
  Os2DriveSurvey& operator=(const Os2DriveSurvey&) = delete;

 private:
  bool outermost_;  // a survey opened inside another leaves the facts to it
};

const Os2Calls& os2();                            // what library code calls through
const Os2Calls* os2_install(const Os2Calls* t);   // tests only; returns the old table
const Os2Calls& os2_linux_calls();                // the Linux table, for wrapping

// The old platform's packets are packed little-endian byte layouts; these read
// and write their fields at the offsets the packets define.
inline uint16_t os2_get16(const void* p, size_t off) {
  uint16_t v;
  memcpy(&v, static_cast<const char*>(p) + off, 2);
  return v;
}
inline uint32_t os2_get32(const void* p, size_t off) {
  uint32_t v;
  memcpy(&v, static_cast<const char*>(p) + off, 4);
  return v;
}
inline void os2_put16(void* p, size_t off, uint16_t v) {
  memcpy(static_cast<char*>(p) + off, &v, 2);
}
inline void os2_put32(void* p, size_t off, uint32_t v) {
  memcpy(static_cast<char*>(p) + off, &v, 4);
}
