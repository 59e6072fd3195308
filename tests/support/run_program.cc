/*
 * Runs child processes for tests and turns the way they end into a number the test can compare.
 * run_program joins prefix and arguments, resolves the first word, forks, then feeds standard
 * input and drains both outputs in one poll loop before it reaps the child. ReachableCopy lays out
 * files that such a child can still read as another user. run_in_child_as forks without an exec,
 * so a test's own function runs under other ids and only its status comes back.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tests/support/child_exit.h"

namespace tessel_test {

namespace {

// NAME as the environment ENV would find it: itself when it holds a '/',
// else the first executable file of that name in ENV's PATH (the C
// library's default search path when ENV has none); empty when none is.
std::string look_up(const std::string& name, const std::vector<std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/bin:/usr/bin";
  for (auto& e : env)
    if (e.compare(0, 5, "PATH=") == 0) path = e.substr(5);
  for (size_t start = 0;;) {
    size_t end = path.find(':', start);
    // An empty element means the current directory: "/a::/b" tries /a/NAME, ./NAME and /b/NAME.
    std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    // A directory can pass the X_OK test too, hence the second condition.
    if (access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
      return candidate;
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

}  // namespace

RunResult run_program(const std::vector<std::string>& argv_in, const RunOptions& options) {
  // With a prefix, words[0] is the prefix's program, and that is what is looked up. The two lists
  // together must hold at least one word.
  std::vector<std::string> words = options.prefix;
  words.insert(words.end(), argv_in.begin(), argv_in.end());
  // Looked up before the child starts: a helper found through the test's own
  // PATH (a private interpreter, say) may not start in the bare environment
  // it is given.
  const std::string program = look_up(words[0], options.env);
  // These pointers borrow from words and options.env, which must stay unchanged until the fork.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : options.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  // dup2 clears close-on-exec on its copies, so the program keeps just 0, 1 and 2. If it inherited
  // in[1], it would never see the end of its input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    // Opened before the chdir, so a relative stdout_path counts from the test's directory;
    // result.out then stays empty.
    if (!options.stdout_path.empty()) {
      int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (!program.empty()) execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the test held a write end of an output pipe, its read would never return 0 and the loop
  // would not end.
  close(in[0]);
  close(out[1]);
  close(err[1]);

  // A child may exit without reading its input; write then fails instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  RunResult result;
  size_t written = 0;
  // poll skips a negative descriptor, so -1 marks a finished stream.
  if (options.input.empty()) { close(in[1]); in[1] = -1; }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  int open_reads = 2;
  // Waiting on one output alone would hang once the child filled the other's pipe.
  while (open_reads > 0 || fds[2].fd >= 0) {
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_reads;
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(fds[2].fd, options.input.data() + written, options.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A short write resumes in the next round; an error drops the rest of the input.
      if (n <= 0 || written == options.input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // SIGABRT (6), for example, gives 134.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> as_nobody() {
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

ReachableCopy::ReachableCopy(const std::string& program,
                             const std::vector<std::string>& libraries) {
  namespace fs = std::filesystem;
  const fs::perms reachable = fs::perms::owner_all | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec;
  // mkdtemp gives mode 0700, which would stop other users here.
  fs::permissions(dir_.path(), reachable);  // made private
  fs::create_directory(dir_.path("bin"));
  fs::create_directory(dir_.path("lib"));
  program_ = dir_.path("bin/" + fs::path(program).filename().string());
  fs::copy_file(program, program_);
  fs::permissions(program_, reachable);
  fs::permissions(dir_.path("bin"), reachable);
  fs::permissions(dir_.path("lib"), reachable);
  for (auto& library : libraries) {
    std::string copy = dir_.path("lib/" + fs::path(library).filename().string());
    // Copies keep just their file names, and copy_file throws on an existing target, so two
    // libraries must not share a name.
    fs::copy_file(library, copy);
    fs::permissions(copy, reachable);
  }
}

int run_in_child_as(uid_t real_user, uid_t effective_user, gid_t real_group,
                    gid_t effective_group, const std::function<int()>& body) {
  fflush(nullptr);  // nothing buffered is written twice
  pid_t pid = fork();
  if (pid == 0) {
    // Groups go first: once the effective user is not root, they can no longer be set.
    if (setgroups(0, nullptr) != 0 ||
        setresgid(real_group, effective_group, 0) != 0 ||
        setresuid(real_user, effective_user, 0) != 0)
      exit_child(125);
    exit_child(body());
  }
  int status = 0;
  // pid is tested first because waitpid(-1) would wait for any child.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_in_child_as_nobody(const std::function<int()>& body) {
  return run_in_child_as(kNobodyId, kNobodyId, kNobodyId, kNobodyId, body);
}

}  // namespace tessel_test
