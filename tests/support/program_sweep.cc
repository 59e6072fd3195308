#include "tests/support/program_sweep.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/host_double.h"

namespace tessel_test {

namespace {

const char kPreloadPath[] = HOST_PRELOAD_PATH;

// Whether a transcript line is a call that can fail.
bool can_fail(const std::string& line) {
  std::string name = line.substr(0, line.find(' '));
  for (int i = 0; i < kHostCallCount; ++i) {
    HostCall call = static_cast<HostCall>(i);
    if (name == host_call_name(call)) return host_call_can_fail(call);
  }
  ADD_FAILURE() << "no host call named in: " << line;
  return false;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

int failure_points(const std::string& transcript) {
  int n = 0;
  for (auto& line : lines(transcript)) n += can_fail(line);
  return n;
}

// The NTH line of the calls that can fail, or empty.
std::string nth_failable(const std::string& transcript, int nth) {
  for (auto& line : lines(transcript))
    if (can_fail(line) && --nth == 0) return line;
  return {};
}

SweepRun run_once(const std::function<SweepCommand()>& prepare, int nth) {
  SweepCommand command = prepare();
  std::vector<std::string> settings;
  if (nth > 0) settings.push_back("TESSEL_PRELOAD_FAIL=#" + std::to_string(nth));
  Preloaded preloaded(settings);
  SweepRun run;
  run.nth = nth;
  run.result = run_program(preloaded.command(command.argv), command.options);
  run.transcript = preloaded.transcript();
  if (nth > 0) run.failed = nth_failable(run.transcript, nth);
  return run;
}

// What every run must show, failed or not.
void check_every_run(const SweepRun& run) {
  // 125 is the preload's own refusal of its settings, 126 and 127 a program
  // that did not start; above them a signal.
  EXPECT_LT(run.result.status, 125) << run.result.err;
  EXPECT_EQ(run.result.err.find("Sanitizer"), std::string::npos) << run.result.err;
  EXPECT_EQ(run.result.err.find("runtime error:"), std::string::npos) << run.result.err;
}

}  // namespace

bool preload_available(std::string* why_not) {
  if (kPreloadPath[0] != '\0' && access(kPreloadPath, R_OK) == 0) return true;
  if (why_not != nullptr) *why_not = "no preload library in this build";
  return false;
}

Preloaded::Preloaded(std::vector<std::string> settings) : settings_(std::move(settings)) {}

std::vector<std::string> Preloaded::command(const std::vector<std::string>& argv) const {
  std::vector<std::string> words = {"env", std::string("LD_PRELOAD=") + kPreloadPath,
                                    "TESSEL_PRELOAD_LOG=" + dir_.path("transcript")};
#if defined(__SANITIZE_ADDRESS__)
  // The preload library stands before the sanitizer's runtime, which it
  // forwards to.
  words.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
#endif
  words.insert(words.end(), settings_.begin(), settings_.end());
  words.insert(words.end(), argv.begin(), argv.end());
  return words;
}

std::string Preloaded::transcript() const {
  std::ifstream in(dir_.path("transcript"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Preloaded::lines_of(const std::string& name) const {
  std::vector<std::string> found;
  for (auto& line : lines(transcript()))
    if (line.compare(0, name.size(), name) == 0 &&
        (line.size() == name.size() || line[name.size()] == ' '))
      found.push_back(line);
  return found;
}

int sweep_program(const std::function<SweepCommand()>& prepare,
                  const std::function<void(const SweepRun& run, const SweepRun& clean)>& check) {
  const SweepRun clean = run_once(prepare, 0);
  {
    SCOPED_TRACE("the clean run");
    check_every_run(clean);
  }
  const int points = failure_points(clean.transcript);
  EXPECT_GT(points, 0) << "no host call reached the preload library";
  for (int nth = 1;; ++nth) {
    SweepRun run = run_once(prepare, nth);
    if (run.failed.empty()) {
      // Fewer calls than NTH: nothing was failed, and the run is the clean one.
      SCOPED_TRACE("a run with nothing failed");
      check_every_run(run);
      EXPECT_EQ(run.result.status, clean.result.status);
      EXPECT_EQ(run.result.out, clean.result.out);
      EXPECT_EQ(run.result.err, clean.result.err);
      break;
    }
    SCOPED_TRACE("failing call " + std::to_string(nth) + ": " + run.failed + "\n" +
                 run.transcript);
    check_every_run(run);
    const RunResult& got = run.result;
    const RunResult& want = clean.result;
    if (got.status != want.status || got.out != want.out || got.err != want.err) {
      // A failure that shows must say so: a status of failure and a
      // diagnostic the clean run did not give.
      EXPECT_NE(got.status, 0);
      EXPECT_NE(got.err, want.err);
    }
    check(run, clean);
    if (nth > 10000) {
      ADD_FAILURE() << "the sweep does not end";
      break;
    }
  }
  return points;
}

}  // namespace tessel_test
