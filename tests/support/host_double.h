// Test helper: the double of the host calls (platform/host/host_calls.h). It
// wraps the Linux table, or a copy of it in which a test has replaced entries
// with scripted functions, installs itself for its lifetime, records each
// call as a line of text, counts descriptors and blocks, and fails the n-th
// call of a chosen set, once or from then on, with a chosen errno.
//
//   HostDouble host;                         // wraps the Linux table
//   host.fail({HostCall::readdir}, 2, EIO);  // the second readdir only
//   EXPECT_EQ(savedir(dir), nullptr);
//   EXPECT_EQ(errno, EIO);
//   EXPECT_EQ(host.live_allocations(), 0);   // host.transcript(): "opendir d\nreaddir\n..."
//
// It omits nesting (one double at a time) and what it cannot see: blocks and
// descriptors that code obtains or releases without the table, such as a
// caller's free() of a block the library handed out.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/host/host_calls.h"

namespace tessel_test {

enum class HostCall {
#define HOST_CALL_ENUMERATOR(returns, name, ...) name,
  HOST_CALLS(HOST_CALL_ENUMERATOR)
#undef HOST_CALL_ENUMERATOR
};
#define HOST_CALL_ONE(...) +1
constexpr int kHostCallCount = 0 HOST_CALLS(HOST_CALL_ONE);
#undef HOST_CALL_ONE

const char* host_call_name(HostCall call);  // as the transcript writes it: "open"
bool host_call_can_fail(HostCall call);

class HostDouble {
 public:
  enum Repeat { once, from_then_on };

  HostDouble() : HostDouble(host_linux_calls()) {}
  explicit HostDouble(const HostCalls& inner);
  ~HostDouble();
  HostDouble(const HostDouble&) = delete;
  HostDouble& operator=(const HostDouble&) = delete;

  // The wrapped table; a test may replace its entries at any time.
  HostCalls& inner() { return inner_; }

  // Fail the NTH of the calls in CALLS (of every call that can fail, when
  // CALLS is empty), counted from now, with ERR: that call only, or it and
  // every later one. Rules add up; the first rule whose turn it is decides.
  // A failed call is not made, except that a close is (Linux releases the
  // descriptor even when close reports failure).
  HostDouble& fail(const std::vector<HostCall>& calls, int nth, int err,
                   Repeat repeat = once);

  bool fired() const;                 // whether a call was failed
  std::string describe() const;       // the first failed call: "read #2 -> EIO"
  std::string transcript() const;     // "open /d/f\nread 3 64 -> EIO\n"; failures marked
  void clear_transcript();
  int count(HostCall call) const;     // calls made so far, failed ones included
  int open_descriptors() const;       // descriptors, streams, directories opened, not closed
  int live_allocations() const;       // blocks allocated and not freed through the table

 private:
  friend struct HostDoubleAccess;
  struct Rule {
    std::vector<HostCall> calls;
    int nth, err;
    Repeat repeat;
    int seen;
  };
  HostCalls inner_;
  const HostCalls* replaced_;
  mutable std::mutex mutex_;
  std::vector<Rule> rules_;
  std::vector<int> counts_;
  std::string transcript_, first_failure_;
  int descriptors_ = 0, allocations_ = 0;
};

}  // namespace tessel_test
