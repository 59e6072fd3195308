// Test helper: run a program with a given environment, working directory and
// standard input, and collect its exit status, standard output and error.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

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

// ARGV[0] is the program to run: a path, or a name looked up in the PATH
// of the environment it is given (without one, in /bin:/usr/bin), so that
// what starts is what that environment would start, whatever the test's
// own PATH holds.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options = {});

// The prefix that runs a command as the unprivileged user nobody.
std::vector<std::string> as_nobody();

// A copy of a built program and the shared libraries it loads, in a
// temporary directory that every user can read and search: a run as
// another user cannot rely on reaching the build tree, which may lie inside
// a directory private to its owner. Removed with the object.
class ReachableCopy {
 public:
  ReachableCopy(const std::string& program, const std::vector<std::string>& libraries);
  // The copy of the program.
  const std::string& program() const { return program_; }
  // The environment entry that has the copy load the copied libraries.
  std::string library_path() const { return "LD_LIBRARY_PATH=" + dir_.path("lib"); }

 private:
  ScratchDir dir_;
  std::string program_;
};

constexpr uid_t kNobodyId = 65534;  // user and group id of nobody

// Runs BODY in a forked child that first takes the given real and effective
// ids (and no supplementary groups; the saved ids stay root's, so BODY may
// take root back); returns BODY's result as the child's exit status, 125 when
// the ids could not be taken, 128 + signal on a signal.
int run_in_child_as(uid_t real_user, uid_t effective_user, gid_t real_group,
                    gid_t effective_group, const std::function<int()>& body);
// The same as the unprivileged user nobody.
int run_in_child_as_nobody(const std::function<int()>& body);

}  // namespace tessel_test
