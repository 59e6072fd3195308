#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/env_var.h"
#include "tessel.h"

using tessel_test::CaptureFd;
using tessel_test::EnvVar;

namespace {

enum class Entry { short_only, long_opts, long_only };

// One whole scan: every result with its optarg ("x", "x=file", "1=a", "?"),
// then the vector as left behind, optind, and what was printed. optopt is
// '#' before the scan and noted after every result.
struct Scan {
  std::string results;
  std::string optopts;
  std::string vector;
  int optind_at_end = 0;
  std::string err;
};

int flag_target = 0;
const struct option kDateOptions[] = {
    {"date", required_argument, nullptr, 'd'},
    {"file", required_argument, nullptr, 'f'},
    {"set", required_argument, nullptr, 's'},
    {"uct", no_argument, nullptr, 'u'},
    {"utc", no_argument, nullptr, 'u'},
    {"universal", no_argument, nullptr, 'u'},
    {"help", no_argument, &flag_target, 7},
    {"opt", optional_argument, nullptr, 'o'},
    {nullptr, 0, nullptr, 0},
};

Scan run_scan(std::vector<std::string> words, const char* optstring,
              Entry entry = Entry::short_only, const struct option* longopts = kDateOptions) {
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  Scan scan;
  CaptureFd err(2);
  optind = 0;
  optopt = '#';
  for (int guard = 0; guard < 100; ++guard) {
    int index = -1;
    int c = entry == Entry::short_only ? getopt(argc, argv.data(), optstring)
            : entry == Entry::long_opts
                ? getopt_long(argc, argv.data(), optstring, longopts, &index)
                : getopt_long_only(argc, argv.data(), optstring, longopts, &index);
    if (c == -1) break;
    if (!scan.results.empty()) scan.results += ' ';
    scan.results += c < 32 ? std::to_string(c) : std::string(1, static_cast<char>(c));
    if (index >= 0) scan.results += "#" + std::to_string(index);
    if (optarg != nullptr) scan.results += std::string("=") + optarg;
    if (!scan.optopts.empty()) scan.optopts += ' ';
    scan.optopts += optopt < 32 ? std::to_string(optopt) : std::string(1, static_cast<char>(optopt));
  }
  scan.err = err.text();
  scan.optind_at_end = optind;
  for (int i = 0; i < argc; ++i) scan.vector += (i ? " " : "") + std::string(argv[i]);
  return scan;
}

// Each test starts without POSIXLY_CORRECT, which it may set; the value the
// process had comes back afterwards.
class Getopt : public ::testing::Test {
 protected:
  void SetUp() override { opterr = 1; }
  EnvVar posixly_correct_{"POSIXLY_CORRECT", nullptr};
};

struct ScanCase {
  std::vector<std::string> argv;
  const char* optstring;
  Entry entry;
  const char* results;
  const char* vector;
  int optind;
  const char* err;
};

void check(const ScanCase& c) {
  std::string trace;
  for (auto& w : c.argv) trace += w + " ";
  SCOPED_TRACE(trace + "with \"" + c.optstring + "\"");
  Scan s = run_scan(c.argv, c.optstring, c.entry);
  EXPECT_EQ(s.results, c.results);
  EXPECT_EQ(s.vector, c.vector);
  EXPECT_EQ(s.optind_at_end, c.optind);
  EXPECT_EQ(s.err, c.err);
}

TEST_F(Getopt, OrderingsAndPermutation) {
  const ScanCase cases[] = {
      {{"prog"}, "x", Entry::short_only, "", "prog", 1, ""},
      {{"prog", "a", "-x", "b"}, "x", Entry::short_only, "x", "prog -x a b", 2, ""},
      // Everything after "--" is an operand; operands before it come first.
      {{"prog", "a", "b", "-x", "--", "c", "-y"}, "xy", Entry::short_only, "x",
       "prog -x -- a b c -y", 3, ""},
      {{"prog", "a", "b", "-x", "--", "c", "-y"}, "+xy", Entry::short_only, "",
       "prog a b -x -- c -y", 1, ""},
      {{"prog", "a", "-x"}, "-x", Entry::short_only, "1=a x", "prog a -x", 3, ""},
      {{"prog", "-", "-x"}, "x", Entry::short_only, "x", "prog -x -", 2, ""},
      {{"prog", "--"}, "x", Entry::short_only, "", "prog --", 2, ""},
      // Several runs of operands between options keep their relative order.
      {{"prog", "a", "-x", "b", "c", "-y", "d", "-x"}, "xy", Entry::short_only, "x y x",
       "prog -x -y -x a b c d", 4, ""},
      // An option's argument travels with it.
      {{"prog", "a", "-o", "file", "b"}, "o:", Entry::short_only, "o=file",
       "prog -o file a b", 3, ""},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(Getopt, PosixlyCorrectStopsAtTheFirstOperand) {
  setenv("POSIXLY_CORRECT", "", 1);  // presence counts, not the value
  check({{"prog", "a", "b", "-x", "--", "c", "-y"}, "xy", Entry::short_only, "",
         "prog a b -x -- c -y", 1, ""});
  check({{"prog", "-z"}, "x", Entry::short_only, "?", "prog -z", 2,
         "prog: illegal option -- z\n"});
}

TEST_F(Getopt, ShortOptionsClustersAndArguments) {
  const ScanCase cases[] = {
      {{"prog", "-ab"}, "ab", Entry::short_only, "a b", "prog -ab", 2, ""},
      {{"prog", "-ofile"}, "o:", Entry::short_only, "o=file", "prog -ofile", 2, ""},
      {{"prog", "-o", "file"}, "o:", Entry::short_only, "o=file", "prog -o file", 3, ""},
      {{"prog", "-aofile"}, "ao:", Entry::short_only, "a o=file", "prog -aofile", 2, ""},
      // An optional argument must be attached.
      {{"prog", "-ofile"}, "o::", Entry::short_only, "o=file", "prog -ofile", 2, ""},
      {{"prog", "-o", "file"}, "o::", Entry::short_only, "o", "prog -o file", 2, ""},
      // A required argument is taken whatever it looks like.
      {{"prog", "-d", "-x"}, "d:x", Entry::short_only, "d=-x", "prog -d -x", 3, ""},
      {{"prog", "-d"}, "d:", Entry::short_only, "?", "prog -d", 2,
       "prog: option requires an argument -- d\n"},
      {{"prog", "-d"}, ":d:", Entry::short_only, ":", "prog -d", 2,
       "prog: option requires an argument -- d\n"},
      {{"prog", "-d"}, "-:d:", Entry::short_only, ":", "prog -d", 2,
       "prog: option requires an argument -- d\n"},
      // An unknown letter inside a cluster leaves the rest to be scanned.
      {{"prog", "-zx"}, "x", Entry::short_only, "? x", "prog -zx", 2,
       "prog: invalid option -- z\n"},
      // ':' is never a letter, nor is the string's terminating NUL.
      {{"prog", "-:"}, "x:", Entry::short_only, "?", "prog -:", 2,
       "prog: invalid option -- :\n"},
      // Without a long table "--x" is a cluster of '-' and 'x'.
      {{"prog", "--x"}, "x", Entry::short_only, "? x", "prog --x", 2,
       "prog: invalid option -- -\n"},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(Getopt, OptErrZeroSilencesButKeepsResults) {
  opterr = 0;
  check({{"prog", "-z", "-d"}, "d:", Entry::short_only, "? ?", "prog -z -d", 3, ""});
  opterr = 0;
  check({{"prog", "--u", "--bogus"}, "", Entry::long_opts, "? ?", "prog --u --bogus", 3, ""});
}

TEST_F(Getopt, LongOptionsMatchExactlyOrByUniquePrefix) {
  const ScanCase cases[] = {
      {{"prog", "--da=x"}, "", Entry::long_opts, "d#0=x", "prog --da=x", 2, ""},
      {{"prog", "--date", "x"}, "", Entry::long_opts, "d#0=x", "prog --date x", 3, ""},
      {{"prog", "--date", "--help"}, "", Entry::long_opts, "d#0=--help",
       "prog --date --help", 3, ""},
      {{"prog", "--utc"}, "", Entry::long_opts, "u#4", "prog --utc", 2, ""},
      // Equal values do not make a shared prefix unambiguous.
      {{"prog", "--u"}, "", Entry::long_opts, "?", "prog --u", 2,
       "prog: option `--u' is ambiguous\n"},
      {{"prog", "--=x"}, "", Entry::long_opts, "?", "prog --=x", 2,
       "prog: option `--=x' is ambiguous\n"},
      {{"prog", "--help"}, "", Entry::long_opts, "0#6", "prog --help", 2, ""},
      {{"prog", "--help=x"}, "", Entry::long_opts, "?", "prog --help=x", 2,
       "prog: option `--help' doesn't allow an argument\n"},
      {{"prog", "--he=x"}, "", Entry::long_opts, "?", "prog --he=x", 2,
       "prog: option `--help' doesn't allow an argument\n"},
      {{"prog", "--dat"}, "", Entry::long_opts, "?", "prog --dat", 2,
       "prog: option `--dat' requires an argument\n"},
      {{"prog", "--dat"}, ":", Entry::long_opts, ":", "prog --dat", 2,
       "prog: option `--dat' requires an argument\n"},
      {{"prog", "--bogus=1"}, "", Entry::long_opts, "?", "prog --bogus=1", 2,
       "prog: unrecognized option `--bogus=1'\n"},
      // An optional argument comes only after "=".
      {{"prog", "--opt", "v"}, "", Entry::long_opts, "o#7", "prog --opt v", 2, ""},
      {{"prog", "--opt="}, "", Entry::long_opts, "o#7=", "prog --opt=", 2, ""},
      // A single dash starts short options only, with getopt_long.
      {{"prog", "-date"}, "d:", Entry::long_opts, "d=ate", "prog -date", 2, ""},
      // Long options permute like short ones.
      {{"prog", "a", "--utc", "b"}, "", Entry::long_opts, "u#4", "prog --utc a b", 2, ""},
  };
  for (const auto& c : cases) check(c);
}

// optopt names the letter that is unknown or lacks its argument, as the
// variable is documented to; a long option has no letter, so it names the
// record's val, and 0 when no one record was chosen. Recognised options
// leave it as it was.
TEST_F(Getopt, OptoptNamesWhatEachErrorWasAbout) {
  struct OptoptCase {
    std::vector<std::string> argv;
    const char* optstring;
    Entry entry;
    const char* results;
    const char* optopts;
  };
  const OptoptCase cases[] = {
      {{"prog", "-x", "-o", "v", "--utc"}, "xo:", Entry::long_opts, "x o=v u#4", "# # #"},
      {{"prog", "-z", "-x"}, "x", Entry::short_only, "? x", "z z"},
      {{"prog", "-xz", "-d"}, "xd:", Entry::short_only, "x ? ?", "# z d"},
      {{"prog", "-d"}, ":d:", Entry::short_only, ":", "d"},
      {{"prog", "-:"}, "x:", Entry::short_only, "?", ":"},
      {{"prog", "--x"}, "x", Entry::short_only, "? x", "- -"},
      {{"prog", "--bogus=1"}, "", Entry::long_opts, "?", "0"},
      {{"prog", "--u"}, "", Entry::long_opts, "?", "0"},  // three records
      {{"prog", "--dat"}, "", Entry::long_opts, "?", "d"},
      {{"prog", "--dat"}, ":", Entry::long_opts, ":", "d"},
      {{"prog", "--utc=1"}, "", Entry::long_opts, "?", "u"},
      {{"prog", "--help=x"}, "", Entry::long_opts, "?", "7"},  // a flag record's val
      {{"prog", "-zz"}, "x", Entry::long_only, "?", "0"},
      {{"prog", "-help=x"}, "", Entry::long_only, "?", "7"},
      {{"prog", "-d"}, "d:", Entry::long_only, "?", "d"},
      // The rest of the cluster, "y", is an unknown long name before all.
      {{"prog", "-xy"}, "x", Entry::long_only, "x ?", "# 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv[1]);
    Scan s = run_scan(c.argv, c.optstring, c.entry);
    EXPECT_EQ(s.results, c.results);
    EXPECT_EQ(s.optopts, c.optopts);
  }
  opterr = 0;  // silent, yet named all the same
  Scan s = run_scan({"prog", "-z", "--u", "-d"}, "d:", Entry::long_opts);
  EXPECT_EQ(s.results, "? ? ?");
  EXPECT_EQ(s.optopts, "z 0 d");
  EXPECT_EQ(s.err, "");
}

TEST_F(Getopt, FlagRecordStoresValueAndErrorsLeaveTheIndexAlone) {
  flag_target = 0;
  Scan s = run_scan({"prog", "--help"}, "", Entry::long_opts);
  EXPECT_EQ(s.results, "0#6");
  EXPECT_EQ(flag_target, 7);

  std::string a = "prog", b = "--bogus";
  char* argv[] = {a.data(), b.data(), nullptr};
  int index = 42;
  optind = 0;
  opterr = 0;
  EXPECT_EQ(getopt_long(2, argv, "", kDateOptions, &index), '?');
  EXPECT_EQ(index, 42);
  optind = 0;
  EXPECT_EQ(getopt_long(2, argv, "", kDateOptions, nullptr), '?');  // null index is fine
}

TEST_F(Getopt, SingleDashLongOptions) {
  const ScanCase cases[] = {
      {{"prog", "-date=x"}, "", Entry::long_only, "d#0=x", "prog -date=x", 2, ""},
      {{"prog", "-utc"}, "", Entry::long_only, "u#4", "prog -utc", 2, ""},
      // A lone known letter is a short option; a lone unknown one is tried long.
      {{"prog", "-u"}, "u", Entry::long_only, "u", "prog -u", 2, ""},
      {{"prog", "-h"}, "", Entry::long_only, "0#6", "prog -h", 2, ""},
      // No long match but a known letter first: a short cluster.
      {{"prog", "-xy"}, "xy", Entry::long_only, "x y", "prog -xy", 2, ""},
      {{"prog", "-zz"}, "x", Entry::long_only, "?", "prog -zz", 2,
       "prog: unrecognized option `-zz'\n"},
      {{"prog", "-help=x"}, "", Entry::long_only, "?", "prog -help=x", 2,
       "prog: option `-help' doesn't allow an argument\n"},
      {{"prog", "--utc"}, "u", Entry::long_only, "u#4", "prog --utc", 2, ""},
      {{"prog", "--xy"}, "xy", Entry::long_only, "?", "prog --xy", 2,
       "prog: unrecognized option `--xy'\n"},
  };
  for (const auto& c : cases) check(c);
}

TEST_F(Getopt, ResumedClusterIsFirstTriedAsALongName) {
  // "-xu" gives x, then "u" is tried as a long name: ambiguous among three.
  check({{"prog", "-xu"}, "xu", Entry::long_only, "x ?", "prog -xu", 2,
         "prog: option `-xu' is ambiguous\n"});
}

// A caller that moves optind in the middle of a cluster gets the rest of the
// cluster. The scanner looks at no element beyond the count, and at no byte
// past an element's NUL, to decide between a long and a short option: every
// element is allocated to its exact size, so the sanitizer build sees such a
// read.
TEST_F(Getopt, ResumedClusterAfterTheCallerMovedOptind) {
  const struct option alpha[] = {
      {"alpha", no_argument, nullptr, 'A'},
      {nullptr, 0, nullptr, 0},
  };
  struct Case {
    std::vector<const char*> argv;  // a null element stays null
    int argc;
    Entry entry;
    int moved_to;
    int optind_after;  // after the rest of the cluster; 0: not checked
  };
  const Case cases[] = {
      // Element 3 lies outside the count of 2; were it looked at, "--alpha"
      // would turn the rest of the cluster into a long option.
      {{"prog", "-ab", nullptr, "--alpha"}, 2, Entry::long_opts, 2, 0},
      {{"prog", "-ab", nullptr, "--alpha"}, 2, Entry::long_opts, 3, 0},
      // Single-dash long options, optind moved back onto a one-character or
      // an empty operand.
      {{"prog", "-ab", "x"}, 3, Entry::long_only, 2, 3},
      {{"prog", "-ab", ""}, 3, Entry::long_only, 2, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.argc) + " elements, optind moved to " +
                 std::to_string(c.moved_to) + (c.argv[2] ? std::string(", ") + c.argv[2] : ""));
    std::vector<std::unique_ptr<char[]>> elements;
    std::vector<char*> argv;
    for (const char* text : c.argv) {
      if (text == nullptr) {
        argv.push_back(nullptr);
        continue;
      }
      elements.emplace_back(new char[strlen(text) + 1]);
      memcpy(elements.back().get(), text, strlen(text) + 1);
      argv.push_back(elements.back().get());
    }
    argv.push_back(nullptr);
    auto next = [&] {
      return c.entry == Entry::long_opts
                 ? getopt_long(c.argc, argv.data(), "ab", alpha, nullptr)
                 : getopt_long_only(c.argc, argv.data(), "ab", alpha, nullptr);
    };
    CaptureFd err(2);
    optind = 0;
    EXPECT_EQ(next(), 'a');
    optind = c.moved_to;
    EXPECT_EQ(next(), 'b');
    if (c.optind_after != 0) {
      EXPECT_EQ(optind, c.optind_after);
    }
    EXPECT_EQ(next(), -1);
    EXPECT_EQ(err.text(), "");
  }
}

TEST_F(Getopt, OperandFlagsFromTheEnvironment) {
  std::string name = "_" + std::to_string(getpid()) + "_Xar_nonoption_argv_flags_";
  setenv(name.c_str(), "0010", 1);
  check({{"prog", "-x", "-y", "-x"}, "xy", Entry::short_only, "x x", "prog -x -x -y", 3, ""});
  setenv("POSIXLY_CORRECT", "1", 1);  // flags are not consulted afresh then
  unsetenv(name.c_str());
  check({{"prog", "-x", "a"}, "x", Entry::short_only, "x", "prog -x a", 2, ""});
  unsetenv("POSIXLY_CORRECT");
  check({{"prog", "-x", "-y", "-x"}, "xy", Entry::short_only, "x y x", "prog -x -y -x", 4, ""});
}

TEST_F(Getopt, FirstCallStartsAtElementOneAndRestartsOnZero) {
  std::string a = "-x", b = "-x";
  char* argv[] = {a.data(), b.data(), nullptr};  // element 0 looks like an option
  optind = 0;
  EXPECT_EQ(getopt(2, argv, "x"), 'x');
  EXPECT_EQ(optind, 2);
  EXPECT_EQ(getopt(2, argv, "x"), -1);
  optind = 0;
  EXPECT_EQ(getopt(2, argv, "x"), 'x');
}

// An optind past the count, or a negative one, names no element: the scan is
// over, and nothing before the vector is read or moved.
TEST_F(Getopt, OptindOutsideTheVectorEndsTheScan) {
  for (int moved_to : {5, -1}) {
    SCOPED_TRACE(moved_to);
    std::string before = "-y", prog = "prog", x = "-x", a = "a";
    // Element -1 of the vector is "-y", which must never be looked at.
    char* storage[] = {before.data(), prog.data(), x.data(), a.data(), nullptr};
    char** argv = storage + 1;
    CaptureFd err(2);
    optind = 0;
    EXPECT_EQ(getopt(3, argv, "x"), 'x');
    optind = moved_to;
    EXPECT_EQ(getopt(3, argv, "x"), -1);
    if (moved_to < 0) {
      EXPECT_EQ(optind, -1);  // left as the caller set it
    }
    EXPECT_EQ(storage[0], before.data());
    EXPECT_EQ(argv[0], prog.data());
    EXPECT_EQ(err.text(), "");
  }
}

}  // namespace
