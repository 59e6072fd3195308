// The Linux table's drives, called directly with the old platform's packets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/os2/os2_calls.h"
#include "platform/os2/os2_linux.h"
#include "tests/support/env_var.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace {

using tessel_test::EnvVar;
using tessel_test::ScratchDir;

const Os2Calls& linux_calls() { return os2_linux_calls(); }

TEST(Os2Drives, OpensMappedDrivesOnly) {
  ScratchDir dir;
  std::string image = dir.write("a.img", std::string(737280, '\0'));
  EnvVar a("TESSEL_DRIVE_A", image);
  EnvVar b("TESSEL_DRIVE_B", dir.path("none.img"));
  EnvVar c("TESSEL_DRIVE_C", dir.path());
  EnvVar q("TESSEL_DRIVE_Q", nullptr);
  // Places that hold no disk: a character device and a FIFO.
  EnvVar d("TESSEL_DRIVE_D", "/dev/null");
  ASSERT_EQ(mkfifo(dir.path("fifo").c_str(), 0600), 0);
  EnvVar e("TESSEL_DRIVE_E", dir.path("fifo"));
  struct Case {
    const char* name;
    uint32_t mode, rc;
  } cases[] = {
      {"Q:", 0xA010, 15},  // not mapped
      {"B:", 0xA010, 21},  // no media
      {"D:", 0xA010, 21},  {"E:", 0xA010, 21},
      {"A", 0xA010, 15},   {"A:", 0x0010, 87},  // not a whole-drive open
  };
  for (const auto& k : cases) {
    uint32_t h = 0, action = 0;
    EXPECT_EQ(linux_calls().DosOpen(k.name, &h, &action, 0, 0, 1, k.mode, nullptr), k.rc)
        << k.name;
  }
  uint32_t first = 0, second = 0, action = 0;
  ASSERT_EQ(linux_calls().DosOpen("a:", &first, &action, 0, 0, 1, 0xA010, nullptr), 0u);
  EXPECT_LT(first, 4096u);
  EXPECT_EQ(linux_calls().DosOpen("A:", &second, &action, 0, 0, 1, 0xA040, nullptr), 32u);
  unsigned char data[64];
  uint32_t pl = 0, dl = 0;
  EXPECT_EQ(linux_calls().DosDevIOCtl(first, 9, 0x63, nullptr, 0, &pl, data, 16, &dl), 117u);
  ASSERT_EQ(linux_calls().DosDevIOCtl(first, 8, 0x20, nullptr, 0, &pl, data, 64, &dl), 0u);
  EXPECT_EQ(data[0], 0);  // a diskette is removable
  ASSERT_EQ(linux_calls().DosClose(first), 0u);
  EXPECT_EQ(linux_calls().DosClose(first), 6u);

  unsigned char buffer[64];
  uint32_t length = sizeof buffer;
  EXPECT_EQ(linux_calls().DosQueryFSAttach("A:", 0, 1, buffer, &length), 26u);  // no file system
  length = 12;
  EXPECT_EQ(linux_calls().DosQueryFSAttach("C:", 0, 1, buffer, &length), 111u);
  length = sizeof buffer;
  ASSERT_EQ(linux_calls().DosQueryFSAttach("C:", 0, 1, buffer, &length), 0u);
  EXPECT_EQ(os2_get16(buffer, 2), 2u);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer + 8), "C:");
  EXPECT_EQ(length, 8u + 3u + os2_get16(buffer, 4) + 1u);
  EXPECT_EQ(linux_calls().DosQueryFSInfo(17, 1, buffer, 18), 15u);
  EXPECT_EQ(linux_calls().DosQueryFSInfo(2, 1, buffer, 18), 21u);
}

// A track transfer whose layout or data area does not hold what it names is
// refused before any sector moves.
TEST(Os2Drives, TrackLayoutsThatDoNotFitAreRefused) {
  ScratchDir dir;
  std::string marked(1474560, '\0');
  marked[0] = 'S';  // sector 1 of the image
  EnvVar a("TESSEL_DRIVE_A", dir.write("a.img", marked));
  uint32_t handle = 0, action = 0;
  ASSERT_EQ(linux_calls().DosOpen("A:", &handle, &action, 0, 0, 1, 0xA012, nullptr), 0u);
  // Two sectors, 1 and 2 of head 0, cylinder 0, from the table's first entry.
  auto layout = [] {
    std::vector<unsigned char> l(265, 0);
    os2_put16(l.data(), 7, 2);
    for (uint16_t i = 0; i < 2; ++i) {
      os2_put16(l.data(), 9 + 4 * i, static_cast<uint16_t>(i + 1));
      os2_put16(l.data(), 11 + 4 * i, 512);
    }
    return l;
  };
  struct Case {
    const char* what;
    void (*change)(std::vector<unsigned char>& layout, uint32_t& parm_max, uint32_t& data_max,
                   bool& null_data);
    uint32_t rc;
  } cases[] = {
      {"as it is", [](std::vector<unsigned char>&, uint32_t&, uint32_t&, bool&) {}, 0},
      {"the table beyond the layout's size",
       [](std::vector<unsigned char>&, uint32_t& parm_max, uint32_t&, bool&) { parm_max = 16; },
       87},
      {"the table's first entry beyond its end",
       [](std::vector<unsigned char>& l, uint32_t&, uint32_t&, bool&) { os2_put16(l.data(), 5, 63); },
       87},
      {"a header cut short",
       [](std::vector<unsigned char>&, uint32_t& parm_max, uint32_t&, bool&) { parm_max = 8; },
       87},
      {"a data area too small",
       [](std::vector<unsigned char>&, uint32_t&, uint32_t& data_max, bool&) { data_max = 1023; },
       87},
      {"no data area",
       [](std::vector<unsigned char>&, uint32_t&, uint32_t&, bool& null_data) { null_data = true; },
       87},
      {"a sector of 256 bytes",
       [](std::vector<unsigned char>& l, uint32_t&, uint32_t&, bool&) { os2_put16(l.data(), 11, 256); },
       87},
  };
  for (const auto& c : cases) {
    for (uint32_t function : {0x64u, 0x44u}) {
      SCOPED_TRACE(std::string(c.what) + (function == 0x64 ? ", read" : ", write"));
      std::vector<unsigned char> l = layout();
      uint32_t parm_max = 265, data_max = 1024;
      bool null_data = false;
      c.change(l, parm_max, data_max, null_data);
      // A write puts back what the sectors hold.
      std::vector<unsigned char> data(1024, function == 0x44 ? 0 : 0xEE);
      if (function == 0x44) data[0] = 'S';
      uint32_t parm_len = parm_max, data_len = data_max;
      EXPECT_EQ(linux_calls().DosDevIOCtl(handle, 8, function, l.data(), parm_max, &parm_len,
                                          null_data ? nullptr : data.data(), data_max, &data_len),
                c.rc);
      if (function == 0x64) {
        EXPECT_EQ(data[0], c.rc == 0 ? 'S' : 0xEE);
      }
    }
  }
  // Nothing was written but the sectors' own bytes back.
  EXPECT_EQ(tessel_test::read_file(dir.path("a.img")), marked);
  ASSERT_EQ(linux_calls().DosClose(handle), 0u);
}

// FAT volumes laid out by hand from the FAT format, in memory: 512-byte
// sectors, one sector per cluster, and only the first sectors stored (the
// volume claims more). FAT32: 32 reserved sectors, two FATs of one sector,
// the root at cluster 2 (sector 34). FAT12: one reserved sector, two FATs of
// one sector, a root area of 16 entries (sector 3).
struct Volume {
  std::vector<unsigned char> bytes;
  void put(size_t at, const std::string& text) { memcpy(&bytes[at], text.data(), text.size()); }
  void put16(size_t at, uint16_t v) { os2_put16(bytes.data(), at, v); }
  void put32(size_t at, uint32_t v) { os2_put32(bytes.data(), at, v); }
  void entry(size_t at, const std::string& name, unsigned char attr) {
    std::string padded = name;
    padded.resize(11, ' ');
    put(at, padded);
    bytes[at + 11] = attr;
  }
};
constexpr size_t kFat32Root = 34 * 512, kFat32Fat = 32 * 512, kFat12Root = 3 * 512;

Volume fat32_volume() {
  Volume v{std::vector<unsigned char>(40 * 512)};
  v.bytes[0] = 0xEB, v.bytes[1] = 0x58, v.bytes[2] = 0x90;
  v.put16(0x0B, 512);
  v.bytes[0x0D] = 1;
  v.put16(0x0E, 32);
  v.bytes[0x10] = 2;
  v.put32(0x20, 100000);
  v.put32(0x24, 1);
  v.put32(0x2C, 2);
  v.bytes[0x42] = 0x29;
  v.put(0x47, "BOOT32     ");
  v.put32(kFat32Fat + 8, 0x0FFFFFFF);  // the root is one cluster
  return v;
}

Volume fat12_volume() {
  Volume v{std::vector<unsigned char>(8 * 512)};
  v.bytes[0] = 0xEB, v.bytes[1] = 0x3C, v.bytes[2] = 0x90;
  v.put16(0x0B, 512);
  v.bytes[0x0D] = 1;
  v.put16(0x0E, 1);
  v.bytes[0x10] = 2;
  v.put16(0x11, 16);
  v.put16(0x13, 2880);
  v.put16(0x16, 1);
  v.bytes[0x26] = 0x29;
  v.put(0x2B, "BOOT12     ");
  return v;
}

// The label, with every read checked to lie within the image; READS and
// BYTES count what was read. Reads stop being served far beyond any bound
// the reader may need, so that a reader that would go on forever fails.
std::string label_of(const Volume& v, int* reads = nullptr, uint64_t* bytes = nullptr) {
  int n = 0;
  uint64_t total = 0;
  std::string label =
      os2l_fat_volume_label(v.bytes.size(), [&](uint64_t offset, void* buffer, size_t length) {
        EXPECT_LE(offset + length, v.bytes.size()) << "read past the image";
        if (++n == 100000) ADD_FAILURE() << "reads without end";
        if (n >= 100000) return false;
        total += length;
        memcpy(buffer, v.bytes.data() + offset, length);
        return true;
      });
  if (reads != nullptr) *reads = n;
  if (bytes != nullptr) *bytes = total;
  return label;
}

// Expected values follow from the bytes each row writes and the FAT format.
TEST(Os2FatLabel, RootEntryElseBootSectorCopy) {
  struct Case {
    const char* what;
    bool fat32;
    std::function<void(Volume&)> edit;
    std::string expected;
  } cases[] = {
      {"FAT32 boot sector copy", true, [](Volume&) {}, "BOOT32"},
      {"FAT12 boot sector copy", false, [](Volume&) {}, "BOOT12"},
      {"FAT32 root entry", true, [](Volume& v) { v.entry(kFat32Root, "ROOT32", 0x08); },
       "ROOT32"},
      {"FAT12 root entry after a long name's piece, a deleted label and a file", false,
       [](Volume& v) {
         v.entry(kFat12Root, "A", 0x0F);
         v.entry(kFat12Root + 32, "\xE5" "LD", 0x08);
         v.entry(kFat12Root + 64, "FILE    TXT", 0x20);
         v.entry(kFat12Root + 96, "ROOT12", 0x28);  // archived too
       },
       "ROOT12"},
      {"a directory is no label", false,
       [](Volume& v) { v.entry(kFat12Root, "SUBDIR", 0x18); }, "BOOT12"},
      {"the directory ends before the label", false,
       [](Volume& v) { v.entry(kFat12Root + 32, "LATE", 0x08); }, "BOOT12"},
      {"a first byte 0x05 stands for 0xE5", false,
       [](Volume& v) { v.entry(kFat12Root, "\x05" "TIKETT", 0x08); }, "\xE5" "TIKETT"},
      {"NO NAME in the root", false, [](Volume& v) { v.entry(kFat12Root, "NO NAME", 0x08); },
       ""},
      {"NO NAME in the boot sector", true, [](Volume& v) { v.put(0x47, "NO NAME    "); }, ""},
      {"all spaces", false, [](Volume& v) { v.entry(kFat12Root, "", 0x08); }, ""},
      {"a zero byte ends the label", false,
       [](Volume& v) { v.entry(kFat12Root, std::string("AB\0CD", 5), 0x08); }, "AB"},
      {"inner spaces stay", true, [](Volume& v) { v.put(0x47, "MY DISK    "); }, "MY DISK"},
      {"no extended boot signature: no boot copy", false,
       [](Volume& v) { v.bytes[0x26] = 0x28; }, ""},
      {"FAT32 root spread over a chain", true,
       [](Volume& v) {
         for (size_t at = 0; at < 512; at += 32) {
           v.entry(kFat32Root + at, "\xE5", 0x20);            // cluster 2
           v.entry(kFat32Root + 3 * 512 + at, "\xE5", 0x20);  // cluster 5
         }
         v.put32(kFat32Fat + 8, 5);
         v.put32(kFat32Fat + 20, 3);
         v.put32(kFat32Fat + 12, 0x0FFFFFF8);
         v.entry(kFat32Root + 512, "THIRD", 0x08);  // cluster 3
       },
       "THIRD"},
      {"FAT32 root chain into a bad cluster", true,
       [](Volume& v) {
         for (size_t at = 0; at < 512; at += 32) v.entry(kFat32Root + at, "\xE5", 0x20);
         v.put32(kFat32Fat + 8, 0x0FFFFFF7);
       },
       "BOOT32"},
      {"FAT32 root chain beyond the FAT", true,
       [](Volume& v) {
         for (size_t at = 0; at < 512; at += 32) v.entry(kFat32Root + at, "\xE5", 0x20);
         v.put32(kFat32Fat + 8, 200);  // one FAT sector maps clusters 0-127 only
       },
       "BOOT32"},
      {"FAT32 root cluster 1", true, [](Volume& v) { v.put32(0x2C, 1); }, "BOOT32"},
      {"no jump: no boot sector", true, [](Volume& v) { v.bytes[0] = 0; }, ""},
      {"sector size 3000", true, [](Volume& v) { v.put16(0x0B, 3000); }, ""},
      {"three sectors per cluster", true, [](Volume& v) { v.bytes[0x0D] = 3; }, ""},
      {"no reserved sector", true, [](Volume& v) { v.put16(0x0E, 0); }, ""},
      {"no FAT", false, [](Volume& v) { v.bytes[0x10] = 0; }, ""},
      {"FAT32 FAT of no sectors", true, [](Volume& v) { v.put32(0x24, 0); }, ""},
      {"FATs fill the volume", false, [](Volume& v) { v.put16(0x13, 3); }, ""},
      {"truncated image", false, [](Volume& v) { v.bytes.resize(511); }, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Volume v = c.fat32 ? fat32_volume() : fat12_volume();
    c.edit(v);
    EXPECT_EQ(label_of(v), c.expected);
  }
}

// A root chain that loops stops at the size no FAT directory exceeds
// (65536 entries of 32 bytes), and a label read from it is the boot copy.
TEST(Os2FatLabel, LoopingRootChainEndsWithinTheLargestDirectory) {
  Volume v = fat32_volume();
  for (size_t at = 0; at < 2 * 512; at += 32) v.entry(kFat32Root + at, "\xE5", 0x20);
  v.put32(kFat32Fat + 8, 3);
  v.put32(kFat32Fat + 12, 2);
  int reads;
  uint64_t bytes;
  EXPECT_EQ(label_of(v, &reads, &bytes), "BOOT32");
  EXPECT_LE(bytes, 512 + 65536 * 32 + 65536 / 16 * 4 + 512);
}

// Random damage to the start of both volumes: every read stays within the
// image and the work stays within the largest directory's.
TEST(Os2FatLabel, DamagedVolumesAreReadSafely) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 20000; ++round) {
    Volume v = round % 2 ? fat32_volume() : fat12_volume();
    v.entry(round % 2 ? kFat32Root : kFat12Root, "LABEL", 0x08);
    int hits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < hits; ++i) {
      // Mostly the boot sector, now and then the FAT and the root.
      size_t span = random() % 4 == 0 ? v.bytes.size() : 0x60;
      v.bytes[random() % span] = static_cast<unsigned char>(random());
    }
    int reads;
    uint64_t bytes;
    std::string label = label_of(v, &reads, &bytes);
    ASSERT_LE(label.size(), 11u);
    ASSERT_LE(bytes, 512 + 65536 * 32 + 65536 / 16 * 4 + 4096u);
  }
}

}  // namespace
