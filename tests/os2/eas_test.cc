// Extended attributes: against scripted enumeration and query calls for the
// packets, and against user xattrs of a scratch directory for the round trip.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/host_double.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

namespace {

using tessel_test::HostDouble;
using tessel_test::Os2Call;
using tessel_test::ScratchDir;

// A scratch directory on a file system with user xattrs, or a skip.
#define REQUIRE_USER_XATTRS(dir)                                                       \
  do {                                                                                 \
    std::ofstream(dir.path("probe")) << "";                                            \
    if (setxattr(dir.path("probe").c_str(), "user.probe", "1", 1, 0) != 0)             \
      GTEST_SKIP() << "the temporary directory's file system has no user xattrs";      \
  } while (0)

// One attribute in memory. The name carries no "user." prefix, and the value may hold zero bytes,
// so its length counts, not a terminator.
struct Ea {
  std::string name, value;
};

// An FEA2LIST of ENTRIES, laid out as the system lays it out.
std::vector<unsigned char> fea2_list(const std::vector<Ea>& entries) {
  // The first four bytes are kept for the total size, which is known only after the last entry and
  // is written at the end.
  std::vector<unsigned char> out(4);
  size_t last = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    size_t at = out.size();
    // The link is a distance from the start of the previous entry, not from the start of the list.
    // The last entry keeps the zero that resize gave it, and that zero ends the walk in parse.
    if (i > 0) os2_put32(out.data(), last, static_cast<uint32_t>(at - last));
    // An entry is 8 bytes of header, the name with its zero byte, then the value without one. For
    // "BC" and "xyz" that is 8 + 2 + 1 + 3 = 14 bytes. New bytes from resize are zero, so the
    // header byte at offset 4 and the padding are zero too.
    out.resize(at + 8 + entries[i].name.size() + 1 + entries[i].value.size());
    out[at + 5] = static_cast<unsigned char>(entries[i].name.size());
    os2_put16(out.data(), at + 6, static_cast<uint16_t>(entries[i].value.size()));
    memcpy(&out[at + 8], entries[i].name.c_str(), entries[i].name.size() + 1);
    memcpy(&out[at + 9 + entries[i].name.size()], entries[i].value.data(),
           entries[i].value.size());
    last = at;
    // Rounds up to a multiple of 4, after the last entry as well, so the total includes its
    // padding. The list A=1, BC=xyz, DEF= has entries at 4, 16 and 32 and ends at 44.
    out.resize((out.size() + 3) & ~size_t{3});
  }
  os2_put32(out.data(), 0, static_cast<uint32_t>(out.size()));
  return out;
}

// Reads a list back by following its links. The size stored in the block must equal the length
// reported beside it; a list of only the 4-byte size gives no entries.
std::vector<Ea> parse(const void* block, uint32_t length) {
  auto* p = static_cast<const unsigned char*>(block);
  EXPECT_EQ(os2_get32(p, 0), length);
  std::vector<Ea> out;
  for (size_t at = 4; at < length;) {
    uint8_t name_len = p[at + 5];
    uint16_t value_len = os2_get16(p, at + 6);
    out.push_back({std::string(reinterpret_cast<const char*>(p + at + 8), name_len),
                   std::string(reinterpret_cast<const char*>(p + at + 9 + name_len), value_len)});
    uint32_t next = os2_get32(p, at);
    if (next == 0) break;
    at += next;
  }
  return out;
}

// A scripted file with the attributes named in script_names.
std::vector<std::string> script_names;
// The scripted calls take no context argument, so their script and what they record pass through
// these variables.
std::vector<unsigned char> script_reply;  // the FEA2LIST the query writes
std::vector<unsigned char> seen_request;  // the GEA2LIST the query was given
// Written by the enumeration and compared by the query, so the query must come second and name the
// same path.
std::string seen_path;

// Stands in for the enumeration. It checks that names are asked for from the first on, with no
// limit on their count, and then writes one linked entry for each scripted name.
uint32_t s_enum(uint32_t ref_type, const void* ref, uint32_t entry, void* buffer,
                uint32_t length, uint32_t* count, uint32_t level) {
  EXPECT_EQ(ref_type, 1u);
  EXPECT_EQ(entry, 1u);
  EXPECT_EQ(length, 0xFFFFu);
  EXPECT_EQ(*count, 0xFFFFFFFFu);
  EXPECT_EQ(level, 1u);
  seen_path = static_cast<const char*>(ref);
  auto* out = static_cast<unsigned char*>(buffer);
  size_t at = 0, last = 0;
  for (size_t i = 0; i < script_names.size(); ++i) {
    if (i > 0) os2_put32(out, last, static_cast<uint32_t>(at - last));
    // The link is cleared first and filled in only when another entry follows, since the caller's
    // buffer may hold anything.
    os2_put32(out, at, 0);
    out[at + 5] = static_cast<unsigned char>(script_names[i].size());
    // The value size is 1 for every name, whatever the scripted reply holds.
    os2_put16(out, at + 6, 1);
    memcpy(out + at + 8, script_names[i].c_str(), script_names[i].size() + 1);
    last = at;
    at = (at + 8 + script_names[i].size() + 1 + 3) & ~size_t{3};
  }
  *count = static_cast<uint32_t>(script_names.size());
  return 0;
}

uint32_t s_query(const char* path, uint32_t level, void* info, uint32_t length) {
  EXPECT_EQ(level, 3u);
  EXPECT_EQ(length, sizeof(Os2Eaop2));
  EXPECT_EQ(seen_path, path);
  auto* op = static_cast<Os2Eaop2*>(info);
  EXPECT_EQ(op->error, 0u);
  auto* gea = static_cast<const unsigned char*>(op->gea2_list);
  // The request gives its own size in its first four bytes, so exactly that many are kept for the
  // test to compare.
  seen_request.assign(gea, gea + os2_get32(gea, 0));
  auto* fea = static_cast<unsigned char*>(op->fea2_list);
  // On entry the first four bytes of the output area must state its capacity; the reply then
  // overwrites them with the size used.
  EXPECT_EQ(os2_get32(fea, 0), 0xFFFFu);
  // Copies the whole script, even bytes beyond the size it states, which lets a test plant a stray
  // byte there.
  memcpy(fea, script_reply.data(), script_reply.size());
  return 0;
}

class ScriptedFile {
 public:
  ScriptedFile(std::vector<std::string> names, std::vector<unsigned char> reply) {
    script_names = std::move(names);
    script_reply = std::move(reply);
    // The recordings outlive each test, so they are cleared here; otherwise a call that never came
    // could pass on an earlier path.
    seen_request.clear();
    seen_path.clear();
    host_.os2().DosEnumAttribute = s_enum;
    host_.os2().DosQueryPathInfo = s_query;
  }

 private:
  HostDouble host_;
};

TEST(GetEAs, AsksForEveryEnumeratedNameAndCopiesTheSystemsList) {
  // A zero byte in the reply beyond cbList must not be copied.
  std::vector<unsigned char> reply = fea2_list({{"A", "1"}, {"BC", "xyz"}, {"DEF", ""}});
  // Taken before the extra byte is added: the list is 44 bytes and 0xEE lands at offset 44, so a
  // length of 45 would show that it was copied.
  size_t used = reply.size();
  reply.push_back(0xEE);
  ScriptedFile file({"", "AB", "ABC"}, reply);
  void* block = nullptr;
  uint32_t length = 99;
  GetEAs("f", &block, &length);
  ASSERT_EQ(length, used);
  EXPECT_EQ(memcmp(block, reply.data(), used), 0);
  free(block);
  // Names of 0, 2 and 3 characters take 8, 8 and 12 bytes; the last says 0.
  // Padding bytes are whatever the area held, so only the fields compare.
  const unsigned char want[] = {32, 0, 0, 0,                        // cbList
                                8, 0, 0, 0, 0, 0,                   // "" at 4
                                8, 0, 0, 0, 2, 'A', 'B', 0,         // "AB" at 12
                                0, 0, 0, 0, 3, 'A', 'B', 'C', 0};   // "ABC" at 20
  // Offsets of the bytes in want. Left out are 10 and 11, the padding after the empty name, and 29
  // to 31, the padding after "ABC".
  const size_t at[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, 18, 19,
                       20, 21, 22, 23, 24, 25, 26, 27, 28};
  ASSERT_EQ(seen_request.size(), 32u);
  for (size_t i = 0; i < sizeof want; ++i)
    EXPECT_EQ(seen_request[at[i]], want[i]) << "byte " << at[i];
}

TEST(GetEAs, DropsOneTrailingSlashOnly) {
  struct Case {
    const char* path;
    const char* asked;
  } cases[] = {{"d/", "d"}, {"d//", "d/"}, {"d\\", "d\\"}, {"a/b", "a/b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedFile file({"X"}, fea2_list({{"X", "1"}}));
    void* block = nullptr;
    uint32_t length = 0;
    GetEAs(c.path, &block, &length);
    EXPECT_EQ(seen_path, c.asked);
    free(block);
  }
}

TEST(GetEAs, EachFailureGivesLengthZeroAndKeepsTheBlockPointer) {
  ScratchDir dir;
  REQUIRE_USER_XATTRS(dir);
  std::string path = dir.path("probe");
  // Fails the first matching call, then the second, and so on. The first round in which no failure
  // fires made fewer calls than nth, so it must succeed, and it ends the loop.
  for (int nth = 1;; ++nth) {
    HostDouble fault;
    fault.fail_os2({Os2Call::DosEnumAttribute, Os2Call::DosQueryPathInfo}, nth, 5);
    // Any recognisable address will do: it shows below whether the pointer was left alone.
    void* block = &fault;
    uint32_t length = 77;
    GetEAs(path.c_str(), &block, &length);
    if (!fault.fired()) {
      EXPECT_NE(length, 0u);
      free(block);
      break;
    }
    SCOPED_TRACE(fault.describe());
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(block, &fault);
  }
}

TEST(GetEAs, NothingToReadGivesLengthZero) {
  ScratchDir dir;
  REQUIRE_USER_XATTRS(dir);
  // A separate file is needed because the macro leaves user.probe on "probe".
  std::ofstream(dir.path("plain")) << "x";
  std::string long_path(300, 'a');
  for (std::string path : {dir.path("plain"), dir.path("missing"), std::string("/"), long_path}) {
    SCOPED_TRACE(path.substr(0, 40));
    void* block = &dir;
    uint32_t length = 5;
    GetEAs(path.c_str(), &block, &length);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(block, &dir);
  }
}

TEST(CopyEAs, CarriesEveryAttributeAndValueByteForByte) {
  ScratchDir dir;
  REQUIRE_USER_XATTRS(dir);
  std::string from = dir.path("from"), to = dir.path("to");
  mkdir(from.c_str(), 0755);
  std::ofstream(to) << "";
  // The explicit length keeps the leading zero byte, at which a plain C string would end.
  const std::string binary("\0\x01\xFF zero", 8);
  ASSERT_EQ(setxattr(from.c_str(), "user..TYPE", "\xFD\xFF\x04\x00text", 8, 0), 0);
  ASSERT_EQ(setxattr(from.c_str(), "user.Bin", binary.data(), binary.size(), 0), 0);
  // Set on the target beforehand: the copy must add to what is there, not replace it, hence three
  // attributes at the end.
  ASSERT_EQ(setxattr(to.c_str(), "user.kept", "k", 1, 0), 0);

  CopyEAs((from + "/").c_str(), to.c_str());  // a directory written with its slash

  char value[64];
  ASSERT_EQ(getxattr(to.c_str(), "user..TYPE", value, sizeof value), 8);
  EXPECT_EQ(std::string(value, 8), std::string("\xFD\xFF\x04\x00text", 8));
  ASSERT_EQ(getxattr(to.c_str(), "user.Bin", value, sizeof value),
            static_cast<ssize_t>(binary.size()));
  EXPECT_EQ(std::string(value, binary.size()), binary);
  EXPECT_EQ(getxattr(to.c_str(), "user.kept", value, sizeof value), 1);

  void* block = nullptr;
  uint32_t length = 0;
  GetEAs(to.c_str(), &block, &length);
  auto eas = parse(block, length);
  free(block);
  EXPECT_EQ(eas.size(), 3u);
}

// The block handed out holds the attributes and nothing else: the bytes
// that pad an entry to its 4-byte boundary are zero, not whatever the
// working area held before. Expected layout built by hand (fea2_list).
TEST(GetEAs, BlockOfAFileHoldsItsAttributesAndZeroPadding) {
  ScratchDir dir;
  REQUIRE_USER_XATTRS(dir);
  std::string path = dir.path("f");
  std::ofstream(path) << "";
  // Names and values of lengths that leave 1, 2 and 3 bytes of padding.
  ASSERT_EQ(setxattr(path.c_str(), "user.ab", "xy", 2, 0), 0);
  ASSERT_EQ(setxattr(path.c_str(), "user.abc", "12345", 5, 0), 0);
  ASSERT_EQ(setxattr(path.c_str(), "user.LONGNAME", "v", 1, 0), 0);
  char names[256];
  ssize_t size = listxattr(path.c_str(), names, sizeof names);
  ASSERT_GT(size, 0);
  std::vector<Ea> want;  // in the order the file system lists them
  // The names lie back to back, each with its zero byte, so a step is the name's length plus one.
  for (ssize_t at = 0; at < size; at += strlen(names + at) + 1) {
    std::string name = names + at;
    // The file system may list names of other namespaces, which do not belong in the block.
    if (name.rfind("user.", 0) != 0) continue;
    char value[16];
    ssize_t n = getxattr(path.c_str(), name.c_str(), value, sizeof value);
    ASSERT_GE(n, 0);
    want.push_back({name.substr(5), std::string(value, static_cast<size_t>(n))});
  }
  // The three entries take 16, 20 and 20 bytes with padding, so with the size field the list is 60
  // bytes in any order.
  std::vector<unsigned char> expected = fea2_list(want);
  void* block = nullptr;
  uint32_t length = 0;
  GetEAs(path.c_str(), &block, &length);
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char*>(block),
                                       static_cast<unsigned char*>(block) + length),
            expected);
  free(block);
}

TEST(CopyEAs, SourceWithoutAttributesWritesNothing) {
  ScratchDir dir;
  REQUIRE_USER_XATTRS(dir);
  std::ofstream(dir.path("from")) << "";
  HostDouble host;
  CopyEAs(dir.path("from").c_str(), dir.path("probe").c_str());
  // The transcript must end at the enumeration: with no names found, there is no query and no
  // write to the target.
  EXPECT_EQ(host.os2_transcript(), "DosEnumAttribute " + dir.path("from") + " 1\n");
}

TEST(SetEAs, EmptyValueRemovesAnAttribute) {
  ScratchDir dir;
  REQUIRE_USER_XATTRS(dir);
  std::string path = dir.path("probe");
  // The macro has already set user.probe on this file, so there is something to remove.
  auto block = fea2_list({{"probe", ""}, {"new", "v"}});
  SetEAs(path.c_str(), block.data());
  char value[8];
  EXPECT_EQ(getxattr(path.c_str(), "user.probe", value, sizeof value), -1);
  EXPECT_EQ(getxattr(path.c_str(), "user.new", value, sizeof value), 1);
}

TEST(ExtendedAttributes, ElsewhereThanTheOldPlatformNoCallIsMade) {
  HostDouble host;
  host.inner().runs_under_os2 = [] { return false; };
  void* block = nullptr;
  uint32_t length = 3;
  GetEAs("/", &block, &length);
  auto list = fea2_list({{"a", "b"}});
  SetEAs("x", list.data());
  CopyEAs("x", "y");
  EXPECT_EQ(length, 0u);
  // At least three, one for each routine called, as a routine may ask more than once.
  EXPECT_GE(host.count(tessel_test::HostCall::runs_under_os2), 3);
  EXPECT_EQ(host.os2_transcript(), "");
}

// The enumeration needs a buffer to fill and a count to read and write back.
TEST(ExtendedAttributes, EnumerationWithoutABufferOrACountIsRefused) {
  ScratchDir dir;
  std::ofstream(dir.path("f")) << "";
  std::string path = dir.path("f");
  unsigned char buffer[64];
  memset(buffer, 0xEE, sizeof buffer);
  uint32_t count = 5;
  struct Case {
    const char* what;
    unsigned char* buffer;
    uint32_t* count;
  } cases[] = {{"no buffer", nullptr, &count},
               {"no count", buffer, nullptr},
               {"neither", nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Goes straight to the table of calls, without a HostDouble, so the return code is that of the
    // call itself.
    EXPECT_EQ(os2_linux_calls().DosEnumAttribute(1, path.c_str(), 1, c.buffer, sizeof buffer,
                                                 c.count, 1),
              87u);  // ERROR_INVALID_PARAMETER
  }
  // Only the first case passes the count and only the second passes the buffer, so each check
  // shows that the one argument given was not written.
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(buffer[0], 0xEE);
}

}  // namespace
