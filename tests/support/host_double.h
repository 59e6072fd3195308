// Test helper: the double of the host calls (platform/host/host_calls.h) and
// of the old platform's calls (platform/os2/os2_calls.h). It wraps the Linux
// tables, or copies of them in which a test has replaced entries with
// scripted functions, installs itself for its lifetime, records each call as
// a line of text, counts descriptors, blocks and the old platform's handles,
// and fails the n-th call of a chosen set, once or from then on, with a
// chosen errno or return code.
//
//   HostDouble host;                         // wraps the Linux table
//   host.fail({HostCall::readdir}, 2, EIO);  // the second readdir only
//   EXPECT_EQ(savedir(dir), nullptr);
//   EXPECT_EQ(errno, EIO);
//   EXPECT_EQ(host.live_allocations(), 0);   // host.transcript(): "opendir d\nreaddir\n..."
//
//   host.os2().DosMapCase = scripted;        // an old-platform call scripted
//   host.fail_os2({Os2Call::DosOpen}, 1, 31);  // its first DosOpen answers 31
//
// It omits nesting (one double at a time) and what it cannot see: blocks and
// descriptors that code obtains or releases without the table, such as a
// caller's free() of a block the library handed out.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/host/host_calls.h"
#include "platform/os2/os2_calls.h"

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

enum class Os2Call {
#define OS2_CALL_ENUMERATOR(returns, name, ...) name,
  OS2_CALLS(OS2_CALL_ENUMERATOR)
#undef OS2_CALL_ENUMERATOR
};
#define OS2_CALL_ONE(...) +1
constexpr int kOs2CallCount = 0 OS2_CALLS(OS2_CALL_ONE);
#undef OS2_CALL_ONE

const char* os2_call_name(Os2Call call);  // "DosOpen"

class HostDouble {
 public:
  enum Repeat { once, from_then_on };

  HostDouble() : HostDouble(host_linux_calls()) {}
  explicit HostDouble(const HostCalls& inner, const Os2Calls& os2 = os2_linux_calls());
  ~HostDouble();
  HostDouble(const HostDouble&) = delete;
  HostDouble& operator=(const HostDouble&) = delete;

  // The wrapped tables; a test may replace their entries at any time.
  HostCalls& inner() { return inner_; }
  Os2Calls& os2() { return os2_inner_; }

  // Fail the NTH of the calls in CALLS (of every call that can fail, when
  // CALLS is empty), counted from now, with ERR: that call only, or it and
  // every later one. Rules add up; the first rule whose turn it is decides.
  // A failed call is not made, except that a close is (Linux releases the
  // descriptor even when close reports failure).
  HostDouble& fail(const std::vector<HostCall>& calls, int nth, int err,
                   Repeat repeat = once);

  // The same for the old platform's calls (every one when CALLS is empty),
  // answering CODE instead of making the call.
  HostDouble& fail_os2(const std::vector<Os2Call>& calls, int nth, uint32_t code,
                       Repeat repeat = once);

  bool fired() const;                 // whether a call was failed
  std::string describe() const;       // the first failed call: "read #2 -> EIO", "DosOpen #1 -> 31"
  std::string transcript() const;     // "open /d/f\nread 3 64 -> EIO\n"; failures marked
  void clear_transcript();
  int count(HostCall call) const;     // calls made so far, failed ones included
  int open_descriptors() const;       // descriptors, streams, directories opened, not closed
  int live_allocations() const;       // blocks allocated and not freed through the table

  // The old platform's calls, apart from the host calls they make:
  std::string os2_transcript() const;  // "DosOpen A: 0xa010 -> 15\nDosClose 1\n"
  int count(Os2Call call) const;
  int open_handles() const;            // opened by DosOpen or DosPhysicalDisk, not released

 private:
  friend struct HostDoubleAccess;
  // Fail the NTH of CALLS (empty: of any call) with ANSWER, an errno or the
  // old platform's code; SEEN counts the calls met so far.
  template <typename Call, typename Answer>
  struct Rule {
    std::vector<Call> calls;
    int nth;
    Answer answer;
    Repeat repeat;
    int seen;
  };
  HostCalls inner_;
  Os2Calls os2_inner_;
  const HostCalls* replaced_;
  const Os2Calls* os2_replaced_;
  mutable std::mutex mutex_;
  std::vector<Rule<HostCall, int>> rules_;
  std::vector<Rule<Os2Call, uint32_t>> os2_rules_;
  std::vector<int> counts_, os2_counts_;
  std::string transcript_, os2_transcript_, first_failure_;
  int descriptors_ = 0, allocations_ = 0, handles_ = 0;
  // The blocks allocated through the double and not yet freed: a block the
  // library allocated before the double was installed and frees under it
  // is no allocation of the double's.
  std::set<const void*> blocks_;
};

}  // namespace tessel_test
