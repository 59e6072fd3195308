// The check a catalogue file passes before the C library may read it, and
// the search for every file a look-up can make it read. The C library's
// reader trusts what it maps: an offset past the end, a string without its
// NUL or a hash chain without an empty slot would crash or hang the program
// that asked for a translation.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <libintl.h>
#include <locale.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/catalog/catalog.h"

namespace {

constexpr uint32_t kMagic = 0x950412de;
// The end of a system-dependent string's list of segments.
constexpr uint32_t kSegmentsEnd = 0xffffffff;
// The reader keeps a pointer per system-dependent segment on its stack.
// Real catalogues name a handful (the <inttypes.h> macros a program uses).
constexpr uint32_t kMostSegments = 1024;

// The file's bytes, read as 32-bit words in the file's own byte order.
class Image {
 public:
  Image(const unsigned char* data, size_t size, bool swap)
      : data_(data), size_(size), swap_(swap) {}

  // Whether LENGTH bytes from OFFSET lie inside the file.
  bool holds(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // The word at OFFSET, which holds() has vouched for.
  uint32_t word(uint64_t offset) const {
    uint32_t w;
    memcpy(&w, data_ + offset, sizeof w);
    return swap_ ? __builtin_bswap32(w) : w;
  }
  unsigned char byte(uint64_t offset) const { return data_[offset]; }

 private:
  const unsigned char* data_;
  size_t size_;
  bool swap_;
};

// A table of COUNT (length, offset) pairs at AT, each naming a string
// inside the file with its NUL right after it.
bool strings_sound(const Image& m, uint32_t at, uint32_t count) {
  if (!m.holds(at, uint64_t{count} * 8)) return false;
  for (uint64_t i = 0; i < count; ++i) {
    uint32_t length = m.word(at + i * 8);
    uint32_t offset = m.word(at + i * 8 + 4);
    if (!m.holds(offset, uint64_t{length} + 1) || m.byte(uint64_t{offset} + length) != 0)
      return false;
  }
  return true;
}

// The system-dependent strings of a minor revision 1 file: the segment
// names, and for each string of both tables, its list of (static size,
// segment) pairs up to the end marker and the static text, which ends in
// a NUL. Stores their number in *N_STRINGS.
bool sysdep_sound(const Image& m, uint32_t* n_strings) {
  uint32_t n_segments = m.word(28), segments_at = m.word(32);
  uint32_t count = m.word(36), orig_at = m.word(40), trans_at = m.word(44);
  *n_strings = count;
  if (n_segments > kMostSegments || !m.holds(segments_at, uint64_t{n_segments} * 8))
    return false;
  for (uint64_t i = 0; i < n_segments; ++i) {
    uint32_t length = m.word(segments_at + i * 8);
    uint32_t offset = m.word(segments_at + i * 8 + 4);
    if (length == 0 || !m.holds(offset, length) || m.byte(uint64_t{offset} + length - 1) != 0)
      return false;
  }
  if (!m.holds(orig_at, uint64_t{count} * 4) || !m.holds(trans_at, uint64_t{count} * 4))
    return false;
  for (uint32_t table : {orig_at, trans_at}) {
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t at = m.word(table + i * 4);
      if (!m.holds(at, 4)) return false;
      uint32_t text_at = m.word(at);
      uint64_t text_size = 0;
      uint32_t last = 0;
      for (at += 4;; at += 8) {
        if (!m.holds(at, 8)) return false;
        last = m.word(at);
        text_size += last;
        uint32_t segment = m.word(at + 4);
        if (segment == kSegmentsEnd) break;
        if (segment >= n_segments) return false;
      }
      if (last == 0 || !m.holds(text_at, text_size) || m.byte(text_at + text_size - 1) != 0)
        return false;
    }
  }
  return true;
}

// The hash table of SIZE slots at AT: every entry names one of the COUNT
// strings or is empty, and a probe ends at an empty slot wherever it
// starts and whatever its step, after the loader has put EXTRA strings of
// its own into the table. A step shares a divisor with SIZE and then
// visits only the slots of one residue class; every class of every
// largest proper divisor of SIZE must therefore keep an empty slot.
bool hash_sound(const Image& m, uint32_t at, uint32_t size, uint32_t count, uint32_t extra) {
  if (!m.holds(at, uint64_t{size} * 4)) return false;
  for (uint64_t i = 0; i < size; ++i)
    if (m.word(at + i * 4) > count) return false;
  uint64_t need = uint64_t{extra} + 1;
  uint32_t rest = size;
  for (uint32_t p = 2; rest > 1; ++p) {
    if (uint64_t{p} * p > rest) p = rest;  // what is left is prime
    if (rest % p != 0) continue;
    while (rest % p == 0) rest /= p;
    uint32_t classes = size / p;
    std::unique_ptr<uint32_t[]> empty(new (std::nothrow) uint32_t[classes]());
    if (!empty) return false;
    for (uint64_t i = 0; i < size; ++i)
      if (m.word(at + i * 4) == 0) ++empty[i % classes];
    for (uint32_t c = 0; c < classes; ++c)
      if (empty[c] < need) return false;
  }
  return true;
}

}  // namespace

bool plat_catalog_image_sound(const unsigned char* data, size_t size) {
  if (size < 28) return false;
  uint32_t magic;
  memcpy(&magic, data, sizeof magic);
  if (magic != kMagic && __builtin_bswap32(magic) != kMagic) return false;
  Image m(data, size, magic != kMagic);
  uint32_t revision = m.word(4);
  if (revision >> 16 > 1) return false;  // major revisions 0 and 1 read alike
  uint32_t count = m.word(8), orig_at = m.word(12), trans_at = m.word(16);
  uint32_t hash_size = m.word(20), hash_at = m.word(24);
  if (!strings_sound(m, orig_at, count) || !strings_sound(m, trans_at, count)) return false;
  uint32_t extra = 0;
  if ((revision & 0xffff) != 0) {
    // The system-dependent strings are hashed into the table when loaded.
    if (size < 48 || hash_size <= 2 || !sysdep_sound(m, &extra)) return false;
  }
  // A table of one or two slots is never read.
  return hash_size <= 2 || hash_sound(m, hash_at, hash_size, count, extra);
}

namespace {

// The C library's spelling of a category in catalogue paths.
const char* category_name(int category) {
  switch (category) {
    case LC_CTYPE: return "LC_CTYPE";
    case LC_NUMERIC: return "LC_NUMERIC";
    case LC_TIME: return "LC_TIME";
    case LC_COLLATE: return "LC_COLLATE";
    case LC_MONETARY: return "LC_MONETARY";
    case LC_MESSAGES: return "LC_MESSAGES";
    case LC_ALL: return "LC_ALL";
    default: return nullptr;
  }
}

// A code set spelt as the catalogue search spells it: letters in lower
// case, digits, nothing else, and "iso" before one made only of digits.
std::string normalized_codeset(const std::string& codeset) {
  std::string out;
  bool letters = false;
  for (char c : codeset) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') letters = true;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return letters || out.empty() ? out : "iso" + out;
}

// NAME and every locale name the search falls back on from it: language,
// then territory, code set (as given or normalized) and modifier, each
// there or left out.
void add_names(const std::string& name, std::vector<std::string>* names) {
  names->push_back(name);
  size_t p = name.find_first_of("_.@");
  if (p == 0 || p == std::string::npos) return;
  std::string language = name.substr(0, p);
  std::vector<std::string> territories = {""}, codesets = {""}, modifiers = {""};
  if (name[p] == '_') {
    size_t end = name.find_first_of(".@", p + 1);
    territories.push_back(name.substr(p, end - p));
    p = end;
  }
  if (p != std::string::npos && name[p] == '.') {
    size_t end = name.find('@', p + 1);
    std::string codeset = name.substr(p + 1, end - p - 1);
    codesets.push_back("." + codeset);
    std::string normal = normalized_codeset(codeset);
    if (normal != codeset) codesets.push_back("." + normal);
    p = end;
  }
  if (p != std::string::npos && name[p] == '@') modifiers.push_back(name.substr(p));
  for (const auto& t : territories)
    for (const auto& c : codesets)
      for (const auto& m : modifiers) names->push_back(language + t + c + m);
}

// The system's locale aliases (alias, locale name), read once, as the C
// library reads them.
const std::vector<std::pair<std::string, std::string>>& locale_aliases() {
  static const auto* aliases = [] {
    auto* list = new std::vector<std::pair<std::string, std::string>>;
    FILE* f = fopen("/usr/share/locale/locale.alias", "re");
    if (f == nullptr) return list;
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, f) >= 0) {
      const char* space = " \t\r\n";
      char* alias = line + strspn(line, space);
      if (*alias == '#' || *alias == '\0') continue;
      char* value = alias + strcspn(alias, space);
      if (*value == '\0') continue;
      *value++ = '\0';
      value += strspn(value, space);
      value[strcspn(value, space)] = '\0';
      if (*value != '\0') list->emplace_back(alias, value);
    }
    free(line);
    fclose(f);
    return list;
  }();
  return *aliases;
}

// What the locale aliases make of NAME (compared without regard to case),
// added with their fall-backs.
void add_aliases(const std::string& name, std::vector<std::string>* names) {
  for (const auto& [alias, value] : locale_aliases())
    if (strcasecmp(alias.c_str(), name.c_str()) == 0) add_names(value, names);
}

// Whether the file at PATH, if there is one, is a sound catalogue. A file
// that is no regular file (a FIFO would block the reader) is not.
bool file_sound(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == ENAMETOOLONG ||
           errno == ELOOP;
  struct stat st;
  bool sound = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // Read rather than mapped: catalogues are small, and a mapping costs
    // more to make and undo than the copy.
    size_t size = static_cast<size_t>(st.st_size);
    auto* data = static_cast<unsigned char*>(malloc(size));
    size_t got = 0;
    while (data != nullptr && got < size) {
      ssize_t n = read(fd, data + got, size - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    sound = got == size && plat_catalog_image_sound(data, size);
    free(data);
  }
  close(fd);
  return sound;
}

}  // namespace

bool plat_catalog_files_sound(const char* domain, int category) {
  if (domain == nullptr) domain = textdomain(nullptr);
  const char* directory = domain != nullptr ? bindtextdomain(domain, nullptr) : nullptr;
  const char* category_text = category_name(category);
  if (directory == nullptr || category_text == nullptr) return false;
  // The locale of the calling thread decides, as it does for the look-up.
  const char* locale = nl_langinfo(_NL_LOCALE_NAME(category == LC_ALL ? LC_MESSAGES : category));
  if (locale == nullptr || strcmp(locale, "C") == 0) return true;  // nothing is read
  const char* languages = getenv("LANGUAGE");
  if (languages == nullptr || *languages == '\0') languages = locale;

  std::vector<std::string> names;
  for (const char* p = languages; *p != '\0';) {
    size_t n = strcspn(p, ":");
    std::string entry(p, n);
    p += n;
    if (*p == ':') ++p;
    if (entry.empty() || entry == "C" || entry == "POSIX") continue;
    add_names(entry, &names);
    add_aliases(entry, &names);
  }
  std::string tail = std::string("/") + category_text + "/" + domain + ".mo";
  for (const auto& name : names)
    if (!file_sound(directory + ("/" + name) + tail)) return false;
  return true;
}
