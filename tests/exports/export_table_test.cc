// The library's dynamic symbol table holds exactly the export table, each
// name at the version node the table puts it in.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// One row of the linker map: the number in its trailing comment and the version node it stands
// under.
struct Export {
  int ordinal;
  std::string version;
};

std::map<std::string, Export> read_export_table() {
  std::ifstream map(TESSEL_MAP_PATH);
  std::map<std::string, Export> table;
  const std::regex node(R"(^(TESSEL_[0-9.]+) \{)");
  const std::regex line(R"(^\s+(\w+);\s+/\* ordinal (\d+) \*/)");
  std::string version;
  for (std::string text; std::getline(map, text);) {
    std::smatch m;
    if (std::regex_search(text, m, node)) version = m[1];
    else if (std::regex_search(text, m, line)) table[m[1]] = {std::stoi(m[2]), version};
  }
  return table;
}

TEST(ExportTable, OrdinalsAreUniqueAndLeaveOutNineAndFortyThreeAndFour) {
  auto table = read_export_table();
  std::set<int> ordinals;
  // The set comparison below cannot see a duplicate, so a failed insertion reports it here.
  for (auto& [name, entry] : table) EXPECT_TRUE(ordinals.insert(entry.ordinal).second) << name;
  std::set<int> expected;
  for (int i = 1; i <= 95; ++i)
    if (i != 9 && i != 43 && i != 44) expected.insert(i);
  EXPECT_EQ(ordinals, expected);
}

// Callers bind by ordinal: a variable added later goes past the table's end.
TEST(ExportTable, ScannerVariablesKeepTheirOrdinals) {
  auto table = read_export_table();
  const std::map<std::string, int> variables = {
      {"optarg", 17}, {"opterr", 18}, {"optind", 19}, {"optopt", 91}};
  // A name missing from the table is inserted here with ordinal 0, so it fails the comparison.
  for (auto& [name, ordinal] : variables) EXPECT_EQ(table[name].ordinal, ordinal) << name;
}

// The first table is TESSEL_1; later additions go to TESSEL_1.1 and after.
TEST(ExportTable, LaterAdditionsHaveTheirOwnVersion) {
  auto table = read_export_table();
  for (auto& [name, entry] : table)
    EXPECT_EQ(entry.version, entry.ordinal <= 91 ? "TESSEL_1" : "TESSEL_1.1") << name;
  EXPECT_EQ(table["tessel_local_time"].ordinal, 92);
  EXPECT_EQ(table["get_date64"].ordinal, 93);
  EXPECT_EQ(table["posixtime64"].ordinal, 94);
  EXPECT_EQ(table["tessel_utc_time"].ordinal, 95);
}

TEST(ExportTable, DynamicSymbolsAreExactlyTheBuiltExportsAtTheirVersions) {
  auto table = read_export_table();
  std::string command = "nm -D --defined-only '" TESSEL_LIBRARY_PATH "'";
  FILE* nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::map<std::string, std::string> exported;
  char buf[512];
  // Splits "0000000000001234 T savedir@@TESSEL_1" into the type T, the name, the "@@" and the
  // version.
  const std::regex line(R"(^[0-9a-f]+ (\w) ([^@\s]+)(@@?)?(\S*)$)");
  while (fgets(buf, sizeof buf, nm)) {
    std::string text(buf);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    if (m[1] == "A" && m[2].str().rfind("TESSEL_1", 0) == 0) continue;  // a version node
    // "@@" marks the default version, the one a newly linked program binds to.
    EXPECT_EQ(m[3].str(), "@@") << text;
    exported[m[2]] = m[4];
  }
  // Checked before the maps are compared, so that a failed nm is not taken for missing exports.
  ASSERT_EQ(pclose(nm), 0);

  std::map<std::string, std::string> expected;
  for (auto& [name, entry] : table) expected[name] = entry.version;
  EXPECT_EQ(exported, expected);
}

}  // namespace
