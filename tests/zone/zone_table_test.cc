// The zone table against the C library, which is the reference here: for
// every zone file of the system and a table of rule texts, every field of
// localtime_r's result must come out the same, at the instants where the
// table's rules change (and a second either side), at the turn of every
// year from 1900 to 2100, at the ends of the 32-bit range and at a spread
// of other instants. Where the table leaves a zone to the C library, the
// tests say so: leap seconds, daylight saving without rules, odd files.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lib/zone/zone_table.h"
#include "tests/support/broken_down_time.h"
#include "tests/support/env_var.h"
#include "tests/support/files.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/zone_scope.h"

namespace {

using tessel_test::same_tm;

using tessel_test::EnvVar;
using tessel_test::ScratchDir;
using tessel_test::ZoneScope;

constexpr const char* kZoneDirectory = "/usr/share/zoneinfo";
constexpr int64_t kFirst1900 = -2208988800;  // 1900-01-01 00:00 UTC
constexpr int64_t kFirst2100 = 4102444800;   // 2100-01-01 00:00 UTC

struct OwnedTable {
  explicit OwnedTable(const char* tz) : table(zone_table_build(tz)) {}
  ~OwnedTable() { zone_table_free(table); }
  OwnedTable(const OwnedTable&) = delete;
  OwnedTable& operator=(const OwnedTable&) = delete;
  ZoneTable* table;
};

std::string describe(const struct tm& tm) {
  char text[160];
  snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d %+ld %s",
           tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
           tm.tm_wday, tm.tm_yday, tm.tm_isdst, tm.tm_gmtoff,
           tm.tm_zone != nullptr ? tm.tm_zone : "(none)");
  return text;
}

// The instants to try: where the table's rules change and a second either
// side, the turn of each year, the ends of the 32-bit range, and random
// instants of 1900-2100 (a fixed seed per zone, for repeatable runs).
std::vector<int64_t> probe_instants(const ZoneTable* table, const std::string& zone) {
  std::vector<int64_t> instants = {INT32_MIN, INT32_MIN + int64_t{1}, INT32_MAX - int64_t{1},
                                   INT32_MAX, 0, -1};
  const int64_t* changes;
  size_t count = zone_table_changes(table, &changes);
  for (size_t i = 0; i < count; ++i) {
    for (int64_t d = -1; d <= 1; ++d) instants.push_back(changes[i] + d);
  }
  for (int year = 1900; year <= 2101; ++year) {
    struct tm first = {};
    first.tm_year = year - 1900;
    first.tm_mday = 1;
    int64_t t = timegm(&first);
    for (int64_t d = -1; d <= 1; ++d) instants.push_back(t + d);
  }
  std::mt19937_64 random(std::hash<std::string>()(zone));
  std::uniform_int_distribution<int64_t> spread(kFirst1900, kFirst2100);
  for (int i = 0; i < 400; ++i) instants.push_back(spread(random));
  return instants;
}

// Compares the table with localtime_r under TZ (set up by the caller) at
// every instant; fails the test with the first few differences.
void expect_same_as_library(const ZoneTable* table, const std::string& tz,
                            const std::vector<int64_t>& instants) {
  int reported = 0;
  for (int64_t t : instants) {
    time_t value = static_cast<time_t>(t);
    struct tm want = {}, got = {};
    bool library = localtime_r(&value, &want) != nullptr;
    bool ours = zone_local_time(table, t, &got);
    if (library == ours && (!library || same_tm(want, got))) continue;
    if (++reported > 5) break;
    ADD_FAILURE() << "TZ=" << tz << " at " << t << ": library "
                  << (library ? describe(want) : "fails") << ", table "
                  << (ours ? describe(got) : "fails");
  }
}

bool is_zone_file(const std::filesystem::path& path) {
  std::string head = tessel_test::read_file(path.string()).substr(0, 4);
  return head == "TZif";
}

// Every zone file of the system: its name relative to the zone directory.
// posix/ repeats the others.
std::vector<std::string> system_zones() {
  std::vector<std::string> zones;
  std::error_code ec;
  std::filesystem::recursive_directory_iterator it(kZoneDirectory, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = std::filesystem::relative(it->path(), kZoneDirectory).string();
    if (name == "posix") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && is_zone_file(it->path())) zones.push_back(name);
  }
  return zones;
}

TEST(ZoneTable, MatchesTheLibraryInEveryZoneFile) {
  std::vector<std::string> zones = system_zones();
  if (zones.empty()) GTEST_SKIP() << "no zone files under " << kZoneDirectory;
  int exact = 0;
  for (const std::string& zone : zones) {
    ZoneScope scope(zone.c_str());
    OwnedTable table(zone.c_str());
    ASSERT_NE(table.table, nullptr);
    // Zones that count leap seconds are left to the C library.
    bool leap_seconds = zone.rfind("right/", 0) == 0;
    EXPECT_EQ(zone_table_is_exact(table.table), !leap_seconds) << zone;
    if (zone_table_is_exact(table.table)) ++exact;
    expect_same_as_library(table.table, zone, probe_instants(table.table, zone));
  }
  std::cout << "[ zones    ] " << zones.size() << " zone files, " << exact << " converted by the table\n";
}

TEST(ZoneTable, TzUnsetIsTheDefaultFile) {
  ZoneScope scope(nullptr);
  OwnedTable table(nullptr);
  ASSERT_NE(table.table, nullptr);
  if (access("/etc/localtime", R_OK) == 0) {
    EXPECT_TRUE(zone_table_is_exact(table.table));
  }
  expect_same_as_library(table.table, "(unset)", probe_instants(table.table, "unset"));
}

struct RuleTextCase {
  const char* tz;
  bool exact;  // whether the table converts, or leaves it to the C library
};

// The table for C's TZ value converts itself or gives way as C says, and
// either way agrees with the C library around each of its changes.
void expect_rule_text_as_library(const RuleTextCase& c) {
    SCOPED_TRACE(c.tz);
    ZoneScope scope(c.tz);
    OwnedTable table(c.tz);
    ASSERT_NE(table.table, nullptr);
    EXPECT_EQ(zone_table_is_exact(table.table), c.exact);
    expect_same_as_library(table.table, c.tz, probe_instants(table.table, c.tz));
}

constexpr RuleTextCase kRuleTexts[] = {
    {"", true},  // the file Universal
    {":UTC", true},
    {"UTC0", true},
    {"EST5EDT", true},  // a file of that name
    {"<-03>3", true},
    {"<+0530>-5:30", true},
    {"XYZ", true},  // a name alone: UTC under that name
    {"AAA3BBB,M3.2.0/2,M11.1.0/2", true},
    {"CET-1CEST,M3.5.0,M10.5.0/3", true},
    {"AAA3BBB,M3.2.0", true},  // the end of daylight saving by default
    {"AAA3BBB,J60,J300", true},  // J60 is 1 March, leap year or not
    {"AAA3BBB,59,299", true},  // counted from 0 with the leap day
    {"AAA3BBB,0/0,365/25", true},  // changes at the turn of the year
    {"AEST-10AEDT,M10.1.0,M4.1.0/3", true},  // southern: across the turn of the year
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", true},
    {"<+13>-13<+14>,M9.5.0/3,M4.1.0/4", true},
    {"IST-2IDT,M3.4.4/26,M10.5.0", true},  // 26:00, the day after
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", true},  // a negative time, the day before
    {"AAA-5:30:15BBB-6:45,M3.5.0/1:30:15,M10.5.0/167", true},
    {"AAA+3BBB+2,M3.2.0,M11.1.0", true},
    {"AAA25", true},  // hours beyond 24 count as 24
    {"AAA3BBB", false},  // daylight saving without rules: the library's rules file
    {"AAA3BBB,", false},
    {"AB5", false},  // a name too short
    {"EST5EDT,M13.1.0,M11.1.0", false},  // no month 13
    {"AAA3BBB,J0,J300", false},          // Julian days count from 1
    {"AAA3BBB,366,300", false},          // days of the year count 0..365
    {"AAA3BBB,M3.2", false},             // no weekday
    {"AAA3BBB,M3.0.0,M11.1.0", false},   // weeks count 1..5
    {"AAA3BBB,M3.6.0,M11.1.0", false},
    {"AAA3BBB,M3.2.7,M11.1.0", false},   // weekdays count 0..6
    {"EST5EDT,M3.2.0,M11.1.0x", false},
    {"EST 5", false},
    {":", false},
    {"/no/such/zone", false},
};

TEST(ZoneTable, MatchesTheLibraryForRuleTexts) {
  for (const auto& c : kRuleTexts) expect_rule_text_as_library(c);
}

// The calendar arithmetic over the table's whole range (about 1697 to
// 2242) and a little beyond: the first and last second of every day, in
// zones at both ends of the offsets.
TEST(ZoneTable, BreaksDownEveryDayOfItsRangeAsTheLibraryDoes) {
  constexpr int64_t kDay = 86400;
  constexpr int64_t kEdge = (int64_t{1} << 33) + 3 * kDay;
  std::vector<int64_t> instants;
  for (int64_t t = -kEdge / kDay * kDay; t <= kEdge; t += kDay) {
    instants.push_back(t);
    instants.push_back(t + kDay - 1);
  }
  for (const char* tz : {"UTC0", "<+14>-14", "<-12>12"}) {
    ZoneScope scope(tz);
    OwnedTable table(tz);
    ASSERT_NE(table.table, nullptr);
    expect_same_as_library(table.table, tz, instants);
  }
}

// Files named relative to TZDIR or by an absolute path; files the table
// does not understand are the C library's to read or reject.
TEST(ZoneTable, ReadsFilesUnderTzdirAndLeavesOddOnesToTheLibrary) {
  std::string zone = tessel_test::read_file(std::string(kZoneDirectory) + "/America/New_York");
  if (zone.substr(0, 5) != "TZif2" && zone.substr(0, 5) != "TZif3")
    GTEST_SKIP() << "no zone file of version 2 or 3 for America/New_York";
  ScratchDir dir;
  dir.write("Mine", zone);
  std::filesystem::create_directory(dir.path("Sub"));
  dir.write("Sub/Zone", zone);
  std::string first_version = zone;
  first_version[4] = '\0';  // only the 32-bit data and no rule text count
  dir.write("Old", first_version);
  dir.write("Cut", zone.substr(0, zone.size() / 2));
  std::string bad_magic = zone;
  bad_magic[0] = 'X';
  dir.write("Bad", bad_magic);
  dir.write("Loose", zone.substr(0, zone.size() - 1));  // the rule text's newline lost
  std::filesystem::create_directory(dir.path("Dir"));
  struct FileCase {
    std::string tz;
    bool exact;
  };
  const FileCase cases[] = {
      {"Mine", true},  {":Sub/Zone", true}, {dir.path("Mine"), true}, {"Old", true},
      {"Cut", false},  {"Bad", false},      {"Loose", false},          {"Dir", false},
  };
  EnvVar tzdir("TZDIR", dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    ZoneScope scope(c.tz.c_str());
    OwnedTable table(c.tz.c_str());
    ASSERT_NE(table.table, nullptr);
    EXPECT_EQ(zone_table_is_exact(table.table), c.exact);
    expect_same_as_library(table.table, c.tz, probe_instants(table.table, c.tz));
  }
}

struct CraftedType {
  int32_t east;
  uint8_t daylight;
  const char* name;
};

std::string big_endian(uint64_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xff);
  return out;
}

// A zone file of version 2: an empty 32-bit part, then the transitions
// TIMES to the types INDEXES name, the types, and the rule text.
std::string crafted_zone(const std::vector<int64_t>& times, const std::vector<uint8_t>& indexes,
                         const std::vector<CraftedType>& types, const std::string& rule) {
  std::string names;
  std::string type_bytes;
  for (const auto& type : types) {
    type_bytes += big_endian(static_cast<uint32_t>(type.east), 4);
    type_bytes += static_cast<char>(type.daylight);
    type_bytes += static_cast<char>(names.size());
    names += std::string(type.name) + '\0';
  }
  auto header = [](uint32_t time_count, uint32_t type_count, uint32_t char_count) {
    return "TZif2" + std::string(15, '\0') + big_endian(0, 4) + big_endian(0, 4) +
           big_endian(0, 4) + big_endian(time_count, 4) + big_endian(type_count, 4) +
           big_endian(char_count, 4);
  };
  std::string file = header(0, 1, 1) + std::string(6, '\0') + '\0';
  file += header(times.size(), types.size(), names.size());
  for (int64_t t : times) file += big_endian(static_cast<uint64_t>(t), 8);
  for (uint8_t index : indexes) file += static_cast<char>(index);
  return file + type_bytes + names + "\n" + rule + "\n";
}

// Files written here for what the system's zone files do not show: the
// type of instants before the first transition (the first in standard
// time, else the first), a rule text that goes unused without transitions,
// and an empty one; and rule texts at a file's end that the table cannot be
// sure of (an offset cut short after its colon, a NUL within the text),
// which are the C library's.
TEST(ZoneTable, ReadsTheCornersOfZoneFilesAsTheLibraryDoes) {
  ScratchDir dir;
  dir.write("DaylightFirst", crafted_zone({0}, {1}, {{-14400, 1, "EDT"}, {-18000, 0, "EST"}},
                                          "EST5"));
  dir.write("AllDaylight", crafted_zone({0}, {1}, {{3600, 1, "AAA"}, {7200, 1, "BBB"}}, ""));
  dir.write("RuleUnused",
            crafted_zone({}, {}, {{3600, 0, "AAA"}}, "AAA-1BBB,M3.5.0,M10.5.0/3"));
  dir.write("NoRule", crafted_zone({0, 1000000000}, {1, 0},
                                   {{19800, 0, "IST"}, {20700, 1, "NPT"}}, ""));
  dir.write("CutOffset", crafted_zone({0}, {0}, {{3600, 0, "AAA"}}, "AAA-1:"));
  dir.write("Nul", crafted_zone({0}, {0}, {{3600, 0, "AAA"}},
                                std::string("AAA-1BBB,M3.5.0", 15) + '\0' + ",M10.5.0/3"));
  EnvVar tzdir("TZDIR", dir.path());
  for (const RuleTextCase& c : {RuleTextCase{"DaylightFirst", true}, {"AllDaylight", true},
                                {"RuleUnused", true}, {"NoRule", true}, {"CutOffset", false},
                                {"Nul", false}})
    expect_rule_text_as_library(c);
}

// In a set-user-id process the C library refuses some zone names, so every
// zone is left to it. A set-user-id copy of this program, run as another
// user, checks that from within (the variable below tells it so).
constexpr char kSecureChild[] = "TESSEL_TEST_SET_USER_ID_CHILD";

TEST(ZoneTable, LeavesEveryZoneToTheLibraryInASetUserIdProcess) {
  if (getenv(kSecureChild) != nullptr) {
    ASSERT_NE(getauxval(AT_SECURE), 0u);
    for (const char* tz : {"UTC0", "America/New_York", "EST5EDT,M3.2.0,M11.1.0", ""}) {
      OwnedTable table(tz);
      ASSERT_NE(table.table, nullptr);
      EXPECT_FALSE(zone_table_is_exact(table.table)) << tz;
    }
    return;
  }
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to make a set-user-id program";
  tessel_test::ReachableCopy copy("/proc/self/exe", {});
  ASSERT_EQ(chown(copy.program().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(copy.program().c_str(), 04755), 0);
  tessel_test::RunOptions options;
  options.env = {std::string(kSecureChild) + "=1", "ASAN_OPTIONS=detect_leaks=0"};
  options.prefix = tessel_test::as_nobody();
  tessel_test::RunResult r = tessel_test::run_program(
      {copy.program(),
       "--gtest_filter=ZoneTable.LeavesEveryZoneToTheLibraryInASetUserIdProcess"},
      options);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test."), std::string::npos) << r.out << r.err;
}

// The shared table belongs to TZ and TZDIR together: the same name under
// another folder is another zone.
TEST(ZoneTable, SharesOneTablePerTzAndTzdir) {
  const ZoneTable* new_york = zone_table_for("America/New_York");
  EXPECT_EQ(zone_table_for("America/New_York"), new_york);
  ScratchDir dir;
  std::filesystem::create_directory(dir.path("America"));
  dir.write("America/New_York",
            tessel_test::read_file(std::string(kZoneDirectory) + "/Asia/Tokyo"));
  EnvVar tzdir("TZDIR", dir.path());
  const ZoneTable* tokyo = zone_table_for("America/New_York");
  EXPECT_NE(tokyo, new_york);
  struct tm tm;
  ASSERT_TRUE(zone_local_time(tokyo, 1718625600, &tm));  // 2024-06-17 12:00 UTC
  EXPECT_EQ(tm.tm_hour, 21);  // Tokyo is 9 hours east, without daylight saving
}

}  // namespace

namespace {

// Threads that set up and share tables at once get what one thread alone
// gets (the tables themselves are compared with the C library above).
TEST(ZoneTable, ThreadsShareTablesWhileSettingThemUp) {
  const char* const zones[] = {"America/New_York", "Australia/Lord_Howe", "<+0530>-5:30"};
  const int64_t instants[] = {0, 1718625600, 1730612400, 2147483647, -2147483648};
  std::vector<std::string> want;
  for (const char* zone : zones) {
    OwnedTable table(zone);
    for (int64_t t : instants) {
      struct tm tm;
      ASSERT_TRUE(zone_local_time(table.table, t, &tm));
      want.push_back(describe(tm));
    }
  }
  std::vector<std::thread> threads;
  std::vector<int> differences(4, 0);
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([&, n] {
      for (int round = 0; round < 200; ++round) {
        size_t z = (round + n) % 3, i = round % 5;
        struct tm tm;
        if (!zone_local_time(zone_table_for(zones[z]), instants[i], &tm) ||
            describe(tm) != want[z * 5 + i])
          ++differences[n];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int n = 0; n < 4; ++n) EXPECT_EQ(differences[n], 0) << "thread " << n;
}

}  // namespace
