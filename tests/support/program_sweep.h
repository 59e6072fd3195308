// Test helper: run a built program of the family under the host preload
// library (support/host_preload.cc), to script its host calls or to sweep
// its failures.
//
//   Preloaded preloaded({"TESSEL_PRELOAD_SUCCEED=clock_settime"});
//   RunResult r = run_program(preloaded.command({kDate, "-s", "..."}), options);
//   preloaded.lines_of("clock_settime");  // {"clock_settime 0 1622580824"}
//
// A sweep runs the program once clean, then failing its 1st, 2nd, ... host
// call that can fail, until a run makes fewer such calls; every run must end
// without a signal or a sanitizer report, and whatever differs from the
// clean run must come with a failure status and a diagnostic of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace tessel_test {

// Whether the preload library can be used in this build; the reason when not.
bool preload_available(std::string* why_not = nullptr);

// One run under the preload library with the given TESSEL_PRELOAD_*
// settings; its transcript goes to a file of its own.
class Preloaded {
 public:
  explicit Preloaded(std::vector<std::string> settings);
  // ARGV as run_program takes it, the program started through env(1) with
  // the library and the settings, so that a prefix ("unshare -U -r") runs
  // without them.
  std::vector<std::string> command(const std::vector<std::string>& argv) const;
  std::string transcript() const;
  // The transcript's lines that begin with NAME and a space or its end.
  std::vector<std::string> lines_of(const std::string& name) const;

 private:
  ScratchDir dir_;
  std::vector<std::string> settings_;
};

struct SweepCommand {
  std::vector<std::string> argv;
  RunOptions options;
};

struct SweepRun {
  int nth = 0;             // the call that was failed, 0 in the clean run
  std::string failed;      // its transcript line ("mkdir a 0700 -> EIO")
  RunResult result;
  std::string transcript;  // every host call the family's code made
};

// Sweeps the command PREPARE returns (called before every run, so that each
// starts from a fresh state); CHECK adds the program's own judgement of a
// failed run against the clean one. Returns the number of failure points:
// the calls that can fail in the clean run.
int sweep_program(const std::function<SweepCommand()>& prepare,
                  const std::function<void(const SweepRun& run, const SweepRun& clean)>& check);

}  // namespace tessel_test
