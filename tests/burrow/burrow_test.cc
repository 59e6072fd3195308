// burrow as its users see it: the built program run in a scratch directory,
// its exit status and both streams compared exactly.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/catalogue_file.h"
#include "tests/support/damaged_catalogues.h"
#include "tests/support/files.h"
#include "tests/support/program_sweep.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

using tessel_test::as_nobody;
using tessel_test::base_image;
using tessel_test::catalogue_image;
using tessel_test::kDamages;
using tessel_test::kSmall;
using tessel_test::mode_of;
using tessel_test::preload_available;
using tessel_test::ReachableCopy;
using tessel_test::RunOptions;
using tessel_test::RunResult;
using tessel_test::run_program;
using tessel_test::ScratchDir;
using tessel_test::SweepCommand;
using tessel_test::SweepRun;
using tessel_test::sweep_program;
using tessel_test::write_catalogue;
using tessel_test::write_catalogue_file;

namespace {

const std::string kProg = BURROW_PATH;
const std::string kBanner = "\nXar corvale 3.14 - burrow\n\n";
const std::string kHint = "Try `" + kProg + " --help' for more information.\n";
// The help's body: one message of its own in the catalogue, after the usage line.
const std::string kHelpBody =
    "Create the DIRECTORY(ies), if they do not already exist.\n"
    "\n"
    "  -p, --parents     no error if existing, make parent directories as needed\n"
    "  -m, --mode=MODE   set permission mode (as in chmod), not rwxrwxrwx - umask\n"
    "      --verbose     print a message for each created directory\n"
    "      --help        display this help and exit\n"
    "      --version     output version information and exit\n";
const std::string kHelp = "Usage: " + kProg + " [OPTION] DIRECTORY...\n" + kHelpBody;

const std::vector<std::string> kEnglish = {"PATH=/usr/bin:/bin"};
const std::vector<std::string> kGerman = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LANGUAGE=de",
                                          "LOCALEDIR=" TESSEL_BINARY_DIR "/locale"};

std::string sys(int err) { return strerror(err); }

// Runs burrow (or PROGRAM) with ARGS in DIR under MASK.
RunResult burrow(const ScratchDir& dir, std::vector<std::string> args, mode_t mask = 022,
                 const std::vector<std::string>& env = kEnglish,
                 std::vector<std::string> prefix = {}, const std::string& program = kProg) {
  args.insert(args.begin(), program);
  RunOptions options;
  options.env = env;
  options.cwd = dir.path();
  options.prefix = std::move(prefix);
  mode_t saved = umask(mask);  // the child inherits it
  RunResult result = run_program(args, options);
  umask(saved);
  return result;
}

struct RunCase {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
  std::vector<std::string> absent;  // operands that must not have been made
  std::vector<std::pair<std::string, std::string>> links = {};  // symbolic link, target
};

void check(const RunCase& c, const std::vector<std::string>& env = kEnglish) {
  std::string trace;
  for (auto& a : c.args) trace += a + " ";
  SCOPED_TRACE(trace);
  ScratchDir dir;
  for (auto& [link, target] : c.links) {
    ASSERT_EQ(symlink(target.c_str(), dir.path(link).c_str()), 0) << link;
  }
  RunResult got = burrow(dir, c.args, 022, env);
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.out, c.out);
  EXPECT_EQ(got.err, c.err);
  for (auto& name : c.absent) EXPECT_EQ(mode_of(dir.path(name)), -1) << name;
}

TEST(Burrow, HelpVersionAndUsage) {
  const RunCase cases[] = {
      {{}, 0, kHelp, kBanner, {}},
      {{"-p"}, 0, kHelp, kBanner, {}},
      {{"--help", "x"}, 0, kHelp, kBanner, {"x"}},
      {{"--h", "x"}, 0, kHelp, kBanner, {"x"}},
      {{"x", "--help", "--version", "-p"}, 0, "burrow - Xar corvale 3.14\n", "", {"x"}},
      // An invalid mode is not looked at when there is no operand.
      {{"-m", "bad"}, 0, kHelp, kBanner, {}},
      {{"--ver", "x"}, 1, "", kProg + ": option `--ver' is ambiguous\n" + kBanner + kHint, {"x"}},
      {{"--v", "x"}, 1, "", kProg + ": option `--v' is ambiguous\n" + kBanner + kHint, {"x"}},
      {{"-z", "x"}, 1, "", kProg + ": invalid option -- z\n" + kBanner + kHint, {"x"}},
      {{"x", "-m"}, 1, "", kProg + ": option requires an argument -- m\n" + kBanner + kHint,
       {"x"}},
  };
  for (const auto& c : cases) check(c);
}

TEST(Burrow, OperandsSucceedOrFailOneByOne) {
  const RunCase cases[] = {
      {{"-m", "bad", "x"}, 1, "", kProg + ": invalid mode `bad'\n", {"x"}},
      {{"--m=u+q", "-p", "x"}, 1, "", kProg + ": invalid mode `u+q'\n", {"x"}},
      {{"--verbose", "x", "x", "y"}, 1, "",
       kProg + ": created directory `x'\n" + kProg + ": cannot make directory `x': " +
           sys(EEXIST) + "\n" + kProg + ": created directory `y'\n",
       {}},
      {{"-p", "--verbose", "a/b", "a/b", "a\\c"}, 0, "",
       kProg + ": created directory `a'\n" + kProg + ": created directory `a/b'\n" + kProg +
           ": created directory `a/c'\n",
       {}},
      {{"--p", "x", "x"}, 0, "", "", {}},
      // Backslashes are separators; messages show the converted operand.
      {{"a\\b"}, 1, "", kProg + ": cannot make directory `a/b': " + sys(ENOENT) + "\n", {"a"}},
      {{"-p", "..\\", "a/./b/"}, 0, "", "", {}},
      {{"-p", "/dev/null/x", "y"}, 1, "",
       kProg + ": `/dev/null' exists but is not a directory\n", {}},
      {{"/dev/null/x"}, 1, "", kProg + ": cannot make directory `/dev/null/x': " +
                                   sys(ENOTDIR) + "\n", {}},
      {{"-p", std::string(300, 'n') + "/x"}, 1, "",
       kProg + ": cannot create directory `" + std::string(300, 'n') + "': " +
           sys(ENAMETOOLONG) + "\n", {}},
      // A trailing separator names no further level: one report, naming the
      // operand as converted.
      {{"-p", "--verbose", "v1/v2/", "w1\\w2\\"}, 0, "",
       kProg + ": created directory `v1'\n" + kProg + ": created directory `v1/v2/'\n" +
           kProg + ": created directory `w1'\n" + kProg + ": created directory `w1/w2/'\n",
       {}},
      // mkdir would only say that loop1 exists.
      {{"-p", "loop1/x"}, 1, "",
       kProg + ": cannot create directory `loop1': " + sys(ELOOP) + "\n", {},
       {{"loop1", "loop2"}, {"loop2", "loop1"}}},
  };
  for (const auto& c : cases) check(c);
}

struct ModeCase {
  mode_t mask;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, int>> modes;
  std::string err = "";  // the reports of --verbose
};

TEST(Burrow, ModesFollowTheMaskAndTheModeExpression) {
  const ModeCase cases[] = {
      {022, {"d"}, {{"d", 0755}}},
      {022, {"-p", "a/b"}, {{"a", 0755}, {"a/b", 0755}}},
      // Parents always keep owner write and search.
      {0222, {"-p", "a/b"}, {{"a", 0755}, {"a/b", 0555}}},
      {077, {"-p", "a/b"}, {{"a", 0700}, {"a/b", 0700}}},
      {022, {"-m", "700", "-m", "755", "d"}, {{"d", 0755}}},
      {077, {"-m", "700", "--mode=755", "d"}, {{"d", 0755}}},
      {022, {"-m", "g+w", "d"}, {{"d", 0775}}},
      // The mode expression is for the last directory only.
      {0, {"-p", "-m", "go-w", "a/b"}, {{"a", 0777}, {"a/b", 0755}}},
      {022, {"-p", "-m", "500", "a/b"}, {{"a", 0755}, {"a/b", 0500}}},
      // The last directory named is the one before a trailing separator.
      {022, {"-p", "-m", "700", "m1/"}, {{"m1", 0700}}},
      {022, {"-p", "-m", "700", "bs1\\bs2\\"}, {{"bs1", 0755}, {"bs1/bs2", 0700}}},
      // A one-letter name: no parent to make, one report.
      {022, {"-p", "-m", "500", "--verbose", "d/"}, {{"d", 0500}},
       kProg + ": created directory `d/'\n"},
  };
  for (const auto& c : cases) {
    std::string trace = "mask " + std::to_string(c.mask);
    for (auto& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    ScratchDir dir;
    RunResult got = burrow(dir, c.args, c.mask);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, c.err);
    for (auto& [path, mode] : c.modes) EXPECT_EQ(mode_of(dir.path(path)), mode) << path;
  }
}

TEST(Burrow, RefusedCreationReportsTheSystemText) {
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // searchable, not writable, for nobody
  // nobody may not reach the build tree: it runs a copy.
  ReachableCopy copy(kProg, {TESSEL_LIBRARY_PATH});
  const std::string& prog = copy.program();
  const std::vector<std::string> env = {kEnglish[0], copy.library_path()};
  RunResult got = burrow(dir, {"x"}, 022, env, as_nobody(), prog);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, prog + ": cannot make directory `x': " + sys(EACCES) + "\n");
  got = burrow(dir, {"-p", "y/z"}, 022, env, as_nobody(), prog);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, prog + ": cannot create directory `y': " + sys(EACCES) + "\n");
  EXPECT_EQ(mode_of(dir.path("x")), -1);
  EXPECT_EQ(mode_of(dir.path("y")), -1);
}

TEST(Burrow, MessagesAreTranslatedWhenACatalogueIsFound) {
  const std::string de_help =
      "Aufruf: " + kProg + " [OPTION] VERZEICHNIS...\n"
      "Legt die VERZEICHNISse an, sofern sie noch nicht existieren.\n"
      "\n"
      "  -p, --parents     kein Fehler bei vorhandenen, übergeordnete nach Bedarf\n"
      "                    anlegen\n"
      "  -m, --mode=MODUS  Zugriffsrechte setzen (wie bei chmod), statt\n"
      "                    rwxrwxrwx - umask\n"
      "      --verbose     jedes angelegte Verzeichnis melden\n"
      "      --help        diese Hilfe anzeigen und beenden\n"
      "      --version     Versionsinformation anzeigen und beenden\n";
  const RunCase cases[] = {
      {{}, 0, de_help, kBanner, {}},
      {{"-z"}, 1, "",
       kProg + ": invalid option -- z\n" + kBanner + "„" + kProg + " --help“ gibt weitere Informationen.\n",
       {}},
      {{"-m", "bad", "x"}, 1, "", kProg + ": ungültiger Modus „bad“\n", {"x"}},
      {{"-p", "--verbose", "a/b"}, 0, "",
       kProg + ": Verzeichnis „a“ angelegt\n" + kProg + ": Verzeichnis „a/b“ angelegt\n", {}},
      // The version line is never translated.
      {{"--version"}, 0, "burrow - Xar corvale 3.14\n", "", {}},
  };
  for (const auto& c : cases) check(c, kGerman);

  // Without LOCALEDIR, the built program finds the build tree's catalogues
  // itself; LOCALEDIR naming a folder without them, or the C locale, gives
  // English.
  check({{"-m", "bad", "x"}, 1, "", kProg + ": ungültiger Modus „bad“\n", {"x"}},
        {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LANGUAGE=de"});
  check({{"-m", "bad", "x"}, 1, "", kProg + ": invalid mode `bad'\n", {"x"}},
        {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LANGUAGE=de", "LOCALEDIR=/nonexistent"});
  check({{"-m", "bad", "x"}, 1, "", kProg + ": invalid mode `bad'\n", {"x"}},
        {"PATH=/usr/bin:/bin", "LANGUAGE=de", "LOCALEDIR=" TESSEL_BINARY_DIR "/locale"});
}

// Standard output full (/dev/full) or closed ("" here).
struct OutputCase {
  std::vector<std::string> args;
  std::string stdout_path;
  int status;
  std::string err;
};

TEST(Burrow, OutputThatCannotBeWrittenIsAFailure) {
  const std::string full = kProg + ": write error: " + sys(ENOSPC) + "\n";
  const std::string closed = kProg + ": write error: " + sys(EBADF) + "\n";
  const OutputCase cases[] = {
      {{"--help"}, "/dev/full", 1, kBanner + full},
      {{"--version"}, "/dev/full", 1, full},
      {{}, "/dev/full", 1, kBanner + full},
      {{"--help"}, "", 1, kBanner + closed},
      {{"--version"}, "", 1, closed},
      // Nothing to write: a closed standard output does no harm.
      {{"-p", "--verbose", "x"}, "", 0, kProg + ": created directory `x'\n"},
      {{"x"}, "/dev/full", 0, ""},
  };
  for (const auto& c : cases) {
    std::string trace = c.stdout_path.empty() ? "closed:" : c.stdout_path + ":";
    for (auto& a : c.args) trace += " " + a;
    SCOPED_TRACE(trace);
    ScratchDir dir;
    RunOptions options;
    options.env = kEnglish;
    options.cwd = dir.path();
    options.stdout_path = c.stdout_path;
    std::vector<std::string> argv = {kProg};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    if (c.stdout_path.empty()) argv.insert(argv.begin(), {"sh", "-c", "exec \"$0\" \"$@\" >&-"});
    RunResult got = run_program(argv, options);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.err, c.err);
  }

  // The message is translated; the system's text is the C library's.
  ScratchDir dir;
  RunOptions options;
  options.env = kGerman;
  options.stdout_path = "/dev/full";
  RunResult got = run_program({kProg, "--version"}, options);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err.rfind(kProg + ": Schreibfehler: ", 0), 0u) << got.err;
}

// Translations that ask for other arguments than their messages: the
// message is printed instead, where the translation would have crashed
// the program or printed garbage.
TEST(Burrow, TranslationsWithOtherConversionsAreNotUsed) {
  std::string many_texts;
  for (int i = 0; i < 24; ++i) many_texts += "%s";
  ScratchDir locale;
  write_catalogue(locale.path(), "xx", "corvale",
                  {{"invalid mode `%s'", many_texts},
                   {"created directory `%s'", "angelegt%n"},
                   {"cannot make directory `%s'", "%d %ls"},
                   {"Try `%s --help' for more information.\n", "%1$s --help\n"},
                   // Usable: only a flag differs. The help body is a format too.
                   {"Usage: %s [OPTION] DIRECTORY...\n", "Aufruf: %-s [OPTION]\n"},
                   {kHelpBody, "Zu 100%% hilfreich.\n"}});
  // A help body with a conversion is no help body.
  write_catalogue(locale.path(), "yy", "corvale", {{kHelpBody, "Hilfe für %s\n"}});
  const std::vector<std::string> xx = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LANGUAGE=xx",
                                       "LOCALEDIR=" + locale.path()};
  const std::vector<std::string> yy = {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LANGUAGE=yy",
                                       "LOCALEDIR=" + locale.path()};
  const RunCase cases[] = {
      {{"-m", "bad", "x"}, 1, "", kProg + ": invalid mode `bad'\n", {"x"}},
      {{"--verbose", "x", "x"}, 1, "",
       kProg + ": created directory `x'\n" + kProg + ": cannot make directory `x': " +
           sys(EEXIST) + "\n",
       {}},
      {{"-z"}, 1, "", kProg + ": invalid option -- z\n" + kBanner + kHint, {}},
      {{}, 0, "Aufruf: " + kProg + " [OPTION]\nZu 100% hilfreich.\n", kBanner, {}},
  };
  for (const auto& c : cases) check(c, xx);
  check({{}, 0, kHelp, kBanner, {}}, yy);
}

// A damaged catalogue leaves burrow in English: it reports the failure
// for the second operand after making the first, where it used to die of
// a bad read or loop forever looking the message up. A translation that
// would print a wider field than its message is not used either.
TEST(Burrow, DamagedCataloguesLeaveTheEnglishMessages) {
  std::vector<std::pair<std::string, std::string>> catalogues;  // what, bytes
  for (const auto& d : kDamages) {
    std::string bytes = base_image(d.base);
    d.change(bytes);
    catalogues.emplace_back(d.what, bytes);
  }
  catalogues.emplace_back("a translation wider than its message",
                          catalogue_image({{"cannot make directory `%s'", "%2147483647s"}}));
  const std::string english = kProg + ": cannot make directory `missing/x': " + sys(ENOENT) + "\n";
  auto run = [](const std::string& bytes, const ScratchDir& dir) {
    ScratchDir locale;
    write_catalogue_file(locale.path(), "xx", "corvale", bytes);
    // A look-up that never ends is cut short rather than left to hang the suite.
    return burrow(dir, {"r1", "missing/x"}, 022,
                  {"PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "LANGUAGE=xx",
                   "LOCALEDIR=" + locale.path()},
                  {"timeout", "-s", "KILL", "60"});
  };
  for (const auto& [what, bytes] : catalogues) {
    SCOPED_TRACE(what);
    ScratchDir dir;
    RunResult got = run(bytes, dir);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, english);
    EXPECT_EQ(mode_of(dir.path("r1")) & 07777, 0755u);
  }
  // The sound catalogue they were made from is used.
  ScratchDir dir;
  RunResult got = run(catalogue_image(kSmall), dir);
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.err, kProg + ": kann Verzeichnis „missing/x“ nicht anlegen: " + sys(ENOENT) + "\n");
}

TEST(Burrow, ParallelRunsOnTheSamePathsAllSucceed) {
  // Several processes creating the same deep paths keep finding that a
  // directory they were about to make has just been made by another.
  std::vector<std::string> operands;
  for (const char* top : {"a", "b", "c"}) {
    std::string path = top;
    for (int level = 0; level < 40; ++level) path += "/d" + std::to_string(level);
    operands.push_back(path);
  }
  operands.insert(operands.begin(), "-p");
  constexpr int kRounds = 10;
  constexpr int kProcesses = 6;
  for (int round = 0; round < kRounds; ++round) {
    ScratchDir dir;
    std::vector<RunResult> results(kProcesses);
    std::vector<std::thread> runs;
    for (int i = 0; i < kProcesses; ++i)
      runs.emplace_back([&, i] {
        RunOptions options;
        options.env = kEnglish;
        options.cwd = dir.path();
        std::vector<std::string> args = operands;
        args.insert(args.begin(), kProg);
        results[i] = run_program(args, options);
      });
    for (auto& t : runs) t.join();
    for (int i = 0; i < kProcesses; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", process " + std::to_string(i));
      EXPECT_EQ(results[i].status, 0);
      EXPECT_EQ(results[i].err, "");
    }
    EXPECT_EQ(mode_of(dir.path(operands.back())), 0755);
  }
}

}  // namespace

namespace {

// Every host call that can fail, failed in turn (support/program_sweep.h):
// besides a status and a diagnostic for whatever went missing, no directory
// is reported made that is not there, and a run that succeeds made the path
// with its mode.
TEST(Burrow, EachFailingHostCallIsReportedAndNothingMissingIsReportedMade) {
  std::string why;
  if (!preload_available(&why)) GTEST_SKIP() << why;
  struct SweepCase {
    std::vector<std::string> args;
    const char* made;  // made with mode 0700 when the run succeeds, or null
  };
  const SweepCase cases[] = {
      {{"-p", "-m", "700", "--verbose", "a/b/c"}, "a/b/c"},
      {{"--help"}, nullptr},  // output on standard output
  };
  const std::regex report("created directory `([^']*)'");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::unique_ptr<ScratchDir> dir;
    int points = sweep_program(
        [&] {
          dir = std::make_unique<ScratchDir>();
          SweepCommand command;
          command.argv = {kProg};
          command.argv.insert(command.argv.end(), c.args.begin(), c.args.end());
          command.options.env = kEnglish;
          command.options.cwd = dir->path();
          return command;
        },
        [&](const SweepRun& run, const SweepRun&) {
          const std::string& err = run.result.err;
          for (std::sregex_iterator it(err.begin(), err.end(), report), end; it != end; ++it) {
            struct stat st;
            std::string made = (*it)[1];
            EXPECT_TRUE(stat(dir->path(made).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                << made << " reported made";
          }
          if (run.result.status == 0 && c.made != nullptr) {
            EXPECT_EQ(mode_of(dir->path(c.made)), 0700);
          }
        });
    std::cout << "[ sweep    ] burrow";
    for (auto& a : c.args) std::cout << " " << a;
    std::cout << ": " << points << " failure points\n";
  }
}

}  // namespace
