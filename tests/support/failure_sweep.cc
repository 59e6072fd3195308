// The failure sweep's one test, run over the rows each test program
// instantiates (failure_sweep.h).
#include "tests/support/failure_sweep.h"

#include <algorithm>

#include "tessel.h"

namespace tessel_test {

namespace {

// The errno a failed CALL carries: one the kernel or the C library gives
// for such a call.
int errno_for(HostCall call) {
  switch (call) {
    case HostCall::malloc:
    case HostCall::realloc: return ENOMEM;
    case HostCall::open:
    case HostCall::opendir:
    case HostCall::access:
    case HostCall::stat:
    case HostCall::chdir: return EACCES;
    case HostCall::getcwd: return ENOENT;
    case HostCall::pathconf: return EINVAL;
    case HostCall::clock_settime: return EPERM;
    default: return EIO;
  }
}

std::optional<HostCall> call_named(const std::string& name) {
  for (int i = 0; i < kHostCallCount; ++i) {
    auto call = static_cast<HostCall>(i);
    if (name == host_call_name(call)) return call;
  }
  return std::nullopt;
}

// Runs ROW once in DIR, with FAILURE or none; checks that every block and
// descriptor came back. The calls it made.
std::vector<HostCall> run_row(const Sweep& row, const ScratchDir& dir,
                              std::optional<Failure> failure) {
  HostDouble host;
  Run run(host, dir, failure);
  row.drive(run);
  if (failure) {
    EXPECT_TRUE(host.fired()) << "the failure was not reached";
  }
  EXPECT_EQ(host.live_allocations(), 0) << host.transcript();
  EXPECT_EQ(host.open_descriptors(), 0) << host.transcript();
  return run.calls();
}

}  // namespace

std::vector<HostCall> Run::calls() const {
  std::vector<HostCall> out;
  size_t start = 0;
  while (start < transcript_.size()) {
    size_t end = transcript_.find('\n', start);
    std::string line = transcript_.substr(start, end - start);
    start = end + 1;
    std::optional<HostCall> call = call_named(line.substr(0, line.find(' ')));
    EXPECT_TRUE(call.has_value()) << line;
    if (call && host_call_can_fail(*call)) out.push_back(*call);
  }
  return out;
}

void PrintTo(const Sweep& row, std::ostream* out) { *out << row.routine; }

void HostFailureSweep::SetUp() { set_program_name(kSweepProgram); }

std::string sweep_row_name(const ::testing::TestParamInfo<Sweep>& info) {
  return info.param.routine;
}

TEST_P(HostFailureSweep, FailsEachHostCallInTurn) {
  const Sweep& row = GetParam();
  std::vector<HostCall> calls;
  {
    SCOPED_TRACE("no failure");
    ScratchDir dir;
    calls = run_row(row, dir, std::nullopt);
  }
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_FALSE(calls.empty()) << "no host call that can fail";
  RecordProperty("failure_points", static_cast<int>(calls.size()));

  for (size_t i = 0; i < calls.size(); ++i) {
    HostCall call = calls[i];
    int nth = static_cast<int>(std::count(calls.begin(), calls.begin() + i + 1, call));
    bool ends = std::find(row.ends_process.begin(), row.ends_process.end(), call) !=
                row.ends_process.end();
    Failure failure{call, nth, errno_for(call), ends};
    SCOPED_TRACE("host call " + std::to_string(i + 1) + " of " + std::to_string(calls.size()) +
                 " failed: " + host_call_name(call) + " #" + std::to_string(nth));
    ScratchDir dir;  // made here: the child that dies does not remove it
    if (ends)
      EXPECT_EXIT(run_row(row, dir, failure), ::testing::ExitedWithCode(1),
                  std::string("^") + kSweepProgram + ": Memory exhausted\n$");
    else
      run_row(row, dir, failure);
  }
}

}  // namespace tessel_test
