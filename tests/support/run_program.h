// Test helper: run a program with a given environment, working directory and
// standard input, and collect its exit status, standard output and error.
#pragma once

#include <string>
#include <vector>

namespace tessel_test {

struct RunResult {
  int status = -1;       // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

struct RunOptions {
  std::vector<std::string> env;  // the whole environment ("NAME=value")
  std::string cwd;               // empty: the current directory
  std::string input;             // written to standard input
  std::string stdout_path;       // non-empty: standard output goes to this file
  std::vector<std::string> prefix;  // e.g. {"unshare", "-U", "-r"}, {"setpriv", ...}
};

// ARGV[0] is the program to run (a path, or a name looked up in PATH).
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// The prefix that runs a command as the unprivileged user nobody.
std::vector<std::string> as_nobody();

}  // namespace tessel_test
