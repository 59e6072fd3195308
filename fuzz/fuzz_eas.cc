// SetEAs on an arbitrary attribute list, written to a new empty file, then
// GetEAs on the same file. The input is the list block itself (its cbList
// cut to the input's size, so the block never claims bytes it lacks), in a
// block of exactly that size. Checked: a list with an entry that runs past
// cbList, or a name without its zero byte, writes nothing; every attribute
// the file has afterwards is one the list named, with that entry's value;
// and the block GetEAs returns is a well-formed list of exactly the file's
// attributes. The file lives in a fresh directory under TMPDIR (or /tmp).
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "tessel.h"

namespace {

std::string directory;
std::string file;

uint32_t get32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
uint16_t get16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

struct Entry {
  std::string name;
  std::string value;
};

// Walks the entries of the LENGTH bytes at LIST as the chain of next-entry
// offsets leads, up to the entry that ends it or to the end of the list.
// False when an entry runs past the end or its name lacks its zero byte.
bool walk(const uint8_t* list, uint32_t length, std::vector<Entry>* entries) {
  for (size_t at = 4; at < length;) {
    if (at + 8 > length) return false;
    const size_t name_len = list[at + 5], value_len = get16(list + at + 6);
    const size_t entry_end = at + 8 + name_len + 1 + value_len;
    if (entry_end > length || list[at + 8 + name_len] != 0) return false;
    entries->push_back({std::string(reinterpret_cast<const char*>(list + at + 8), name_len),
                        std::string(reinterpret_cast<const char*>(list + at + 9 + name_len),
                                    value_len)});
    const uint32_t next = get32(list + at);
    if (next == 0) break;
    at += next;
  }
  return true;
}

// The user attributes of the file, read directly, with their values.
std::map<std::string, std::string> attributes_of(const char* path) {
  std::map<std::string, std::string> found;
  char names[65536];
  ssize_t n = listxattr(path, names, sizeof names);
  if (n < 0) abort();
  for (ssize_t at = 0; at < n; at += strlen(names + at) + 1) {
    const char* name = names + at;
    if (strncmp(name, "user.", 5) != 0) continue;
    std::vector<char> value(65536);
    ssize_t got = getxattr(path, name, value.data(), value.size());
    if (got < 0) abort();
    found[name + 5] = std::string(value.data(), got);
  }
  return found;
}

void remove_directory() {
  unlink(file.c_str());
  rmdir(directory.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/fuzz_eas.XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    perror("fuzz_eas: mkdtemp");
    abort();
  }
  directory = buffer.data();
  file = directory + "/f";
  atexit(remove_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::vector<uint8_t> copy(data, data + size);  // exactly the input's size
  const uint32_t length = std::min<uint32_t>(get32(data), static_cast<uint32_t>(size));
  memcpy(copy.data(), &length, 4);

  std::vector<Entry> entries;
  const bool consistent = walk(copy.data(), length, &entries);

  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  close(fd);
  SetEAs(file.c_str(), copy.data());
  const std::map<std::string, std::string> found = attributes_of(file.c_str());

  if (!consistent && !found.empty()) abort();  // a broken list writes nothing
  for (const auto& [name, value] : found) {
    bool listed = false;
    for (const Entry& e : entries) listed |= e.name == name && e.value == value;
    if (!listed) abort();
  }

  void* block = reinterpret_cast<void*>(1);
  uint32_t block_length = 12345;
  GetEAs(file.c_str(), &block, &block_length);
  if (found.empty()) {
    if (block_length != 0 || block != reinterpret_cast<void*>(1)) abort();
  } else {
    const auto* list = static_cast<const uint8_t*>(block);
    std::vector<Entry> read;
    if (block_length < 4 || get32(list) != block_length || !walk(list, block_length, &read))
      abort();
    std::map<std::string, std::string> got;
    for (const Entry& e : read) got[e.name] = e.value;
    if (got != found || read.size() != found.size()) abort();
    free(block);
  }
  unlink(file.c_str());
  return 0;
}
