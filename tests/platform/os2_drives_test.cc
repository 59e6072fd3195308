// The Linux table's drives, called directly with the old platform's packets.
#include <gtest/gtest.h>

#include <string>

#include "platform/os2/os2_calls.h"
#include "tests/support/env_var.h"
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
  struct Case {
    const char* name;
    uint32_t mode, rc;
  } cases[] = {
      {"Q:", 0xA010, 15},  // not mapped
      {"B:", 0xA010, 21},  // no media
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

}  // namespace
