// Path information of the old platform over Linux: the FILESTATUS3 record
// from the file's status and times, its attribute word from the mode and the
// xattr user.DOSATTRIB, and extended attributes as user xattrs (attribute
// NAME is user.NAME, so no name reaches another namespace).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_linux.h"

namespace {

// Hidden, system and archived live in this xattr as the text "0xNN";
// read-only and directory always come from the file itself.
constexpr char kDosAttrib[] = "user.DOSATTRIB";
constexpr uint32_t kKeptBits = OS2_FILE_HIDDEN | OS2_FILE_SYSTEM | OS2_FILE_ARCHIVED;
constexpr char kUserPrefix[] = "user.";
constexpr size_t kUserPrefixLen = sizeof kUserPrefix - 1;

// The bits kept for PATH into *BITS: none where the xattr is missing, cannot
// be read by this user, is too long or the file system keeps no xattrs;
// false with errno where reading it failed otherwise, so that no guess
// passes for the file's bits.
bool kept_bits(const char* path, uint32_t* bits) {
  char text[64];
  *bits = 0;
  ssize_t n = host().getxattr(path, kDosAttrib, text, sizeof text - 1);
  if (n < 0)
    return errno == ENODATA || errno == ENOTSUP || errno == EACCES || errno == EPERM ||
           errno == ERANGE;
  text[n] = '\0';
  *bits = static_cast<uint32_t>(strtoul(text, nullptr, 16)) & kKeptBits;
  return true;
}

// FDATE and FTIME of T in local time; dates before 1980 cannot be written
// and read as "no date" (0, 0).
void encode_time(time_t t, uint16_t* date, uint16_t* clock) {
  struct tm tm;
  *date = *clock = 0;
  if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) return;
  int year = std::min(tm.tm_year - 80, 127);
  *date = static_cast<uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *clock = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

time_t decode_time(uint16_t date, uint16_t clock) {
  struct tm tm = {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = clock >> 11;
  tm.tm_min = (clock >> 5) & 63;
  tm.tm_sec = (clock & 31) * 2;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

uint32_t query_standard(const char* path, unsigned char* info, uint32_t length) {
  if (length < OS2_FS3_LENGTH) return OS2_ERROR_BUFFER_OVERFLOW;
  struct statx sx;
  if (host().statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return os2_from_errno(errno);
  time_t created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
  const time_t times[3] = {created, static_cast<time_t>(sx.stx_atime.tv_sec),
                           static_cast<time_t>(sx.stx_mtime.tv_sec)};
  for (int i = 0; i < 3; ++i) {
    uint16_t date, clock;
    encode_time(times[i], &date, &clock);
    os2_put16(info, OS2_FS3_DATE + 4 * i, date);
    os2_put16(info, OS2_FS3_DATE + 4 * i + 2, clock);
  }
  auto clamp = [](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); };
  os2_put32(info, OS2_FS3_SIZE, clamp(sx.stx_size));
  os2_put32(info, OS2_FS3_ALLOCATED, clamp(sx.stx_blocks * 512));
  uint32_t attr;
  if (!kept_bits(path, &attr)) return os2_from_errno(errno);
  if (S_ISDIR(sx.stx_mode)) attr |= OS2_FILE_DIRECTORY;
  if (!(sx.stx_mode & S_IWUSR)) attr |= OS2_FILE_READONLY;
  os2_put32(info, OS2_FS3_ATTRIBUTES, attr);
  return OS2_NO_ERROR;
}

// A date and time written back unchanged, or left 0, keep the file's time.
bool time_changed(uint16_t date, uint16_t clock, time_t now_set, struct timespec* out) {
  uint16_t cur_date, cur_clock;
  encode_time(now_set, &cur_date, &cur_clock);
  if ((date == 0 && clock == 0) || (date == cur_date && clock == cur_clock)) return false;
  out->tv_sec = decode_time(date, clock);
  out->tv_nsec = 0;
  return true;
}

uint32_t set_standard(const char* path, const unsigned char* info, uint32_t length) {
  if (length < OS2_FS3_LENGTH) return OS2_ERROR_INVALID_PARAMETER;
  struct stat st;
  if (host().stat(path, &st) != 0) return os2_from_errno(errno);
  uint32_t stored;  // read first: a failure here changes nothing
  if (!kept_bits(path, &stored)) return os2_from_errno(errno);
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  constexpr size_t kAccessed = OS2_FS3_DATE + 4, kWritten = OS2_FS3_DATE + 8;
  bool access =
      time_changed(os2_get16(info, kAccessed), os2_get16(info, kAccessed + 2), st.st_atime,
                   &times[0]);
  bool write = time_changed(os2_get16(info, kWritten), os2_get16(info, kWritten + 2),
                            st.st_mtime, &times[1]);
  if ((access || write) && host().utimensat(AT_FDCWD, path, times, 0) != 0)
    return os2_from_errno(errno);

  uint32_t attr = os2_get32(info, OS2_FS3_ATTRIBUTES);
  bool read_only = attr & OS2_FILE_READONLY;
  uint32_t kept = attr & kKeptBits;
  bool kept_changes = kept != stored;
  mode_t mode = st.st_mode & 07777;
  // The xattr needs write permission: lift read-only first (also on a file
  // that stays read-only), set it last.
  bool lifted = !(mode & S_IWUSR) && (!read_only || kept_changes);
  if (lifted && host().chmod(path, mode | S_IWUSR) != 0) return os2_from_errno(errno);
  if (kept_changes) {
    char text[8];
    snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(kept));
    if (host().setxattr(path, kDosAttrib, text, strlen(text), 0) != 0) {
      // A failed call leaves the file read-only as it was, also when the
      // word would have cleared read-only.
      int err = errno;
      if (lifted) host().chmod(path, mode);
      return os2_from_errno(err);
    }
  }
  if (read_only && ((mode & 0222) || lifted) && host().chmod(path, mode & ~0222) != 0)
    return os2_from_errno(errno);
  return OS2_NO_ERROR;
}

size_t round4(size_t n) { return (n + 3) & ~size_t{3}; }

std::string xattr_name(const char* name) { return kUserPrefix + std::string(name); }

// Attribute NAME's value: true with VALUE filled, or false with ERR (ENODATA
// for an attribute the file does not have).
bool read_value(const char* path, const std::string& name, std::vector<char>* value, int* err) {
  for (;;) {
    ssize_t size = host().getxattr(path, name.c_str(), nullptr, 0);
    if (size < 0) break;
    value->resize(static_cast<size_t>(size));
    ssize_t got = host().getxattr(path, name.c_str(), value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) break;  // grew between the two calls: ask again
  }
  *err = errno;
  return false;
}

uint32_t query_eas_from_list(const char* path, void* info, uint32_t length) {
  if (info == nullptr || length < sizeof(Os2Eaop2)) return OS2_ERROR_INVALID_PARAMETER;
  auto* op = static_cast<Os2Eaop2*>(info);
  auto* gea = static_cast<const unsigned char*>(op->gea2_list);
  auto* fea = static_cast<unsigned char*>(op->fea2_list);
  if (gea == nullptr || fea == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  struct stat st;
  if (host().stat(path, &st) != 0) return os2_from_errno(errno);
  uint32_t gea_len = os2_get32(gea, OS2_EA_LIST_LENGTH);
  uint32_t capacity = os2_get32(fea, OS2_EA_LIST_LENGTH);
  size_t in = OS2_EA_LIST_FIRST, out = OS2_EA_LIST_FIRST, last = 0;
  bool any = false;
  while (in + OS2_GEA2_NAME < gea_len) {
    uint32_t next = os2_get32(gea, in + OS2_GEA2_NEXT);
    uint8_t name_len = gea[in + OS2_GEA2_NAME_LENGTH];
    if (in + OS2_GEA2_NAME + name_len + 1 > gea_len) return OS2_ERROR_EA_LIST_INCONSISTENT;
    std::string name(reinterpret_cast<const char*>(gea + in + OS2_GEA2_NAME), name_len);
    std::vector<char> value;
    int err = 0;
    if (name != "DOSATTRIB" && !read_value(path, xattr_name(name.c_str()), &value, &err) &&
        err != ENODATA && err != ENOTSUP)
      return os2_from_errno(err);
    if (value.size() > 65535) return OS2_ERROR_EAS_DIDNT_FIT;
    size_t entry = OS2_FEA2_NAME + name_len + 1 + value.size();
    if (out + entry > capacity) return OS2_ERROR_BUFFER_OVERFLOW;
    if (any) os2_put32(fea, last + OS2_FEA2_NEXT, static_cast<uint32_t>(out - last));
    os2_put32(fea, out + OS2_FEA2_NEXT, 0);
    fea[out + OS2_FEA2_FLAGS] = 0;
    fea[out + OS2_FEA2_NAME_LENGTH] = name_len;
    os2_put16(fea, out + OS2_FEA2_VALUE_LENGTH, static_cast<uint16_t>(value.size()));
    memcpy(fea + out + OS2_FEA2_NAME, name.c_str(), name_len + 1);
    if (!value.empty())
      memcpy(fea + out + OS2_FEA2_NAME + 1 + name_len, value.data(), value.size());
    last = out;
    any = true;
    // The padding to the next boundary is zero, never what the area held.
    size_t padded = std::min<size_t>(round4(out + entry), capacity);
    memset(fea + out + entry, 0, padded - (out + entry));
    out = padded;
    if (next == 0) break;
    in += next;
  }
  os2_put32(fea, OS2_EA_LIST_LENGTH, static_cast<uint32_t>(any ? out : OS2_EA_LIST_FIRST));
  return OS2_NO_ERROR;
}

uint32_t set_eas(const char* path, void* info, uint32_t length) {
  if (info == nullptr || length < sizeof(Os2Eaop2)) return OS2_ERROR_INVALID_PARAMETER;
  auto* fea = static_cast<const unsigned char*>(static_cast<Os2Eaop2*>(info)->fea2_list);
  if (fea == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  struct stat st;
  if (host().stat(path, &st) != 0) return os2_from_errno(errno);
  // The whole list is checked before anything is written.
  struct Entry {
    std::string name;
    const unsigned char* value;
    size_t size;
  };
  std::vector<Entry> entries;
  uint32_t total = os2_get32(fea, OS2_EA_LIST_LENGTH);
  for (size_t at = OS2_EA_LIST_FIRST; at < total;) {
    if (at + OS2_FEA2_NAME > total) return OS2_ERROR_EA_LIST_INCONSISTENT;
    uint32_t next = os2_get32(fea, at + OS2_FEA2_NEXT);
    uint8_t name_len = fea[at + OS2_FEA2_NAME_LENGTH];
    uint16_t value_len = os2_get16(fea, at + OS2_FEA2_VALUE_LENGTH);
    size_t end = at + OS2_FEA2_NAME + name_len + 1 + value_len;
    const char* name = reinterpret_cast<const char*>(fea + at + OS2_FEA2_NAME);
    if (end > total || name[name_len] != '\0' || strlen(name) != name_len)
      return OS2_ERROR_EA_LIST_INCONSISTENT;
    if (name_len == 0 || strcmp(name, "DOSATTRIB") == 0) return OS2_ERROR_INVALID_EA_NAME;
    entries.push_back({xattr_name(name), fea + at + OS2_FEA2_NAME + 1 + name_len, value_len});
    if (next == 0) break;
    if (next < end - at) return OS2_ERROR_EA_LIST_INCONSISTENT;
    at += next;
  }
  for (const Entry& e : entries) {
    // An empty value removes the attribute.
    int rc = e.size == 0 ? host().removexattr(path, e.name.c_str())
                         : host().setxattr(path, e.name.c_str(), e.value, e.size, 0);
    if (rc != 0 && !(e.size == 0 && errno == ENODATA)) return os2_from_errno(errno);
  }
  return OS2_NO_ERROR;
}

}  // namespace

uint32_t os2l_DosQueryPathInfo(const char* path, uint32_t level, void* info, uint32_t length) {
  if (path == nullptr || info == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  switch (level) {
    case OS2_FIL_STANDARD:
      return query_standard(path, static_cast<unsigned char*>(info), length);
    case OS2_FIL_QUERYEASFROMLIST:
      return query_eas_from_list(path, info, length);
  }
  return OS2_ERROR_INVALID_LEVEL;
}

uint32_t os2l_DosSetPathInfo(const char* path, uint32_t level, void* info, uint32_t length,
                             uint32_t) {
  if (path == nullptr || info == nullptr) return OS2_ERROR_INVALID_PARAMETER;
  switch (level) {
    case OS2_FIL_STANDARD:
      return set_standard(path, static_cast<const unsigned char*>(info), length);
    case OS2_FIL_SET_EAS:
      return set_eas(path, info, length);
  }
  return OS2_ERROR_INVALID_LEVEL;
}

uint32_t os2l_DosEnumAttribute(uint32_t ref_type, const void* file_ref, uint32_t entry,
                               void* buffer, uint32_t length, uint32_t* count, uint32_t level) {
  // Only paths and names with sizes are served.
  if (ref_type != OS2_ENUMEA_REFTYPE_PATH || file_ref == nullptr || buffer == nullptr ||
      count == nullptr || entry == 0)
    return OS2_ERROR_INVALID_PARAMETER;
  if (level != OS2_ENUMEA_LEVEL_NO_VALUE) return OS2_ERROR_INVALID_LEVEL;
  auto* path = static_cast<const char*>(file_ref);
  std::vector<char> list;
  for (;;) {
    ssize_t size = host().listxattr(path, nullptr, 0);
    if (size < 0 && errno == ENOTSUP) size = 0;
    if (size < 0) return os2_from_errno(errno);
    list.resize(static_cast<size_t>(size));
    ssize_t got = size == 0 ? 0 : host().listxattr(path, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<size_t>(got));
      break;
    }
    if (errno != ERANGE) return os2_from_errno(errno);
  }
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    std::string name(list.data() + at);
    at += name.size() + 1;
    if (name.compare(0, kUserPrefixLen, kUserPrefix) != 0 || name == kDosAttrib) continue;
    name.erase(0, kUserPrefixLen);
    if (!name.empty() && name.size() <= 255) names.push_back(name);
  }
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t wanted = *count, delivered = 0;
  size_t at = 0, last = 0;
  for (size_t i = entry - 1; i < names.size() && delivered < wanted; ++i) {
    const std::string& name = names[i];
    size_t size = OS2_FEA2_NAME + name.size() + 1;
    if (at + size > length) break;
    // A size that cannot be read is a failure, not an empty value.
    ssize_t value = host().getxattr(path, xattr_name(name.c_str()).c_str(), nullptr, 0);
    if (value < 0) return os2_from_errno(errno);
    if (delivered > 0) os2_put32(out, last + OS2_FEA2_NEXT, static_cast<uint32_t>(at - last));
    os2_put32(out, at + OS2_FEA2_NEXT, 0);
    out[at + OS2_FEA2_FLAGS] = 0;
    out[at + OS2_FEA2_NAME_LENGTH] = static_cast<unsigned char>(name.size());
    os2_put16(out, at + OS2_FEA2_VALUE_LENGTH,
              static_cast<uint16_t>(std::clamp<ssize_t>(value, 0, 65535)));
    memcpy(out + at + OS2_FEA2_NAME, name.c_str(), name.size() + 1);
    last = at;
    at = round4(at + size);
    ++delivered;
  }
  if (delivered == 0 && entry - 1 < names.size() && wanted > 0) return OS2_ERROR_BUFFER_OVERFLOW;
  *count = delivered;
  return OS2_NO_ERROR;
}
