// The volume label of a FAT12, FAT16 or FAT32 file system that fills a disk
// image from its first sector. The image is whatever a user mapped, so every
// field read from it is checked before it steers a read, no read reaches past
// the image's end, and the work is bounded whatever the bytes say.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/os2/os2_linux.h"

namespace {

constexpr uint32_t kEntry = 32;             // bytes of a directory entry
constexpr uint32_t kMostRootEntries = 65536;  // no FAT directory holds more
constexpr uint32_t kEndOfChain = 0x0FFFFFF8;

struct Volume {
  uint64_t size;
  const Os2ImageReader* read;
  uint32_t sector_bytes, cluster_sectors;
  uint64_t fat_start, after_fats;  // bytes
  uint32_t last_cluster;           // FAT32: highest cluster number in use
};

bool read_at(const Volume& v, uint64_t offset, void* buffer, size_t length) {
  return offset <= v.size && length <= v.size - offset && (*v.read)(offset, buffer, length);
}

// What one directory entry says about the label.
enum class Entry { kOther, kLabel, kEnd };

Entry look_at(const unsigned char* e, std::string* label) {
  if (e[0] == 0x00) return Entry::kEnd;
  if (e[0] == 0xE5) return Entry::kOther;         // deleted
  unsigned char attr = e[11];
  if ((attr & 0x3F) == 0x0F) return Entry::kOther;  // a piece of a long name
  if ((attr & 0x18) != 0x08) return Entry::kOther;  // a file or directory
  label->assign(reinterpret_cast<const char*>(e), 11);
  // A name whose first byte is 0xE5 stores 0x05 there, so as not to read as deleted.
  if (e[0] == 0x05) (*label)[0] = static_cast<char>(0xE5);
  return Entry::kLabel;
}

// Looks through COUNT sectors from byte START for the label entry; *ENTRIES
// counts the entries seen so far, for the bound on a directory's size.
// False when the directory ended or could not be read further.
bool scan_sectors(const Volume& v, uint64_t start, uint32_t count, uint32_t* entries,
                  std::string* label, bool* found) {
  std::vector<unsigned char> sector(v.sector_bytes);
  for (uint32_t s = 0; s < count; ++s) {
    if (!read_at(v, start + uint64_t{s} * v.sector_bytes, sector.data(), sector.size()))
      return false;
    for (uint32_t at = 0; at < v.sector_bytes; at += kEntry) {
      if (++*entries > kMostRootEntries) return false;
      switch (look_at(&sector[at], label)) {
        case Entry::kLabel:
          *found = true;
          return false;
        case Entry::kEnd:
          return false;
        case Entry::kOther:
          break;
      }
    }
  }
  return true;
}

// FAT12 and FAT16 keep the root directory in a fixed area after the FATs.
bool root_label_fixed(const Volume& v, uint32_t root_entries, std::string* label) {
  bool found = false;
  uint32_t entries = 0;
  uint32_t sectors = (root_entries * kEntry + v.sector_bytes - 1) / v.sector_bytes;
  scan_sectors(v, v.after_fats, sectors, &entries, label, &found);
  return found;
}

// FAT32 keeps it in a chain of clusters like any directory. A chain that
// loops or leaves the volume ends the search; so does the size no directory
// exceeds, which also bounds the work on a chain that loops.
bool root_label_chained(const Volume& v, uint32_t cluster, std::string* label) {
  bool found = false;
  uint32_t entries = 0;
  uint64_t cluster_bytes = uint64_t{v.cluster_sectors} * v.sector_bytes;
  while (cluster >= 2 && cluster <= v.last_cluster) {
    uint64_t start = v.after_fats + (cluster - 2) * cluster_bytes;
    if (!scan_sectors(v, start, v.cluster_sectors, &entries, label, &found)) break;
    unsigned char next[4];
    if (!read_at(v, v.fat_start + uint64_t{cluster} * 4, next, sizeof next)) break;
    cluster = os2_get32(next, 0) & 0x0FFFFFFF;
    if (cluster >= kEndOfChain) break;
  }
  return found;
}

bool power_of_two(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

std::string os2l_fat_volume_label(uint64_t size, const Os2ImageReader& read) {
  unsigned char boot[512];
  Volume v{size, &read, 0, 0, 0, 0, 0};
  if (!read_at(v, 0, boot, sizeof boot)) return {};
  // A boot sector starts with a jump over its parameter block.
  if (boot[0] != 0xEB && boot[0] != 0xE9) return {};
  uint32_t sector_bytes = os2_get16(boot, 0x0B), cluster_sectors = boot[0x0D];
  uint32_t reserved = os2_get16(boot, 0x0E), fats = boot[0x10];
  uint32_t root_entries = os2_get16(boot, 0x11), fat_sectors16 = os2_get16(boot, 0x16);
  uint32_t total = os2_get16(boot, 0x13) != 0 ? os2_get16(boot, 0x13) : os2_get32(boot, 0x20);
  // A FAT of no sectors in the FAT12/16 field is where FAT32's block
  // differs, as the systems that mount these volumes tell them apart.
  bool fat32 = fat_sectors16 == 0;
  uint32_t fat_sectors = fat32 ? os2_get32(boot, 0x24) : fat_sectors16;
  if (sector_bytes < 512 || sector_bytes > 4096 || !power_of_two(sector_bytes) ||
      !power_of_two(cluster_sectors) || cluster_sectors > 128 || reserved == 0 || fats == 0 ||
      fat_sectors == 0 || total == 0)
    return {};
  v.sector_bytes = sector_bytes;
  v.cluster_sectors = cluster_sectors;
  v.fat_start = uint64_t{reserved} * sector_bytes;
  uint64_t fat_end = reserved + uint64_t{fats} * fat_sectors;  // in sectors
  v.after_fats = fat_end * sector_bytes;
  if (fat_end >= total) return {};

  std::string label;
  bool found;
  if (fat32) {
    uint64_t clusters = (total - fat_end) / cluster_sectors;  // no fixed root area
    // The FAT must also have an entry for every cluster it names.
    uint64_t fat_entries = uint64_t{fat_sectors} * sector_bytes / 4;
    uint64_t last = std::min<uint64_t>(clusters + 1, fat_entries - 1);
    v.last_cluster = static_cast<uint32_t>(std::min<uint64_t>(last, 0x0FFFFFF6));
    found = root_label_chained(v, os2_get32(boot, 0x2C), &label);
  } else {
    found = root_label_fixed(v, root_entries, &label);
  }
  // Without the volume's own entry, the copy in the boot sector, which is
  // there only when the extended boot signature says so.
  size_t signature = fat32 ? 0x42 : 0x26;
  if (!found) {
    if (boot[signature] != 0x29) return {};
    label.assign(reinterpret_cast<const char*>(boot + signature + 5), 11);
  }
  label.resize(strnlen(label.c_str(), label.size()));
  while (!label.empty() && label.back() == ' ') label.pop_back();
  if (label == "NO NAME") label.clear();  // what formatting writes for a volume without one
  return label;
}
