// The Linux table's path information and extended attributes, called
// directly with the old platform's packets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/os2/os2_calls.h"
#include "tests/support/files.h"
#include "tests/support/host_double.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zone_scope.h"

namespace {

using tessel_test::ScratchDir;

// Drives the Linux table's path calls on real files and checks the results byte by byte. Status
// tests reuse one 24-byte buffer, first filled by a query and then edited and handed back to the
// set call. Attribute tests build or walk packed lists in which each entry gives the distance to
// the next and zero marks the last. They cross-check the calls against the host's own stat,
// setxattr and getxattr, so a matching error in query and set would still show.
const Os2Calls& linux_calls() { return os2_linux_calls(); }

TEST(Os2PathInfo, FileStatusCarriesDatesSizeAndAttributes) {
  tessel_test::ZoneScope utc("UTC0");
  ScratchDir dir;
  std::string f = dir.write("f", "12345");
  struct timespec times[2] = {{981173106, 0}, {981173106, 0}};  // 2001-02-03 04:05:06
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  unsigned char status[24];
  ASSERT_EQ(linux_calls().DosQueryPathInfo(f.c_str(), 1, status, sizeof status), 0u);
  // By hand: date (2001-1980)<<9 | 2<<5 | 3; time 4<<11 | 5<<5 | 6/2.
  EXPECT_EQ(os2_get16(status, 8), 10819);
  EXPECT_EQ(os2_get16(status, 10), 8355);
  EXPECT_EQ(os2_get16(status, 4), 10819);
  EXPECT_EQ(os2_get32(status, 12), 5u);
  EXPECT_EQ(os2_get32(status, 20), 0u);

  os2_put16(status, 8, (25 << 9) | (12 << 5) | 31);  // 2005-12-31 23:59:58
  os2_put16(status, 10, (23 << 11) | (59 << 5) | 29);
  struct stat st;
  {
    // The times cannot be written: the failure's code, and neither the
    // times nor the read-only bit asked for with them change.
    ASSERT_EQ(chmod(f.c_str(), 0644), 0);
    // The double lives only inside this block, so the same set call further down reaches the host
    // and succeeds.
    tessel_test::HostDouble host;
    host.fail({tessel_test::HostCall::utimensat}, 1, EIO);
    os2_put32(status, 20, 0x01);
    EXPECT_EQ(linux_calls().DosSetPathInfo(f.c_str(), 1, status, sizeof status, 0),
              31u);  // ERROR_GEN_FAILURE
    EXPECT_TRUE(host.fired());
    // The buffer is used again below; with the bit left set, that call would ask for a read-only
    // file too.
    os2_put32(status, 20, 0);
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 981173106);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  ASSERT_EQ(linux_calls().DosSetPathInfo(f.c_str(), 1, status, sizeof status, 0), 0u);
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1136073598);
  // The access fields in the buffer still hold what the query put there.
  EXPECT_EQ(st.st_atime, 981173106);  // written back unchanged
  EXPECT_EQ(linux_calls().DosQueryPathInfo(dir.path("none").c_str(), 1, status, 24), 2u);
  // One byte less than the level 1 record needs.
  EXPECT_EQ(linux_calls().DosQueryPathInfo(f.c_str(), 1, status, 23), 111u);
  EXPECT_EQ(linux_calls().DosQueryPathInfo(f.c_str(), 7, status, 24), 124u);
}

// An empty file "f" in a scratch directory with user xattrs, or a skip.
class Os2Attributes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tessel_test::user_xattrs_work(dir.path()))
      GTEST_SKIP() << "the temporary directory's file system has no user xattrs";
  }
  // Must stay ahead of f, whose initializer writes into this directory; members are built in
  // declaration order.
  ScratchDir dir;
  std::string f = dir.write("f");
};

// names and sizes run in parallel and stay empty when rc is not 0; count is whatever the call left
// in it.
struct Names {
  uint32_t rc, count;
  std::vector<std::string> names;
  std::vector<uint16_t> sizes;
};

// entry counts from 1. count goes in as the most entries wanted and comes back as the number
// delivered, which bounds the walk.
Names enumerate(const std::string& path, uint32_t entry, uint32_t length, uint32_t count) {
  // The fill is non-zero, so a final next offset the call failed to write cannot pass for the
  // terminating zero.
  std::vector<unsigned char> area(length + 16, 0xCC);
  Names out;
  out.count = count;
  out.rc = linux_calls().DosEnumAttribute(1, path.c_str(), entry, area.data(), length,
                                          &out.count, 1);
  if (out.rc != 0) return out;
  size_t at = 0;
  for (uint32_t i = 0; i < out.count; ++i) {
    out.names.emplace_back(reinterpret_cast<char*>(&area[at + 8]), area[at + 5]);
    out.sizes.push_back(os2_get16(area.data(), at + 6));
    uint32_t next = os2_get32(area.data(), at);
    EXPECT_EQ(next == 0, i + 1 == out.count);
    EXPECT_EQ(next % 4, 0u);
    at += next;
  }
  return out;
}

TEST_F(Os2Attributes, EnumerationNamesUserAttributesOnly) {
  ASSERT_EQ(setxattr(f.c_str(), "user.one", "1", 1, 0), 0);
  ASSERT_EQ(setxattr(f.c_str(), "user.DOSATTRIB", "0x02", 4, 0), 0);
  ASSERT_EQ(setxattr(f.c_str(), "user.three", "333", 3, 0), 0);
  Names all = enumerate(f, 1, 0xFFFF, 0xFFFFFFFF);
  ASSERT_EQ(all.rc, 0u);
  ASSERT_EQ(all.names.size(), 2u);  // the attribute word is no attribute
  Names second = enumerate(f, 2, 0xFFFF, 0xFFFFFFFF);
  ASSERT_EQ(second.names.size(), 1u);
  // Compares with the first listing instead of a fixed name, since the host promises no order of
  // attributes.
  EXPECT_EQ(second.names[0], all.names[1]);
  Names one = enumerate(f, 1, 0xFFFF, 1);
  EXPECT_EQ(one.names.size(), 1u);
  // Eight bytes hold an entry's fixed part but no name.
  EXPECT_EQ(enumerate(f, 1, 8, 0xFFFFFFFF).rc, 111u);  // not even one fits
  Names past = enumerate(f, 3, 0xFFFF, 0xFFFFFFFF);
  EXPECT_EQ(past.rc, 0u);
  EXPECT_EQ(past.count, 0u);
}

TEST_F(Os2Attributes, AnInconsistentListWritesNothing) {
  // A good entry "a" = "1", then one whose value runs past cbList.
  unsigned char list[32] = {};
  // The list is 28 bytes: its length word, "a" at 4 and "b" at 16. The value of "b" starts at 26,
  // so 40 bytes would end at 66, while 1 byte ends at 27 and fits.
  os2_put32(list, 0, 28);
  os2_put32(list, 4, 12);
  list[9] = 1;
  os2_put16(list, 10, 1);
  list[12] = 'a';
  list[14] = '1';
  list[21] = 1;
  os2_put16(list, 22, 40);
  list[24] = 'b';
  Os2Eaop2 op = {nullptr, list, 0};
  EXPECT_EQ(linux_calls().DosSetPathInfo(f.c_str(), 2, &op, sizeof op, 0), 255u);
  char value[4];
  // The good entry comes first, so its absence shows that the whole list is checked before
  // anything is written.
  EXPECT_EQ(getxattr(f.c_str(), "user.a", value, sizeof value), -1);
  os2_put16(list, 22, 1);  // now consistent
  EXPECT_EQ(linux_calls().DosSetPathInfo(f.c_str(), 2, &op, sizeof op, 0), 0u);
  EXPECT_EQ(getxattr(f.c_str(), "user.b", value, sizeof value), 1);
  list[24] = 0;  // an empty name
  list[21] = 0;
  EXPECT_NE(linux_calls().DosSetPathInfo(f.c_str(), 2, &op, sizeof op, 0), 0u);
}

TEST_F(Os2Attributes, QueryFromListGivesEmptyValuesForMissingNames) {
  ASSERT_EQ(setxattr(f.c_str(), "user.have", "value", 5, 0), 0);
  unsigned char gea[32] = {};  // "have" at 4 (12 bytes), "lac" at 16 (last)
  os2_put32(gea, 0, 28);
  os2_put32(gea, 4, 12);
  gea[8] = 4;
  memcpy(gea + 9, "have", 5);
  gea[20] = 3;
  memcpy(gea + 21, "lac", 4);
  std::vector<unsigned char> fea(64);
  // The first word goes in as the room available and comes back as the length used, so it must be
  // set again before each query.
  os2_put32(fea.data(), 0, 64);
  Os2Eaop2 op = {gea, fea.data(), 0};
  ASSERT_EQ(linux_calls().DosQueryPathInfo(f.c_str(), 3, &op, sizeof op), 0u);
  // "have": 8 + 5 + 5 = 18, rounded 20; "lac": 8 + 4 = 12 -> cbList 4 + 20 + 12.
  EXPECT_EQ(os2_get32(fea.data(), 0), 36u);
  EXPECT_EQ(os2_get32(fea.data(), 4), 20u);
  EXPECT_EQ(os2_get16(fea.data(), 10), 5u);
  // The value follows the name's NUL: 4 + 8 + 5 = 17.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&fea[17]), 5), "value");
  EXPECT_EQ(os2_get32(fea.data(), 24), 0u);
  EXPECT_EQ(fea[29], 3);
  EXPECT_EQ(os2_get16(fea.data(), 30), 0u);
  // The first entry ends at 24 and the second needs 12 more bytes, 36 in all.
  os2_put32(fea.data(), 0, 30);  // room for the first only
  EXPECT_EQ(linux_calls().DosQueryPathInfo(f.c_str(), 3, &op, sizeof op), 111u);
}

}  // namespace
