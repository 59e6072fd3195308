// Extended attributes carried whole from one path to another: GetEAs reads
// every attribute of a path into one FEA2LIST block, SetEAs writes such a
// block, CopyEAs does both. Blocks pass through uninterpreted, and every
// failure is silent.
#include <errno.h>
#include <string.h>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_calls.h"
#include "tessel.h"

namespace {

constexpr size_t kPathArea = 260;  // the longest path, 259 characters, and a zero
constexpr size_t kListArea = 65536;
constexpr uint32_t kListCapacity = 0xFFFF;  // what the system is told

// Copy PATH into AREA without one trailing '/'; false for a path too long for
// the area, which the routines refuse rather than overrun it.
bool copy_path(const char* path, char (&area)[kPathArea]) {
  if (path == nullptr) return false;
  size_t len = strnlen(path, kPathArea);
  if (len >= kPathArea) return false;
  memcpy(area, path, len + 1);
  if (len > 0 && area[len - 1] == '/') area[len - 1] = '\0';
  return true;
}

// Turn COUNT delivered DENA2 entries into a GEA2LIST naming the same
// attributes; its cbList ends with the last rounded entry.
void build_name_list(const unsigned char* names, uint32_t count, unsigned char* list) {
  size_t in = 0, out = OS2_EA_LIST_FIRST;
  for (uint32_t i = 0; i < count; ++i) {
    if (in + OS2_FEA2_NAME + 1 > kListCapacity) break;
    uint8_t name_len = names[in + OS2_FEA2_NAME_LENGTH];
    if (in + OS2_FEA2_NAME + name_len + 1 > kListCapacity) break;
    size_t rounded = 4 + 4 * ((name_len + 5) / 4);  // GEA2: 5 bytes, the name, its NUL
    if (out + rounded > kListArea) break;
    bool last = i + 1 == count;
    os2_put32(list, out + OS2_GEA2_NEXT, last ? 0 : static_cast<uint32_t>(rounded));
    list[out + OS2_GEA2_NAME_LENGTH] = name_len;
    memcpy(list + out + OS2_GEA2_NAME, names + in + OS2_FEA2_NAME, name_len);
    list[out + OS2_GEA2_NAME + name_len] = '\0';
    out += rounded;
    uint32_t next = os2_get32(names, in + OS2_FEA2_NEXT);
    if (last || next == 0) {
      // A list that ends before COUNT entries ends the request list too.
      if (!last) os2_put32(list, out - rounded + OS2_GEA2_NEXT, 0);
      break;
    }
    in += next;
  }
  os2_put32(list, OS2_EA_LIST_LENGTH, static_cast<uint32_t>(out));
}

}  // namespace

extern "C" TESSEL_API void GetEAs(const char* path, void** block, uint32_t* length) {
  *length = 0;
  if (!host().runs_under_os2()) return;
  char area[kPathArea];
  if (!copy_path(path, area)) return;
  alignas(4) unsigned char attributes[kListArea];
  alignas(4) unsigned char names[kListArea];
  uint32_t count = 0xFFFFFFFF;  // as many as fit
  if (os2().DosEnumAttribute(OS2_ENUMEA_REFTYPE_PATH, area, 1, attributes, kListCapacity, &count,
                             OS2_ENUMEA_LEVEL_NO_VALUE) != 0 ||
      count == 0)
    return;
  build_name_list(attributes, count, names);
  // The enumeration area, its names taken out, receives the attributes.
  os2_put32(attributes, OS2_EA_LIST_LENGTH, kListCapacity);
  Os2Eaop2 request = {names, attributes, 0};
  if (os2().DosQueryPathInfo(area, OS2_FIL_QUERYEASFROMLIST, &request, sizeof request) != 0)
    return;
  uint32_t used = os2_get32(attributes, OS2_EA_LIST_LENGTH);
  if (used > kListCapacity) return;  // more than the system was offered
  // Silent also in errno: a failed allocation leaves the caller's value.
  int saved = errno;
  void* copy = host().malloc(used);
  errno = saved;
  if (copy == nullptr) return;
  memcpy(copy, attributes, used);
  *block = copy;
  *length = used;
}

extern "C" TESSEL_API void SetEAs(const char* path, const void* block) {
  if (!host().runs_under_os2() || block == nullptr) return;
  char area[kPathArea];
  if (!copy_path(path, area)) return;
  Os2Eaop2 request = {nullptr, const_cast<void*>(block), 0};
  os2().DosSetPathInfo(area, OS2_FIL_SET_EAS, &request, sizeof request, 0);
}

extern "C" TESSEL_API void CopyEAs(const char* from, const char* to) {
  void* block = nullptr;
  uint32_t length = 0;
  GetEAs(from, &block, &length);
  if (length == 0) return;
  SetEAs(to, block);
  host().free(block);
}
