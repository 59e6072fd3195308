// The date program end to end: help and version texts, option checks,
// display layouts and modifiers, date files, write errors and the clock.
// Every run of the program goes through `unshare -U -r`, where setting the
// clock fails with EPERM; the other ways setting ends are scripted through
// the host preload library, which then does not make the call.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program_sweep.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

using tessel_test::Preloaded;
using tessel_test::preload_available;
using tessel_test::RunOptions;
using tessel_test::RunResult;
using tessel_test::ScratchDir;
using tessel_test::SweepCommand;
using tessel_test::SweepRun;
using tessel_test::sweep_program;

const std::string kDate = DATE_PATH;
// 2021-06-01 20:53:44 UTC, 1622580824 seconds; a Tuesday in UTC and in New
// York (16:53:44 EDT), a Wednesday in Tokyo (05:53:44 JST).
const std::string kMail = "Wed, 02 Jun 2021 05:53:44 +0900";

// Whether this machine lets an unprivileged user namespace be made. Without
// it the program is not run at all: nothing here may reach the real clock.
bool user_namespaces_work() {
  static const bool work = tessel_test::run_program({"unshare", "-U", "-r", "true"}).status == 0;
  return work;
}

RunResult run_date(const std::vector<std::string>& args, const std::string& tz = "UTC0",
                   RunOptions options = {}) {
  if (!user_namespaces_work()) {
    ADD_FAILURE() << "`unshare -U -r true` fails here; the date tests need user namespaces";
    return {};
  }
  std::vector<std::string> argv = {kDate};
  argv.insert(argv.end(), args.begin(), args.end());
  options.env.push_back("TZ=" + tz);
  options.prefix.insert(options.prefix.begin(), {"unshare", "-U", "-r"});
  return tessel_test::run_program(argv, options);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string hint() { return "Try `" + kDate + " --help' for more information.\n"; }

const std::string kHelpHeader = "\nXar date, brindle 1.12\n\n";

std::string help_text() {
  return "Usage: " + kDate + " [OPTION]... [+FORMAT]\n  or:  " + kDate +
         " [OPTION] [MMDDhhmm[[CC]YY][.ss]]\n" +
         R"(
  -d, --date=STRING        display time described by STRING, not `now'
  -f, --file=DATEFILE      like --date once for each line of DATEFILE
  -s, --set=STRING         set time described by STRING
  -u, --utc, --universal   print or set Coordinated Universal Time
      --help               display this help and exit
      --version            output version information and exit

FORMAT controls the output.  The only valid option for the second form
specifies Coordinated Universal Time.  Interpreted sequences are:

  %%   a literal %
  %a   locale's abbreviated weekday name (Sun..Sat)
  %A   locale's full weekday name, variable length (Sunday..Saturday)
  %b   locale's abbreviated month name (Jan..Dec)
  %B   locale's full month name, variable length (January..December)
  %c   locale's date and time (Sat Nov 04 12:02:33 EST 1989)
  %d   day of month (01..31)
  %D   date (mm/dd/yy)
  %h   same as %b
  %H   hour (00..23)
  %I   hour (01..12)
  %j   day of year (001..366)
  %k   hour ( 0..23)
  %l   hour ( 1..12)
  %m   month (01..12)
  %M   minute (00..59)
  %n   a newline
  %p   locale's AM or PM
  %r   time, 12-hour (hh:mm:ss [AP]M)
  %s   seconds since 00:00:00, Jan 1, 1970 (a Xar extension)
  %S   second (00..61)
  %t   a horizontal tab
  %T   time, 24-hour (hh:mm:ss)
  %U   week number of year with Sunday as first day of week (00..53)
  %w   day of week (0..6);  0 represents Sunday
  %W   week number of year with Monday as first day of week (00..53)
  %x   locale's date representation (mm/dd/yy)
  %X   locale's time representation (%H:%M:%S)
  %y   last two digits of year (00..99)
  %Y   year (1970...)
  %Z   time zone (e.g., EDT), or nothing if no time zone is determinable

By default, `date' pads numeric fields with zeroes.  Xar `date'
recognizes the following nonstandard modifiers between `%' and a
numeric directive.

  `-' (hyphen) do not pad the field
  `_' (underscore) pad the field with spaces
)";
}

// ---- Help and version ---------------------------------------------------

TEST(DateHelp, FullHelpHasItsHeaderOnStderrAndExitsZero) {
  const std::vector<std::vector<std::string>> runs = {
      {"-?"},
      {"--help"},
      {"--h"},
      {"-d", "x", "-s", "y", "--help", "a", "b"},  // help before every check
      {"-?", "--version"},                         // -? ends the scan
      {"-?x"},
      {"-u?"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args[0]);
    RunResult r = run_date(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, help_text());
    EXPECT_EQ(r.err, kHelpHeader);
  }
}

TEST(DateHelp, ARejectedOptionGivesTheScannersMessageAndTheHint) {
  struct Case {
    std::vector<std::string> args;
    std::string scanner_message;  // after "PROGRAM: "
  };
  const Case cases[] = {
      {{"-x"}, "invalid option -- x\n"},
      {{"--u"}, "option `--u' is ambiguous\n"},  // uct, utc and universal
      {{"--bogus"}, "unrecognized option `--bogus'\n"},
      {{"-d"}, "option requires an argument -- d\n"},
      {{"--date"}, "option `--date' requires an argument\n"},
      {{"--utc=1"}, "option `--utc' doesn't allow an argument\n"},
      {{"--help=1"}, "option `--help' doesn't allow an argument\n"},
      {{"--version", "-x"}, "invalid option -- x\n"},  // a rejection stops the scan
      {{"-x", "--help"}, "invalid option -- x\n"},
      {{"-x?"}, "invalid option -- x\n"},  // rejected before -? is reached
      {{"-d", "x", "-s", "y", "-x"}, "invalid option -- x\n"},  // before the checks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    RunResult r = run_date(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kDate + ": " + c.scanner_message + hint());
  }
}

TEST(DateHelp, VersionWinsOverHelpAndOverWrongCombinations) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--v"}, {"--help", "--version"}, {"-d", "x", "-s", "y", "--version", "a", "b"}}) {
    RunResult r = run_date(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, "date - Xar brindle 1.12\n");
    EXPECT_EQ(r.err, "");
  }
}

// ---- Checks of the command line ------------------------------------------

const char kPrintAndSet[] = "the options to print and set the time may not be used together";
const char kTooMany[] = "too many non-option arguments";
const char kNotFormat[] =
    "when using the print, set time, or batch options, any\n"
    "non-option argument must be a format string beginning with `+'";
const char kFileAndDate[] = "neither print nor set options may be used when reading dates from a file";

TEST(DateChecks, WrongCombinationsAreReportedInTheirOrderWithTheHint) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The date texts are not dates and the operands not timestamps, so that
  // a check that let them through could not reach the clock either.
  const Case cases[] = {
      {{"-d", "x", "-s", "x"}, kPrintAndSet},  // even with the same text
      {{"-d", "x", "-s", "y", "a", "b"}, kPrintAndSet},
      {{"a", "b"}, kTooMany},
      {{"+%s", "+%s"}, kTooMany},
      {{"-f", "x", "-d", "y", "a", "b"}, kTooMany},
      {{"-d", "x", "a"}, kNotFormat},
      {{"-s", "x", "a"}, kNotFormat},
      {{"-f", "x", "a"}, kNotFormat},
      {{"-f", "x", "-d", "y", "a"}, kNotFormat},  // before the -f and -d check
      {{"-f", "x", "-d", "y"}, kFileAndDate},
      {{"-f", "x", "-s", "y", "+%s"}, kFileAndDate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunResult r = run_date(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kDate + ": " + c.message + "\n" + hint());
  }
}

// ---- Display ---------------------------------------------------------------

struct ShowCase {
  std::string tz;
  std::vector<std::string> args;
  std::string want;
};

TEST(DateShow, DefaultLayoutsLocalAndUniversal) {
  const ShowCase cases[] = {
      {"JST-9", {"-d", kMail}, "Wed Jun  2 05:53:44 JST 2021\n"},
      {"America/New_York", {"-d", kMail}, "Tue Jun  1 16:53:44 EDT 2021\n"},
      {"America/New_York", {"--date=Jan 5, 1999 10:00"}, "Tue Jan  5 10:00:00 EST 1999\n"},
      {"JST-9", {"-u", "-d", kMail}, "Tue Jun  1 20:53:44 UTC 2021\n"},
      {"JST-9", {"--ut", "-d", kMail}, "Tue Jun  1 20:53:44 UTC 2021\n"},
      {"JST-9", {"--uc", "-d", kMail}, "Tue Jun  1 20:53:44 UTC 2021\n"},
      {"JST-9", {"--un", "-d", kMail}, "Tue Jun  1 20:53:44 UTC 2021\n"},
      {"JST-9", {"-d", "1 Jan 1999 00:00", "-d", kMail}, "Wed Jun  2 05:53:44 JST 2021\n"},
      // A time without a zone shows the clock written, whatever the season now.
      {"Europe/Dublin", {"-d", "2020-07-15 12:00"}, "Wed Jul 15 12:00:00 IST 2020\n"},
      {"Europe/Dublin", {"-d", "2020-01-15 12:00"}, "Wed Jan 15 12:00:00 GMT 2020\n"},
      {"Australia/Lord_Howe", {"-d", "2020-07-15 12:00"}, "Wed Jul 15 12:00:00 +1030 2020\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz + " " + c.args.back());
    RunResult r = run_date(c.args, c.tz);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
  }
}

TEST(DateShow, FormatsAndModifiers) {
  // 2021-03-07 04:05:06 UTC is 1615089906, a Sunday, day 66 of its year.
  const std::string march = "2021-03-07 04:05:06";
  const ShowCase cases[] = {
      {"JST-9", {"-u", "-d", kMail, "+%s"}, "1622580824\n"},  // the true count under -u
      {"America/New_York", {"-d", kMail, "+%s"}, "1622580824\n"},
      {"UTC0", {"-d", march, "+%d|%-d|%_d|%e|%-e|%_e"}, "07|7| 7| 7|7| 7\n"},
      {"UTC0", {"-d", march, "+%H|%-H|%_H|%k|%-k|%I|%-l"}, "04|4| 4| 4|4|04|4\n"},
      {"UTC0", {"-d", march, "+%j|%-j|%_j|%m|%-m|%_m"}, "066|66| 66|03|3| 3\n"},
      {"UTC0", {"-d", march, "+%D %T %y %U %W %w %p"}, "03/07/21 04:05:06 21 10 09 0 AM\n"},
      {"UTC0", {"-d", march, "+%%%n%t"}, "%\n\t\n"},
      {"UTC0", {"-d", march, "+"}, "\n"},  // an empty format: an empty line
      // A zone whose abbreviation is empty: the expansion is empty, not too
      // long, and the line stays empty.
      {"<>0", {"-d", march, "+%Z"}, "\n"},
      {"<>0", {"-d", march, "+[%Z]"}, "[]\n"},
      {"UTC0", {"-d", march, "+plain text"}, "plain text\n"},
      // A zone that counts leap seconds shows the clock 27 seconds behind a
      // plain count (the leap seconds of 1972 to 2016); %s is the instant
      // alone and among other directives (once 1622580797 there).
      {"right/UTC", {"-d", kMail, "+%s"}, "1622580824\n"},
      {"right/UTC", {"-d", kMail, "+%s %T"}, "1622580824 20:53:17\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = run_date(c.args, c.tz);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
  }
}

TEST(DateShow, ExpansionsBeyondTwoHundredBytesPrintWhole) {
  // 199, 200 and 201 bytes straddle the first buffer (the NUL needs a byte),
  // the others later sizes of a buffer that doubles or grows by steps.
  for (size_t n : {199, 200, 201, 399, 400, 401, 1599, 1600, 1601, 2000}) {
    std::string format = "+", want;
    for (size_t i = 0; i < n; ++i) {
      format += i % 2 ? "x" : "%%";
      want += i % 2 ? "x" : "%";
    }
    RunResult r = run_date({"-d", kMail, format});
    EXPECT_EQ(r.status, 0) << n;
    EXPECT_EQ(r.out, want + "\n") << n;
  }
  std::string format = "+", want;
  for (int i = 0; i < 60; ++i) {
    format += "%A %B,";
    want += "Tuesday June,";
  }
  EXPECT_EQ(run_date({"-d", kMail, format}).out, want + "\n");

  // About 1 MB: %c in the C locale is the 24 bytes written here by hand.
  format = "+";
  want.clear();
  for (int i = 0; i < 41667; ++i) {
    format += "%c";
    want += "Tue Jun  1 20:53:44 2021";
  }
  RunResult r = run_date({"-u", "-d", kMail, format});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.size(), want.size() + 1);
  EXPECT_TRUE(r.out == want + "\n");  // not printed: a megabyte of text

  // Fields wider than the first buffer, written by hand: the day padded
  // with zeros, the minute (0) with spaces.
  r = run_date({"-u", "-d", "2021-06-02", "+[%512d]"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[" + std::string(510, '0') + "02]\n");
  r = run_date({"-u", "-d", "2021-06-02", "+%_3000M|%Y"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(2999, ' ') + "0|2021\n");
}

TEST(DateShow, TheCurrentTimeWithoutArguments) {
  RunResult r = run_date({}, "JST-9");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      r.out, "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z][a-z] [ 1-3][0-9] "
             "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] JST 20[0-9][0-9]\n"))
      << r.out;
  r = run_date({"-u", "+%Z|%s"}, "JST-9");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(testing::internal::RE::FullMatch(r.out, "GMT\\|[0-9]+\n")) << r.out;
}

TEST(DateShow, AnInvalidDateIsReportedWithItsText) {
  for (const std::string text : {"not a date", "2/30/1995", "25:00", "2024-03-10T", "@12abc",
                                 "2024-03-10T10:00+05:60", "10:00.5"}) {
    RunResult r = run_date({"-d", text, "+%s"});
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kDate + ": invalid date `" + text + "'\n");
  }
}

// date with ARGS and its standard output on a full device: status 2 and the
// system's text.
void expect_write_error(const std::vector<std::string>& args) {
  RunOptions options;
  options.stdout_path = "/dev/full";
  RunResult r = run_date(args, "UTC0", options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, kDate + ": write error: No space left on device\n");
}

TEST(DateShow, AWriteErrorAtTheEndGivesStatusTwo) {
  const std::vector<std::vector<std::string>> runs = {{"-d", kMail}, {}, {"--version"}};
  for (const auto& args : runs) expect_write_error(args);
}

// ---- Date files --------------------------------------------------------------

TEST(DateFile, ConvertsEachLineAndReportsInvalidOnesWithTheirNewline) {
  ScratchDir dir;
  write_file(dir.path("dates"), "2021-03-07 04:05:06\nnot a date\n" + kMail + "\n\n2/30/95");
  RunResult r = run_date({"-f", dir.path("dates"), "+%s"});
  EXPECT_EQ(r.status, 1);
  // An empty line is local midnight of today: only its shape is known.
  std::string first = "1615089906\n1622580824\n";
  ASSERT_EQ(r.out.compare(0, first.size(), first), 0) << r.out;
  EXPECT_TRUE(testing::internal::RE::FullMatch(r.out.substr(first.size()), "[0-9]+00\n")) << r.out;
  EXPECT_EQ(r.err, kDate + ": invalid date `not a date\n'\n" + kDate + ": invalid date `2/30/95'\n");
}

TEST(DateFile, AllValidLinesConvertWithTheDefaultLayoutAndStatusZero) {
  ScratchDir dir;
  write_file(dir.path("dates"), kMail + "\n" + kMail + "\n");
  RunResult r = run_date({"--file=" + dir.path("dates")}, "JST-9");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Wed Jun  2 05:53:44 JST 2021\nWed Jun  2 05:53:44 JST 2021\n");
  EXPECT_EQ(r.err, "");
  r = run_date({"-u", "-f", dir.path("dates")}, "JST-9");
  EXPECT_EQ(r.out, "Tue Jun  1 20:53:44 UTC 2021\nTue Jun  1 20:53:44 UTC 2021\n");
}

// What %Y-%m-%dT%H:%M:%S%:z writes reads back as the same instant: the
// benchmark's mail and change-log corpus, in zones with daylight saving,
// with a quarter-hour offset, and UTC.
TEST(DateFile, ColonZoneLayoutReadsBackAsTheSameInstant) {
  if (!user_namespaces_work()) GTEST_SKIP() << "`unshare -U -r true` fails here";
  ScratchDir dir;
  RunOptions shell;
  shell.env = {"PATH=/usr/local/bin:/usr/bin:/bin"};
  RunResult corpus = tessel_test::run_program(
      {"sh", TESSEL_SOURCE_DIR "/bench/date_corpus.sh", "real", "3000"}, shell);
  ASSERT_EQ(corpus.status, 0) << corpus.err;
  write_file(dir.path("dates"), corpus.out);
  for (const char* tz : {"America/New_York", "Asia/Kathmandu", "UTC0"}) {
    SCOPED_TRACE(tz);
    RunResult seconds = run_date({"-f", dir.path("dates"), "+%s"}, tz);
    RunResult written = run_date({"-f", dir.path("dates"), "+%Y-%m-%dT%H:%M:%S%:z"}, tz);
    ASSERT_EQ(seconds.status, 0) << seconds.err;
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(testing::internal::RE::PartialMatch(
        written.out, "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[-+][0-9]{2}:[0-9]{2}\n"))
        << written.out.substr(0, 40);
    write_file(dir.path("written"), written.out);
    RunResult read_back = run_date({"-f", dir.path("written"), "+%s"}, "UTC0");
    EXPECT_EQ(read_back.status, 0);
    EXPECT_EQ(read_back.err, "");
    EXPECT_TRUE(read_back.out == seconds.out) << "the instants differ";
  }
}

TEST(DateFile, DashReadsStandardInput) {
  RunOptions options;
  options.input = kMail + "\nxyzzy\n";
  RunResult r = run_date({"-f", "-", "+%s"}, "UTC0", options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1622580824\n");
  EXPECT_EQ(r.err, kDate + ": invalid date `xyzzy\n'\n");
}

TEST(DateFile, AnEmptyFilePrintsNothing) {
  ScratchDir dir;
  write_file(dir.path("empty"), "");
  RunResult r = run_date({"-f", dir.path("empty")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(DateFile, AFileThatCannotBeReadOrClosedFails) {
  ScratchDir dir;
  struct Case {
    std::string name;
    bool stdin_closed;
    int status;
    std::string message;  // after "PROGRAM: "
  };
  const Case cases[] = {
      {dir.path("missing"), false, 1, dir.path("missing") + ": No such file or directory"},
      {dir.path(), false, 1, dir.path() + ": Is a directory"},
      // Standard input closed: closing it fails, and that failure is
      // reported once, with status 2.
      {"-", true, 2, "standard input: Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    if (c.stdin_closed) options.prefix = {"sh", "-c", "exec \"$@\" 0<&-", "sh"};
    RunResult r = run_date({"-f", c.name}, "UTC0", options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kDate + ": " + c.message + "\n");
  }
}

TEST(DateFile, LinesOfAnyLengthAreTakenWhole) {
  ScratchDir dir;
  // Dates that cross the reader's blocks, lines too long to be a date (still
  // quoted whole, up to a NUL as every quoted text, and the NUL of one such
  // line stops nothing of the next), and a last line without its newline.
  const std::string junk(200000, 'z');
  const std::string more_junk(70000, 'y');
  const std::string nul(1, '\0');
  const std::string text = std::string(40000, ' ') + kMail + "\n" + junk + "\n" + kMail +
                           std::string(30000, ' ') + "\nab" + nul + std::string(100000, 'q') +
                           "\n" + more_junk + "\nab" + nul + "cd\nlast";
  write_file(dir.path("long"), text);
  RunResult r = run_date({"-f", dir.path("long"), "+%s"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1622580824\n1622580824\n");
  EXPECT_EQ(r.err, kDate + ": invalid date `" + junk + "\n'\n" + kDate + ": invalid date `ab'\n" +
                       kDate + ": invalid date `" + more_junk + "\n'\n" + kDate +
                       ": invalid date `ab'\n" + kDate + ": invalid date `last'\n");
}

// The dates tests/date/date_file_expect.py writes for RANGE ("": across
// 1970..2037, "wide": across 1900..2100; each with the seconds around the
// zone changes of its zones, written with explicit offsets) shown in many
// formats in each of ZONES (and with TZ unset and with -u), against the
// lines the script computes with Python's datetime and zoneinfo, field by
// field.
void expect_file_matches_python(const std::string& range, const std::vector<std::string>& zones) {
  if (!user_namespaces_work()) GTEST_SKIP() << "`unshare -U -r true` fails here";
  const std::string script = TESSEL_SOURCE_DIR "/tests/date/date_file_expect.py";
  const std::string path_env = "PATH=/usr/local/bin:/usr/bin:/bin";
  ScratchDir dir;
  RunOptions python;
  python.env = {path_env};
  std::vector<std::string> make = {"python3", script, "dates", dir.path("dates")};
  if (!range.empty()) make.push_back(range);
  RunResult made = tessel_test::run_program(make, python);
  if (made.status == 127) GTEST_SKIP() << "no python3 here";
  if (made.err.find("No module named 'zoneinfo'") != std::string::npos)
    GTEST_SKIP() << "python3 lacks zoneinfo";
  ASSERT_EQ(made.status, 0) << made.err;

  struct Case {
    std::string tz;  // empty: TZ unset
    bool universal;
    std::string format;  // empty: the default layout
  };
  const std::string every =
      "%a %A %b %B %d %e %H %I %j %k %l %m %M %p %S %U %w %W %y %Y %D %T %r %% %-d %_H %-j %_e";
  std::vector<Case> cases;
  std::vector<std::string> all_zones = zones;
  all_zones.push_back("");
  for (const std::string& tz : all_zones)
    for (const std::string format : {"", "%s", "%c", "%x %X", "%Z %z", every.c_str()})
      cases.push_back({tz, false, format});
  for (const std::string format : {"", "%s", "%Z %z|%H"})
    cases.push_back({zones.front(), true, format});

  std::vector<std::string> expect = {"python3", script, "expect", dir.path("dates"), dir.path()};
  for (const auto& c : cases) expect.insert(expect.end(), {c.tz, c.universal ? "1" : "0", c.format});
  RunResult expected = tessel_test::run_program(expect, python);
  ASSERT_EQ(expected.status, 0) << expected.err;

  for (size_t n = 0; n < cases.size(); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE("TZ=" + c.tz + (c.universal ? " -u" : "") + " +" + c.format);
    RunResult want;
    want.out = tessel_test::read_file(dir.path("want." + std::to_string(n)));
    std::vector<std::string> argv = {kDate};
    if (c.universal) argv.push_back("-u");
    argv.insert(argv.end(), {"-f", dir.path("dates")});
    if (!c.format.empty()) argv.push_back("+" + c.format);
    RunOptions options;
    if (!c.tz.empty()) options.env.push_back("TZ=" + c.tz);
    options.prefix = {"unshare", "-U", "-r"};
    RunResult got = tessel_test::run_program(argv, options);
    EXPECT_EQ(got.status, 0);
    EXPECT_TRUE(got.err.empty()) << got.err.substr(0, 500);  // can be thousands of lines
    ASSERT_EQ(std::count(got.out.begin(), got.out.end(), '\n'),
              std::count(want.out.begin(), want.out.end(), '\n'));
    // Line by line, so that a failure shows the first line that differs.
    size_t at = 0;
    while (at < want.out.size() && got.out.compare(at, want.out.find('\n', at) - at + 1, want.out,
                                                   at, want.out.find('\n', at) - at + 1) == 0)
      at = want.out.find('\n', at) + 1;
    if (at < want.out.size()) {
      size_t end = want.out.find('\n', at);
      ADD_FAILURE() << "want " << want.out.substr(at, end - at) << "\n got "
                    << got.out.substr(at, got.out.find('\n', at) - at);
    }
  }
}

TEST(DateFile, EveryLineMatchesAnIndependentConversion) {
  expect_file_matches_python("", {"America/New_York", "Australia/Lord_Howe"});
}

// From 1900 to 2100, in three zones whose rules changed often before 1970
// and go on changing after 2038.
TEST(DateFile, DatesFrom1900To2100MatchAnIndependentConversion) {
  expect_file_matches_python("wide", {"America/New_York", "Europe/London", "Australia/Lord_Howe"});
}

TEST(DateFile, WriteErrorsGiveStatusTwo) {
  // Output that fails as it goes and output that fails only when it is
  // written out at the end, in the default layout and as seconds.
  ScratchDir dir;
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += kMail + "\n";
  write_file(dir.path("many"), lines);
  write_file(dir.path("one"), kMail + "\n");
  for (const std::string name : {"many", "one"}) {
    for (const std::vector<std::string>& format : {std::vector<std::string>{}, {"+%s"}}) {
      SCOPED_TRACE(name + (format.empty() ? "" : " +%s"));
      std::vector<std::string> args = {"-f", dir.path(name)};
      args.insert(args.end(), format.begin(), format.end());
      expect_write_error(args);
    }
  }
  // Output that fails once (a full disk) and is written after that: the
  // status and the error are those of the first failure.
  std::string why;
  if (!preload_available(&why)) GTEST_SKIP() << why;
  Preloaded preloaded({"TESSEL_PRELOAD_FAIL=write#1=ENOSPC"});
  RunOptions options;
  options.env = {"TZ=UTC0"};
  options.prefix = {"unshare", "-U", "-r"};
  for (const std::string name : {"many", "one"}) {
    SCOPED_TRACE(name + ", failing once");
    RunResult r = tessel_test::run_program(preloaded.command({kDate, "-f", dir.path(name)}),
                                           options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, kDate + ": write error: No space left on device\n");
  }
}

TEST(DateFile, DiagnosticsKeepTheirPlaceAmongTheDatesInOneFile) {
  // Standard output and error are the same file: each diagnostic follows the
  // dates of the lines before it, though the dates leave in blocks.
  if (!user_namespaces_work()) GTEST_SKIP() << "`unshare -U -r true` fails here";
  ScratchDir dir;
  write_file(dir.path("dates"), "2021-03-07 04:05:06\nxyzzy\n" + kMail + "\nplugh\n");
  RunOptions options;
  options.env = {"TZ=UTC0"};
  options.prefix = {"unshare", "-U", "-r"};
  RunResult r = tessel_test::run_program(
      {"sh", "-c", "exec \"$0\" -f \"$1\" +%s 2>&1", kDate, dir.path("dates")}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1615089906\n" + kDate + ": invalid date `xyzzy\n'\n1622580824\n" + kDate +
                       ": invalid date `plugh\n'\n");
}

TEST(DateFile, ClosedStandardInputIsReportedOnceWithStatusTwo) {
  // Closing it fails, and that failure is the one diagnostic.
  if (!user_namespaces_work()) GTEST_SKIP() << "`unshare -U -r true` fails here";
  RunOptions options;
  options.env = {"TZ=UTC0"};
  options.prefix = {"unshare", "-U", "-r"};
  RunResult r =
      tessel_test::run_program({"sh", "-c", "exec \"$0\" -f - 0<&-", kDate}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kDate + ": standard input: Bad file descriptor\n");
}

// Every host call that can fail, failed in turn (support/program_sweep.h):
// besides a status and a diagnostic for whatever differs from the clean
// run, output that could not be written ends with status 2.
TEST(DateFile, EachFailingHostCallIsReported) {
  std::string why;
  if (!preload_available(&why)) GTEST_SKIP() << why;
  if (!user_namespaces_work()) GTEST_SKIP() << "`unshare -U -r true` fails here";
  // "tomorrow" needs the clock, which must not turn into some other time
  // when it cannot be read; the years alone stay the same from run to run.
  const std::string text = "2021-03-07 04:05:06\nnot a date\n" + kMail + "\ntomorrow\n";
  ScratchDir dir;
  write_file(dir.path("dates"), text);
  struct SweepCase {
    std::vector<std::string> args;
    std::string input;
  };
  const SweepCase cases[] = {
      {{"-f", dir.path("dates"), "+%Y"}, ""},
      {{"-f", "-", "+%Y"}, text},  // standard input, closed at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    int points = sweep_program(
        [&] {
          SweepCommand command;
          command.argv = {kDate};
          command.argv.insert(command.argv.end(), c.args.begin(), c.args.end());
          command.options.env = {"TZ=UTC0"};
          command.options.input = c.input;
          command.options.prefix = {"unshare", "-U", "-r"};
          return command;
        },
        [&](const SweepRun& run, const SweepRun&) {
          if (run.failed.rfind("write 1 ", 0) == 0 || run.failed.rfind("close 1 ", 0) == 0) {
            EXPECT_EQ(run.result.status, 2);
            EXPECT_NE(run.result.err.find(kDate + ": write error: Input/output error\n"),
                      std::string::npos);
          }
        });
    std::cout << "[ sweep    ] date " << c.args[0] << " " << c.args[1] << ": " << points
              << " failure points\n";
  }
}

// ---- Date files on several threads ---------------------------------------------
//
// A file longer than one read is converted on as many threads as the process
// may use; under `taskset -c 0` it has one processor, and so one thread.
// Both must show exactly the same.

int usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

// Runs date with ARGS in New York time, on one processor or on all the
// test may use, with standard error apart or in standard output's file.
// INPUT names the file standard input reads from (empty: none), which the
// harness would otherwise write through a pipe while the output waits.
RunResult run_date_on(const std::vector<std::string>& args, bool one_processor, bool one_file,
                      const std::string& input = "") {
  RunOptions options;
  options.env = {"TZ=America/New_York"};
  options.prefix = {"unshare", "-U", "-r"};
  if (one_processor) options.prefix.insert(options.prefix.end(), {"taskset", "-c", "0"});
  std::string redirect = one_file ? " 2>&1" : "";
  if (!input.empty()) redirect += " < \"$0\"";
  if (!redirect.empty())
    options.prefix.insert(options.prefix.end(),
                          {"sh", "-c", "exec \"$@\"" + redirect, input.empty() ? "sh" : input});
  std::vector<std::string> argv = {kDate};
  argv.insert(argv.end(), args.begin(), args.end());
  return tessel_test::run_program(argv, options);
}

bool can_run_on_several_processors(std::string* why) {
  if (!user_namespaces_work()) {
    *why = "`unshare -U -r true` fails here";
    return false;
  }
  if (usable_processors() < 2) {
    *why = "this process may use one processor only";
    return false;
  }
  if (tessel_test::run_program({"taskset", "-c", "0", "true"}).status != 0) {
    *why = "no taskset here";
    return false;
  }
  return true;
}

// The benchmarks' corpora, cut small, with what the threads must keep in
// place: invalid lines throughout (so at the edges of blocks too), an empty
// line, lines longer than the longest date text but shorter than a block,
// lines longer than a block (one with a NUL inside, where its quoted text
// ends), NUL bytes in short lines, and a last line without its newline.
// Returns the number of "xyzzy" lines.
int write_threads_fixture(const std::string& path) {
  const std::string corpus = TESSEL_SOURCE_DIR "/bench/date_corpus.sh";
  std::string text;
  for (const char* kind : {"real", "mixed"}) {
    RunResult r = tessel_test::run_program({"sh", corpus, kind, "9000"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Of the free-form texts, only those with a year: the others are read
    // relative to the clock, which moves between the runs compared.
    for (size_t at = 0; at < r.out.size();) {
      size_t end = r.out.find('\n', at) + 1;
      std::string line = r.out.substr(at, end - at);
      if (kind[0] == 'r' || line.find("19") != std::string::npos || line.find("95") != std::string::npos)
        text += line;
      at = end;
    }
  }
  std::string lines;
  int invalid = 0;
  size_t at = 0;
  for (int n = 0; at < text.size(); ++n) {
    size_t end = text.find('\n', at) + 1;
    lines.append(text, at, end - at);
    at = end;
    if (n % 97 == 0) {
      lines += "xyzzy " + std::to_string(n) + "\n";
      ++invalid;
    }
    if (n % 3001 == 0) lines += std::string(n % 2 == 0 ? 300000 : 100000, 'z') + "\n";
    if (n % 2003 == 0) lines += "ab" + std::string(1, '\0') + "cd\n";
    if (n == 5000) lines += "\n" + std::string(150000, 'q') + std::string(1, '\0') + "tail\n";
  }
  write_file(path, lines + kMail);
  return invalid;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DateFileThreads, ShowTheSameAsOneThread) {
  std::string why;
  if (!can_run_on_several_processors(&why)) GTEST_SKIP() << why;
  ScratchDir dir;
  const std::string path = dir.path("dates");
  const int invalid = write_threads_fixture(path);
  struct Case {
    std::vector<std::string> args;
    bool from_stdin;
  };
  const Case cases[] = {
      {{"-f", path}, false},
      {{"-f", path, "+%s"}, false},
      {{"-u", "-f", path, "+%Y-%m-%d %H:%M:%S %Z|%j"}, false},
      {{"-f", "-"}, true},
  };
  for (const Case& c : cases) {
    for (bool one_file : {false, true}) {
      SCOPED_TRACE(c.args.back() + (one_file ? " 2>&1" : ""));
      const std::string in = c.from_stdin ? path : "";
      RunResult one = run_date_on(c.args, true, one_file, in);
      RunResult all = run_date_on(c.args, false, one_file, in);
      EXPECT_EQ(one.status, 1);
      EXPECT_EQ(all.status, one.status);
      // Each invalid line was reported, in its place when in one file.
      EXPECT_EQ(occurrences(one_file ? one.out : one.err, ": invalid date `xyzzy "),
                static_cast<size_t>(invalid));
      EXPECT_TRUE(all.out == one.out) << "standard output differs";  // megabytes
      EXPECT_TRUE(all.err == one.err) << "standard error differs";
    }
  }
}

TEST(DateFileThreads, AWriteErrorStopsTheConversion) {
  // The invalid lines come long after the first block of output fails to be
  // written: they are never converted, so never reported.
  std::string why;
  if (!can_run_on_several_processors(&why)) GTEST_SKIP() << why;
  ScratchDir dir;
  std::string lines;
  for (int i = 0; i < 40000; ++i) lines += kMail + "\n";
  for (int i = 0; i < 50; ++i) lines += "xyzzy\n";
  write_file(dir.path("dates"), lines);
  for (bool one_processor : {true, false}) {
    SCOPED_TRACE(one_processor ? "one processor" : "every processor");
    RunOptions options;
    options.env = {"TZ=UTC0"};
    options.stdout_path = "/dev/full";
    options.prefix = {"unshare", "-U", "-r"};
    if (one_processor) options.prefix.insert(options.prefix.end(), {"taskset", "-c", "0"});
    RunResult r = tessel_test::run_program({kDate, "-f", dir.path("dates")}, options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, kDate + ": write error: No space left on device\n");
  }
}

// ---- Before 1970 and past 2038 ------------------------------------------------
// Values from Python's datetime and zoneinfo: 2240524800 is 2040-12-31
// 00:00:00 UTC, a Monday (19:00 EST on Sunday the 30th in New York).

// Runs date with ARGS under the preload library with SETTINGS.
RunResult run_preloaded_date(const std::vector<std::string>& args, const Preloaded& preloaded,
                             const std::string& tz) {
  std::vector<std::string> argv = {kDate};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.env = {"TZ=" + tz};
  options.prefix = {"unshare", "-U", "-r"};
  return tessel_test::run_program(preloaded.command(argv), options);
}

// Runs date with ARGS under the preload library with its clock at NOW.
RunResult run_date_at(const std::string& now, const std::vector<std::string>& args,
                      const std::string& tz) {
  return run_preloaded_date(args, Preloaded({"TESSEL_PRELOAD_NOW=" + now}), tz);
}

struct ClockCase {
  std::string now;
  std::string tz;
  std::vector<std::string> args;
  std::string want;
};

void expect_shown_at(const ClockCase& c) {
  SCOPED_TRACE(c.now + " TZ=" + c.tz + " " + (c.args.empty() ? "" : c.args.back()));
  RunResult r = run_date_at(c.now, c.args, c.tz);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, c.want);
  EXPECT_EQ(r.err, "");
}

// The current time past 2038 and just before 1970 (-1 is a time, not a
// clock that could not be read): once "invalid date `undefined'", status 1.
TEST(DateBeyond32Bits, TheCurrentTimePast2038AndBefore1970) {
  std::string why;
  if (!preload_available(&why)) GTEST_SKIP() << why;
  const ClockCase cases[] = {
      {"2240524800", "UTC0", {}, "Mon Dec 31 00:00:00 UTC 2040\n"},
      {"2240524800", "America/New_York", {}, "Sun Dec 30 19:00:00 EST 2040\n"},
      {"2240524800", "America/New_York", {"-u"}, "Mon Dec 31 00:00:00 UTC 2040\n"},
      {"2240524800", "America/New_York", {"+%s"}, "2240524800\n"},
      {"2240524800", "America/New_York", {"-u", "+%Z|%s|%A %j"}, "GMT|2240524800|Monday 366\n"},
      {"-1", "UTC0", {}, "Wed Dec 31 23:59:59 UTC 1969\n"},
      {"-1", "America/New_York", {"+%s %Z %Y"}, "-1 EST 1969\n"},
      // A clock no record can hold still has its count.
      {"9223372036854775807", "UTC0", {"+%s"}, "9223372036854775807\n"},
  };
  for (const ClockCase& c : cases) expect_shown_at(c);
  // Anything else of such a clock is no date, never a made-up one.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-u"}, {"+%Y"}}) {
    RunResult r = run_date_at("9223372036854775807", args, "UTC0");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kDate + ": invalid date `undefined'\n");
  }
}

// Texts read relative to a clock past 2038, one at a time and from a file.
TEST(DateBeyond32Bits, RelativeTextsWithTheClockPast2038) {
  std::string why;
  if (!preload_available(&why)) GTEST_SKIP() << why;
  const ClockCase cases[] = {
      {"2240524800", "UTC0", {"-d", "tomorrow"}, "Tue Jan  1 00:00:00 UTC 2041\n"},
      {"2240524800", "America/New_York", {"-u", "-d", "tomorrow"},
       "Tue Jan  1 00:00:00 UTC 2041\n"},
      {"2240524800", "UTC0", {"-d", "now", "+%s"}, "2240524800\n"},
      {"2240524800", "UTC0", {"-d", "+1 day", "+%s"}, "2240611200\n"},
  };
  for (const ClockCase& c : cases) expect_shown_at(c);
  ScratchDir dir;
  write_file(dir.path("dates"), "tomorrow\nnow\n2040-06-01 12:00 UTC\nnot a date\n");
  RunResult r = run_date_at("2240524800", {"-f", dir.path("dates"), "+%s"}, "UTC0");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2240611200\n2240524800\n2222164800\n");
  EXPECT_EQ(r.err, kDate + ": invalid date `not a date\n'\n");
  // A timestamp without a year takes the clock's, 2040.
  r = run_date_at("2240524800", {"06011200"}, "UTC0");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Fri Jun  1 12:00:00 UTC 2040\n");
  EXPECT_EQ(r.err, kDate + ": cannot set date: Operation not permitted\n");
}

// Dates before 1970 and after 2038, and the ends of the years 0100..9999.
TEST(DateBeyond32Bits, DatesBefore1970AndAfter2038) {
  const ShowCase cases[] = {
      {"America/New_York", {"-d", "2040-06-01"}, "Fri Jun  1 00:00:00 EDT 2040\n"},
      {"UTC0", {"-d", "2038-01-19 03:14:08 UTC", "+%s"}, "2147483648\n"},
      {"JST-9", {"-u", "-d", "1969-07-20 20:17 UTC"}, "Sun Jul 20 20:17:00 UTC 1969\n"},
      {"UTC0", {"-d", "1969-07-20 20:17 UTC", "+%s"}, "-14182980\n"},
      {"UTC0", {"-d", "1969-12-31 23:59:59 UTC", "+%s"}, "-1\n"},  // a time, not a failure
      {"UTC0", {"-d", "0100-01-01 00:00 UTC"}, "Fri Jan  1 00:00:00 UTC 100\n"},
      {"UTC0", {"-d", "9999-12-31 23:59:59 UTC", "+%s %A"}, "253402300799 Friday\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz + " " + c.args[c.args.size() > 2 ? c.args.size() - 2 : 1]);
    RunResult r = run_date(c.args, c.tz);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
  }
  RunResult r = run_date({"-d", "0099-12-31 00:00 UTC"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kDate + ": invalid date `0099-12-31 00:00 UTC'\n");
  // A two-digit 38 is 1938 (the window of the free-form parser), no longer
  // out of range.
  ScratchDir dir;
  write_file(dir.path("dates"), "1/1/38");
  r = run_date({"-f", dir.path("dates"), "+%s"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "-1009843200\n");
}

// ---- Setting the clock ---------------------------------------------------------

TEST(DateClock, WithoutTheRightToSetItTheTimeIsStillPrinted) {
  // In a user namespace the clock cannot be set: EPERM.
  const std::vector<std::vector<std::string>> runs = {
      {"-s", kMail}, {"--set=" + kMail}, {"060120532021.44"}, {"-u", "060120532021.44"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    RunResult r = run_date(args, "UTC0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Tue Jun  1 20:53:44 UTC 2021\n");
    EXPECT_EQ(r.err, kDate + ": cannot set date: Operation not permitted\n");
  }
}

// The hour that comes twice is its later instance however it is written:
// 01:30 EST (Python's zoneinfo, fold=1). Before, the compact form was left
// to mktime's guess and came out 01:30 EDT.
TEST(DateClock, ACompactTimestampAndATextReadTheRepeatedHourAlike) {
  const std::vector<std::vector<std::string>> runs = {{"110301302024"},
                                                      {"-s", "2024-11-03 01:30"}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args.back());
    RunResult r = run_date(args, "America/New_York");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Sun Nov  3 01:30:00 EST 2024\n");
  }
}

TEST(DateClock, AnInvalidTimeNeverReachesTheClock) {
  for (const std::string text : {"13010000", "01320000", "x"}) {
    RunResult r = run_date({text}, "UTC0");
    EXPECT_EQ(r.status, 1) << text;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kDate + ": invalid date `" + text + "'\n");  // no "cannot set date"
  }
  RunResult r = run_date({"-s", "2/30/1995"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kDate + ": invalid date `2/30/1995'\n");
}

TEST(DateClock, TheSetterReceivesTheTimeAndTheNewTimeIsPrinted) {
  std::string why;
  if (!preload_available(&why)) GTEST_SKIP() << why;
  const ShowCase cases[] = {
      {"JST-9", {"-s", kMail}, "Wed Jun  2 05:53:44 JST 2021\n"},
      // The timestamp is read in local time; -u changes only the display.
      {"JST-9", {"060205532021.44"}, "Wed Jun  2 05:53:44 JST 2021\n"},
      {"JST-9", {"-u", "060205532021.44"}, "Tue Jun  1 20:53:44 UTC 2021\n"},
      {"JST-9", {"-s", kMail, "+%s"}, "1622580824\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    Preloaded preloaded({"TESSEL_PRELOAD_SUCCEED=clock_settime"});
    RunResult r = run_preloaded_date(c.args, preloaded, c.tz);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(preloaded.lines_of("clock_settime"),
              std::vector<std::string>{"clock_settime 0 1622580824"});
  }
  Preloaded preloaded({"TESSEL_PRELOAD_SUCCEED=clock_settime"});
  RunResult r = run_preloaded_date({"-s", "31 feb 2021"}, preloaded, "UTC0");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(preloaded.lines_of("clock_settime"), std::vector<std::string>{});
}

TEST(DateClock, ASetterFailureIsReportedWithItsErrorAndTheTimeStillPrinted) {
  std::string why;
  if (!preload_available(&why)) GTEST_SKIP() << why;
  for (const std::string err : {"EINVAL", "EPERM"}) {
    SCOPED_TRACE(err);
    Preloaded preloaded({"TESSEL_PRELOAD_FAIL=clock_settime#1=" + err});
    RunResult r = run_preloaded_date({"-s", kMail}, preloaded, "UTC0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Tue Jun  1 20:53:44 UTC 2021\n");
    EXPECT_EQ(r.err, kDate + ": cannot set date: " +
                         (err == "EINVAL" ? "Invalid argument" : "Operation not permitted") +
                         "\n");
    EXPECT_EQ(preloaded.lines_of("clock_settime"),
              std::vector<std::string>{"clock_settime 0 1622580824 -> " + err});
  }
}

// Setting the clock past 2038 and before 1970 ends as it does for any time:
// without the right, "cannot set date" and the new time printed, status 0;
// with it, the setter is given the whole value. Once "invalid date".
TEST(DateClock, SettingTheClockBeyond32BitsReportsAsBefore) {
  struct SetCase {
    std::string tz;
    std::vector<std::string> args;
    std::string want;
    std::string seconds;
    // The kernel refuses a time before 1970 as invalid before it asks for
    // the privilege.
    std::string refusal = "Operation not permitted";
  };
  const SetCase cases[] = {
      {"UTC0", {"-s", "2040-06-01 12:00 UTC"}, "Fri Jun  1 12:00:00 UTC 2040\n", "2222164800"},
      {"UTC0", {"060112002040"}, "Fri Jun  1 12:00:00 UTC 2040\n", "2222164800"},
      {"America/New_York", {"010203042068"}, "Mon Jan  2 03:04:00 EST 2068\n", "3092717040"},
      {"UTC0", {"-s", "1969-07-20 20:17 UTC"}, "Sun Jul 20 20:17:00 UTC 1969\n", "-14182980",
       "Invalid argument"},
  };
  std::string why;
  bool preload = preload_available(&why);
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = run_date(c.args, c.tz);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, kDate + ": cannot set date: " + c.refusal + "\n");
    if (!preload) continue;
    Preloaded preloaded({"TESSEL_PRELOAD_SUCCEED=clock_settime"});
    r = run_preloaded_date(c.args, preloaded, c.tz);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.want);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(preloaded.lines_of("clock_settime"),
              std::vector<std::string>{"clock_settime 0 " + c.seconds});
  }
}

}  // namespace
