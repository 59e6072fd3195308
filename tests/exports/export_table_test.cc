// The library's dynamic symbol table holds exactly the export table, each
// name at version TESSEL_1.
#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

std::map<std::string, int> read_export_table() {
  std::ifstream map(TESSEL_MAP_PATH);
  std::map<std::string, int> table;
  const std::regex line(R"(^\s+(\w+);\s+/\* ordinal (\d+) \*/)");
  for (std::string text; std::getline(map, text);) {
    std::smatch m;
    if (std::regex_search(text, m, line)) table[m[1]] = std::stoi(m[2]);
  }
  return table;
}

TEST(ExportTable, OrdinalsAreUniqueAndLeaveOutNineAndFortyThreeAndFour) {
  auto table = read_export_table();
  std::set<int> ordinals;
  for (auto& [name, ordinal] : table) EXPECT_TRUE(ordinals.insert(ordinal).second) << name;
  std::set<int> expected;
  for (int i = 1; i <= 91; ++i)
    if (i != 9 && i != 43 && i != 44) expected.insert(i);
  EXPECT_EQ(ordinals, expected);
}

// Callers bind by ordinal: a variable added later goes past the table's end.
TEST(ExportTable, ScannerVariablesKeepTheirOrdinals) {
  auto table = read_export_table();
  const std::map<std::string, int> variables = {
      {"optarg", 17}, {"opterr", 18}, {"optind", 19}, {"optopt", 91}};
  for (auto& [name, ordinal] : variables) EXPECT_EQ(table[name], ordinal) << name;
}

TEST(ExportTable, DynamicSymbolsAreExactlyTheBuiltExportsAtTessel1) {
  std::string command = "nm -D --defined-only '" TESSEL_LIBRARY_PATH "'";
  FILE* nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> exported;
  char buf[512];
  const std::regex line(R"(^[0-9a-f]+ (\w) ([^@\s]+)(@@?)?(\S*)$)");
  while (fgets(buf, sizeof buf, nm)) {
    std::string text(buf);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    if (m[1] == "A" && m[2] == "TESSEL_1") continue;  // the version node itself
    EXPECT_EQ(m[3].str() + m[4].str(), "@@TESSEL_1") << text;
    exported.insert(m[2]);
  }
  ASSERT_EQ(pclose(nm), 0);

  std::set<std::string> expected;
  for (auto& [name, ordinal] : read_export_table()) expected.insert(name);
  EXPECT_EQ(exported, expected);
}

}  // namespace
