/*
 * Checks how a word is matched against a keyword list, how a match becomes a backup type, how that
 * type and a directory's contents give a backup file name, and how a lone --version or --help is
 * answered. The code under test keeps its state in process globals (program name, backup_type,
 * simple_backup_suffix and getopt's variables), so tests set what they depend on before the call.
 * Calls that end the process run in a death test's child, where the exit status and standard error
 * are matched.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/child_exit.h"
#include "tests/support/host_double.h"
#include "tests/support/scratch_dir.h"
#include "tessel.h"

using tessel_test::CaptureFd;
using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::ScratchDir;

namespace {

// argmatch returns a position in this list, so the order fixes the expected numbers: never is 0, t
// is 4, numbered is 5. The null pointer ends the list.
const char* const kVersionWords[] = {"never", "simple", "nil", "existing", "t", "numbered", nullptr};

TEST(Argmatch, AcceptsExactWordsAndUniqueAbbreviations) {
  const char* const on_only[] = {"on", "only", nullptr};
  const char* const same_result[] = {"yes", "yeah", nullptr};
  // The exact word stands after a longer one that it begins, so a scan that settled at the first
  // prefix match would miss it: "ab" must give 1, not 0 or -2.
  const char* const exact_later[] = {"abc", "ab", nullptr};
  struct {
    const char* word;
    const char* const* keywords;
    int want;
  } cases[] = {
      {"sim", kVersionWords, 1},   {"ex", kVersionWords, 3},
      {"t", kVersionWords, 4},     {"n", kVersionWords, -2},  // never, nil, numbered
      {"x", kVersionWords, -1},    {"never", kVersionWords, 0},
      {"nevers", kVersionWords, -1},
      {"", kVersionWords, -2},     // a prefix of every keyword
      {"o", on_only, -2},          {"on", on_only, 0},  // exact beats a longer keyword
      {"ye", same_result, -2},     // ambiguous even if both meant the same
      {"ab", exact_later, 1},      {"a", exact_later, -2},
      {"NEVER", kVersionWords, -1},  // case counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(argmatch(c.word, c.keywords), c.want);
  }
}

TEST(InvalidArg, ReportsInvalidOrAmbiguousWithKindAndWord) {
  set_program_name("prog");
  CaptureFd err(2);
  // -1 and -2 are the values argmatch returns for no match and for several, and they choose
  // between the two wordings.
  invalid_arg("size", "x", -1);
  invalid_arg("colour", "re", -2);
  EXPECT_EQ(err.text(), "prog: invalid size `x'\nprog: ambiguous colour `re'\n");
}

TEST(GetVersion, GivesTheTypeOfTheKeyword) {
  struct {
    const char* keyword;
    int want;
  } cases[] = {
      {nullptr, 2}, {"", 2},  {"numbered", 3}, {"never", 1}, {"nil", 2},
      {"t", 3},     {"s", 1}, {"exi", 2},      {"nu", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword ? c.keyword : "(null)");
    EXPECT_EQ(get_version(c.keyword), c.want);
  }
}

TEST(GetVersionDeathTest, AnInvalidOrAmbiguousKeywordEndsWithStatusOne) {
  // The program name is set inside the statement because only the child process runs it; the
  // parent's name stays as it was.
  EXPECT_EXIT(
      {
        set_program_name("prog");
        get_version("bogus");
      },
      ::testing::ExitedWithCode(1), "^prog: invalid version control type `bogus'\n$");
  EXPECT_EXIT(
      {
        set_program_name("prog");
        get_version("n");
      },
      ::testing::ExitedWithCode(1), "^prog: ambiguous version control type `n'\n$");
}

// backup_type and simple_backup_suffix are the process's: each test puts
// them back.
class BackupName : public ::testing::Test {
 protected:
  void TearDown() override {
    backup_type = 0;
    simple_backup_suffix = "~";
  }
  void make(const std::vector<std::string>& names) {
    for (const auto& name : names) scratch.write(name);
  }
  // The backup name of scratch/file, as a name inside scratch.
  std::string backup_of_file() {
    // The result is the caller's to free, so it is copied first. Null becomes a text that the
    // memory test can compare.
    char* name = find_backup_file_name(scratch.path("file").c_str());
    if (name == nullptr) return "(null)";
    std::string text = name;
    free(name);
    std::string dir = scratch.path() + "/";
    // A name outside scratch comes back whole, so it fails the comparison instead of passing as a
    // bare name.
    return text.compare(0, dir.size(), dir) == 0 ? text.substr(dir.size()) : text;
  }
  ScratchDir scratch;
};

// Type 1 gives the simple name, type 2 does so unless a numbered backup exists, and the other
// values tried (0, 3 and 7) number. The new number is one above the highest found: with file.~1~
// and file.~7~ present, 7 + 1 gives file.~8~.
TEST_F(BackupName, FollowsTheTypeAndTheHighestNumberedBackup) {
  struct {
    int type;
    std::vector<std::string> present;
    const char* want;
  } cases[] = {
      {3, {"file", "file.~1~", "file.~7~", "file.~x~"}, "file.~8~"},
      {3, {"file"}, "file.~1~"},
      {0, {"file.~4~"}, "file.~5~"},  // the initial value numbers too
      {7, {}, "file.~1~"},
      {2, {"file"}, "file~"},
      {2, {"file.~2~"}, "file.~3~"},
      {1, {"file.~2~"}, "file~"},
      {3, {"file.~007~"}, "file.~8~"},
      // No closing "~", something after it, no digits, a sign, another
      // file's backup, other case: none counts.
      {3, {"file.~3", "file.~3~x", "file.~~", "file.~-4~", "xfile.~9~", "FILE.~9~", "file.~ 5~"},
       "file.~1~"},
      {2, {"file.~3", "file.~~"}, "file~"},
      // Past 32 bits the numbers go on; beyond 18 digits they are not counted.
      {3, {"file.~2147483647~"}, "file.~2147483648~"},
      {3, {"file.~4~", "file.~99999999999999999999~"}, "file.~5~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    // Files of earlier cases would count: file.~7~ from the first would turn the second's file.~1~
    // into file.~8~.
    std::filesystem::remove_all(scratch.path());
    std::filesystem::create_directory(scratch.path());
    make(c.present);
    backup_type = c.type;
    EXPECT_EQ(backup_of_file(), c.want);
  }
}

TEST_F(BackupName, SimpleNamesUseTheCurrentSuffix) {
  simple_backup_suffix = ".bak";
  backup_type = 1;
  EXPECT_EQ(backup_of_file(), "file.bak");
  backup_type = 2;
  EXPECT_EQ(backup_of_file(), "file.bak");
}

TEST_F(BackupName, AnUnreadableDirectoryOnlyMeansNoNumberedBackups) {
  backup_type = 3;
  // The directory is never created, so it cannot be listed and numbering starts at 1.
  std::string missing = scratch.path("missing/file");
  char* name = find_backup_file_name(missing.c_str());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name), missing + ".~1~");
  free(name);
}

// file.~5~ has been read before either failure, yet the answer is file.~1~, not file.~6~: a
// listing that ended in an error counts for nothing. The directory must not stay open either.
TEST_F(BackupName, AFailedReadOrCloseForgetsTheNumbers) {
  make({"file.~5~"});
  backup_type = 3;
  // ".", ".." and file.~5~ are read first, whatever their order: the 4th
  // read is the one that would end the list.
  struct {
    HostCall call;
    int nth;
  } cases[] = {{HostCall::closedir, 1}, {HostCall::readdir, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(tessel_test::host_call_name(c.call));
    HostDouble host;
    host.fail({c.call}, c.nth, EIO);
    EXPECT_EQ(backup_of_file(), "file.~1~");
    EXPECT_TRUE(host.fired());
    EXPECT_EQ(host.open_descriptors(), 0);
  }
}

TEST_F(BackupName, NoMemoryAtAnyAllocationGivesNullAndFreesTheRest) {
  make({"file.~5~"});
  for (int type : {1, 2, 3}) {
    backup_type = type;
    for (int nth = 1;; ++nth) {  // fail allocation 1, 2, ... until none fails
      SCOPED_TRACE("type " + std::to_string(type) + ", allocation " + std::to_string(nth));
      HostDouble host;
      host.fail({HostCall::malloc}, nth, ENOMEM);
      // Cleared so that the ENOMEM checked below comes from this call.
      errno = 0;
      std::string got = backup_of_file();
      // When nothing failed, the call made fewer than nth allocations, and each of them has had
      // its turn. An nth above 1 shows that at least one was made to fail.
      if (!host.fired()) {
        EXPECT_GT(nth, 1);
        EXPECT_NE(got, "(null)");
        break;
      }
      EXPECT_EQ(got, "(null)");
      EXPECT_EQ(errno, ENOMEM);
      EXPECT_EQ(host.live_allocations(), 0);
      EXPECT_EQ(host.open_descriptors(), 0);
    }
  }
}

// What a program's usage procedure does: say so and end the process, or
// (the misbehaving kind) return.
void usage_exits(int status) {
  printf("usage %d\n", status);
  // 3 differs from the 0 of a printed version and the 9 of a plain return, so the status tells
  // which way the child ended.
  exit(3);
}
void usage_returns(int status) { printf("usage %d\n", status); }

// Runs parse_long_options on {"prog", WORD} in a child whose standard output
// goes to the standard error that the death test reads.
void parse_in_child(const char* word, void (*usage)(int)) {
  dup2(2, 1);
  char prog[] = "prog";
  std::string copy = word;
  char* argv[] = {prog, copy.data(), nullptr};
  parse_long_options(2, argv, "cmd", "1.0", usage);
  fflush(stdout);
  tessel_test::exit_child(9);  // returned
}

TEST(ParseLongOptionsDeathTest, VersionPrintsAndHelpCallsUsage) {
  EXPECT_EXIT(parse_in_child("--version", usage_exits), ::testing::ExitedWithCode(0),
              "^cmd - 1\\.0\n$");
  EXPECT_EXIT(parse_in_child("--v", usage_exits), ::testing::ExitedWithCode(0), "^cmd - 1\\.0\n$");
  EXPECT_EXIT(parse_in_child("--help", usage_exits), ::testing::ExitedWithCode(3), "^usage 0\n$");
  EXPECT_EXIT(parse_in_child("--he", usage_exits), ::testing::ExitedWithCode(3), "^usage 0\n$");
  // When usage returns, the call goes on to print the version and exits with 0, so both lines
  // appear.
  EXPECT_EXIT(parse_in_child("--help", usage_returns), ::testing::ExitedWithCode(0),
              "^usage 0\ncmd - 1\\.0\n$");
}

TEST(ParseLongOptions, AnythingElseReturnsQuietlyWithTheScanStateAsItWas) {
  struct {
    std::vector<std::string> words;
  } cases[] = {
      {{"prog", "--version", "x"}}, {{"prog", "-v"}}, {{"prog", "-h"}}, {{"prog", "--bogus"}},
      {{"prog", "x"}},              {{"prog", "--"}}, {{"prog"}},       {{"prog", "--help=x"}},
  };
  for (auto& c : cases) {
    // The remainder keeps the index in range for the case with one word: 1 % 1 is 0 and names
    // "prog", while 1 % 2 is 1 and names the argument.
    SCOPED_TRACE(c.words[1 % c.words.size()]);
    std::vector<char*> argv;
    for (auto& w : c.words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // These are marks. A scan moves optind and may change the other two, so finding them again
    // afterwards shows that the state was put back.
    optind = 0;
    opterr = 5;
    optopt = 6;
    CaptureFd out(1), err(2);
    parse_long_options(static_cast<int>(c.words.size()), argv.data(), "cmd", "1.0",
                       usage_exits);
    EXPECT_EQ(optind, 0);
    EXPECT_EQ(opterr, 5);
    EXPECT_EQ(optopt, 6);  // the rejected -v, --bogus and --help=x are not left there
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "");
  }
  // 1 is getopt's default, so later tests in this process do not inherit the mark.
  opterr = 1;
}

TEST(ParseLongOptions, TheProgramsOwnScanStartsAfreshAfterwards) {
  char prog[] = "prog", v[] = "-v";
  char* argv[] = {prog, v, nullptr};
  // With glibc, 0 makes the next scan start from the first argument. The -v that
  // parse_long_options passed over must still be found by the program's own getopt, which then
  // ends with optind at 2, the argument count.
  optind = 0;
  parse_long_options(2, argv, "cmd", "1.0", usage_exits);
  EXPECT_EQ(getopt(2, argv, "v"), 'v');
  EXPECT_EQ(getopt(2, argv, "v"), -1);
  EXPECT_EQ(optind, 2);
}

}  // namespace
