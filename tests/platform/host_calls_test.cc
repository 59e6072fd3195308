// The host table and its double: installing a table, failing the n-th call
// once or from then on, the transcript, and the counts of descriptors and
// blocks.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/host_calls.h"
#include "tests/support/host_double.h"
#include "tests/support/scratch_dir.h"

namespace {

using tessel_test::HostCall;
using tessel_test::HostDouble;
using tessel_test::ScratchDir;

// host() hands back the installed object itself, not a copy, as the address checks show. The table
// therefore has to outlive its installation, and the null install below takes `other` out before
// it leaves scope.
TEST(HostTable, InstallReturnsThePreviousTableAndNullRestoresLinux) {
  EXPECT_EQ(&host(), &host_linux_calls());
  HostCalls other = host_linux_calls();
  EXPECT_EQ(host_install(&other), &host_linux_calls());
  EXPECT_EQ(&host(), &other);
  EXPECT_EQ(host_install(nullptr), &other);
  EXPECT_EQ(&host(), &host_linux_calls());
  EXPECT_TRUE(host().runs_under_os2());
}

// Four checks of "/" with a call that cannot fail among them.
void access_getuid_access_access_access() {
  host().access("/", F_OK);
  host().getuid();
  host().access("/", F_OK);
  host().access("/", F_OK);
  host().access("/", F_OK);
}

// Each row plays the same five calls against one rule. In the first, access #1 succeeds, getuid
// leaves the count at 1, access #2 gives EIO, and the two after it succeed because the rule fires
// once.
TEST(HostDouble, FailsTheNthCallOfItsSetOnceOrFromThenOn) {
  const std::string ok = "access / 0\n", failed = "access / 0 -> EIO\n";
  struct {
    const char* what;
    std::vector<HostCall> calls;
    int nth;
    HostDouble::Repeat repeat;
    std::string want;  // by hand, from the sequence above
  } cases[] = {
      {"the second access", {HostCall::access}, 2, HostDouble::once,
       ok + "getuid\n" + failed + ok + ok},
      {"from the third on", {HostCall::access}, 3, HostDouble::from_then_on,
       ok + "getuid\n" + ok + failed + failed},
      {"any call: getuid cannot fail and is not counted", {}, 2, HostDouble::once,
       ok + "getuid\n" + failed + ok + ok},
      {"a call never made", {HostCall::stat}, 1, HostDouble::from_then_on,
       ok + "getuid\n" + ok + ok + ok},
      {"past the last call", {HostCall::access}, 5, HostDouble::once,
       ok + "getuid\n" + ok + ok + ok},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new double for each row starts the counts and the transcript from nothing.
    HostDouble calls;
    calls.fail(c.calls, c.nth, EIO, c.repeat);
    access_getuid_access_access_access();
    EXPECT_EQ(calls.transcript(), c.want);
    // A call made to fail is counted like one that succeeds, so the total is 4 in every row.
    EXPECT_EQ(calls.count(HostCall::access), 4);
    EXPECT_EQ(calls.fired(), c.want.find("EIO") != std::string::npos);
  }
}

TEST(HostDouble, RulesAddUpAndTheFirstFailureIsDescribed) {
  HostDouble calls;
  // Each rule counts its own calls: the malloc between the two accesses does not bring the access
  // rule closer to its second call.
  calls.fail({HostCall::access}, 2, EACCES).fail({HostCall::malloc}, 1, ENOMEM);
  EXPECT_EQ(calls.describe(), "");
  EXPECT_EQ(host().access("/", F_OK), 0);
  EXPECT_EQ(host().malloc(8), nullptr);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(host().access("/", F_OK), -1);
  EXPECT_EQ(errno, EACCES);
  // First means first to happen, not first added: the malloc fails before the second access does.
  EXPECT_EQ(calls.describe(), "malloc #1 -> ENOMEM");
  EXPECT_EQ(calls.transcript(), "access / 0\nmalloc 8 -> ENOMEM\naccess / 0 -> EACCES\n");
}

TEST(HostDouble, MarksRealFailuresButNotAnEndAndKeepsTheCallersErrno) {
  ScratchDir dir;
  HostDouble calls;
  // An arbitrary value that shows up any call which touches errno without failing.
  errno = 42;
  DIR* d = host().opendir(dir.path().c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(errno, 42);
  while (host().readdir(d) != nullptr) {
  }
  EXPECT_EQ(errno, 42);  // the end is not a failure
  host().closedir(d);
  struct stat status;
  EXPECT_EQ(host().stat(dir.path("missing").c_str(), &status), -1);
  EXPECT_EQ(errno, ENOENT);
  // The empty directory gives three readdir lines: one for ".", one for "..", and one for the null
  // at the end, which carries no error mark.
  EXPECT_EQ(calls.transcript(), "opendir " + dir.path() + "\nreaddir\nreaddir\nreaddir\n" +
                                   "closedir\nstat " + dir.path("missing") + " -> ENOENT\n");
  // Only failures armed by a rule count as fired; the ENOENT above is a real one.
  EXPECT_FALSE(calls.fired());
}

TEST(HostDouble, CountsDescriptorsAndBlocks) {
  ScratchDir dir;
  HostDouble calls;
  int fd = host().open(dir.path("f").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  DIR* d = host().opendir(dir.path().c_str());
  EXPECT_EQ(calls.open_descriptors(), 2);
  host().closedir(d);
  void* a = host().malloc(4);
  void* b = host().realloc(nullptr, 4);
  // Resizing a live block leaves the count alone, while the realloc of null before it added one: a
  // and b make 2.
  b = host().realloc(b, 4000);
  EXPECT_EQ(calls.live_allocations(), 2);
  host().free(a);
  host().free(nullptr);
  EXPECT_EQ(calls.live_allocations(), 1);
  host().free(b);
  EXPECT_EQ(calls.live_allocations(), 0);

  // A failed close still releases the descriptor, as Linux's does.
  calls.fail({HostCall::close}, 1, EINTR);
  EXPECT_EQ(host().close(fd), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(calls.open_descriptors(), 0);
  // This asks the kernel directly, past the table, so it proves the descriptor is closed and not
  // merely dropped from the double's count.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(HostDouble, AScriptedCallTakesTheWrappedOnesPlace) {
  HostCalls inner = host_linux_calls();
  inner.runs_under_os2 = [] { return false; };
  HostDouble calls(inner);
  EXPECT_FALSE(host().runs_under_os2());
  // A change to the inner table after construction takes effect at the next call.
  calls.inner().runs_under_os2 = [] { return true; };
  EXPECT_TRUE(host().runs_under_os2());
  // The transcript notes the call but not its answer, so false and true leave the same line.
  EXPECT_EQ(calls.transcript(), "runs_under_os2\nruns_under_os2\n");
}

}  // namespace
