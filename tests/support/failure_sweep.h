// Test helper: failure sweeps over the exported routines that report
// failure. Each row runs its routine once under the host double without a
// failure, noting the host calls that could fail, and then once for each of
// them, that call failed: the 1st, the 2nd, ... until none is left, so the
// last run is the clean one. Every run checks the routine's own failure
// result and errno, that no block or descriptor is left behind (and
// LeakSanitizer, under the sanitizer build, that nothing escaped the
// double), that no partial result passes for a success, and what the
// routine promises to leave as it was. Where the checked allocation fails
// the process ends instead: those points run in a child that must end with
// status 1 after "NAME: Memory exhausted".
//
// A row is the routine's name, a driver that sets up, calls through
// run.call and checks, and the calls whose failure ends the process. A
// driver frees what the routine hands out through the host table, so the
// double sees every block come back. Each subsystem's rows stand in its own
// tests/<subsystem>/ folder and are run as
//
//   INSTANTIATE_TEST_SUITE_P(Exports, HostFailureSweep, ::testing::ValuesIn(kSweeps),
//                            sweep_row_name);
//
// once per test program; naming the rows by sweep_row_name links in the
// sweep itself (failure_sweep.cc).
#pragma once

#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/support/capture.h"
#include "tests/support/host_double.h"
#include "tests/support/scratch_dir.h"

namespace tessel_test {

// The program name the sweep's diagnostics carry.
inline constexpr const char* kSweepProgram = "sweep";

struct Failure {
  HostCall call;
  int nth;  // of that call, counted from the routine's start
  int err;
  bool ends_process;
};

// One run of a row: the clean one, or one with a failure armed.
class Run {
 public:
  Run(HostDouble& host, const ScratchDir& dir, std::optional<Failure> failure)
      : host_(host), dir_(dir), failure_(failure) {}

  // Calls ROUTINE with the failure armed, errno 0 and standard error
  // captured (left alone where the process is to end, so that its last
  // words reach the death test).
  template <typename Routine>
  auto call(Routine routine) -> decltype(routine()) {
    host_.clear_transcript();
    if (failure_) host_.fail({failure_->call}, failure_->nth, failure_->err);
    std::optional<CaptureFd> err;
    if (!failure_ || !failure_->ends_process) err.emplace(2);
    errno = 0;
    if constexpr (std::is_void_v<decltype(routine())>) {
      routine();
      finish(err);
    } else {
      auto result = routine();
      finish(err);
      return result;
    }
  }

  bool clean() const { return !failure_; }
  bool failing(HostCall call) const { return failure_ && failure_->call == call; }
  int err() const { return failure_ ? failure_->err : 0; }
  // What the routine wrote to standard error.
  const std::string& said() const { return said_; }
  // A diagnostic through error() with the injected errno.
  std::string diagnostic(const std::string& message) const {
    return std::string(kSweepProgram) + ": " + message + ": " + strerror(err()) + "\n";
  }
  std::string path(const std::string& name = "") const {
    return name.empty() ? dir_.path() : dir_.path(name);
  }
  HostCalls& inner() { return host_.inner(); }
  void free(void* block) { host().free(block); }

  // The calls of the routine that could have been failed, in order.
  std::vector<HostCall> calls() const;

 private:
  void finish(std::optional<CaptureFd>& err) {
    int saved = errno;
    transcript_ = host_.transcript();
    if (err) said_ = err->text();
    errno = saved;
  }

  HostDouble& host_;
  const ScratchDir& dir_;
  std::optional<Failure> failure_;
  std::string transcript_, said_;
};

struct Sweep {
  const char* routine;
  std::function<void(Run&)> drive;
  std::vector<HostCall> ends_process = {};  // failing one of these ends the process
};
void PrintTo(const Sweep& row, std::ostream* out);

class HostFailureSweep : public ::testing::TestWithParam<Sweep> {
 protected:
  void SetUp() override;
};

// The row's routine, as the name of its test.
std::string sweep_row_name(const ::testing::TestParamInfo<Sweep>& info);

// --- Shared by the drivers -------------------------------------------------

inline void write_file(const std::string& path, const std::string& text = "") {
  std::ofstream(path, std::ios::binary) << text;
}

// What an out-parameter holds before the call, to see that it is untouched.
inline void* const kUntouched = reinterpret_cast<void*>(0x5eed);

}  // namespace tessel_test
