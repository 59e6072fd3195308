// The host double: one generated trampoline per host call and per old-platform
// call that asks the active double whether to fail, makes the wrapped call
// or not, and records the line and what the call did to descriptors, blocks
// and handles.
#include "tests/support/host_double.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

namespace tessel_test {
namespace {

using Kind = HostCallKind;


// Expanded from the same list as the Os2Call enumerators, so an enumerator's value is the index of
// its own name.
constexpr const char* kOs2Names[] = {
#define OS2_CALL_NAME(returns, name, ...) #name,
    OS2_CALLS(OS2_CALL_NAME)
#undef OS2_CALL_NAME
};

// The trampolines are plain functions in a table and carry no context, so they find the double
// here. It is read without the mutex: no other thread may be in a host call while a double is
// being built or destroyed.
HostDouble* active = nullptr;

std::string errno_name(int err) {
  const char* name = strerrorname_np(err);
  return name != nullptr ? name : "errno " + std::to_string(err);
}

// What the transcript prints after a call's name.
std::string detail() { return {}; }
// Text beyond 511 characters is cut off by vsnprintf, so a very long path shortens its transcript
// line and overruns nothing.
__attribute__((format(printf, 1, 2))) std::string detail(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// The first argument decides what frees and reallocates do to the count.
int first_of() { return 0; }
template <typename First, typename... Rest>
First first_of(First first, Rest...) {
  return first;
}
// The trampolines instantiate route for first arguments of many types, and comparing an int with
// nullptr would not compile; anything but a pointer therefore counts as not null.
template <typename T>
bool is_null(T value) {
  if constexpr (std::is_pointer_v<T>)
    return value == nullptr;
  else
    return false;
}

}  // namespace

const char* host_call_name(HostCall call) { return kHostCallNames[static_cast<int>(call)]; }

bool host_call_can_fail(HostCall call) {
  return host_call_kind_can_fail(kHostCallKinds[static_cast<int>(call)]);
}

const char* os2_call_name(Os2Call call) { return kOs2Names[static_cast<int>(call)]; }

// A friend of HostDouble, so that the file-local trampolines can reach its private state. Each
// helper takes the mutex for its own step and releases it before the wrapped call runs; a scripted
// function may therefore query the double without deadlocking.
struct HostDoubleAccess {
  // A reference to the double's own copy, looked up at each call, so an entry a test replaces
  // takes effect from the next call.
  static const HostCalls& inner() { return active->inner_; }
  static const Os2Calls& os2_inner() { return active->os2_inner_; }

  // Counts CALL against every rule that names it (or any call); the answer
  // of the first rule now due, or 0.
  template <typename Call, typename Answer>
  static Answer due_answer(std::vector<HostDouble::Rule<Call, Answer>>& rules, Call call) {
    Answer answer = 0;
    for (auto& rule : rules) {
      if (!rule.calls.empty() &&
          std::find(rule.calls.begin(), rule.calls.end(), call) == rule.calls.end())
        continue;
      // Every matching rule counts the call, even when an earlier rule has already answered. With
      // {read} #2 -> EIO and then {} #3 -> ENOMEM, the calls open, read, read make both due at the
      // third: EIO wins, and the second rule's only turn is spent.
      ++rule.seen;
      bool due = rule.seen == rule.nth || (rule.repeat == HostDouble::from_then_on &&
                                           rule.seen > rule.nth);
      if (answer == 0 && due) answer = rule.answer;
    }
    return answer;
  }

  // Counts the old-platform call and returns the code to answer it with
  // instead of making it, or 0.
  static uint32_t os2_enter(Os2Call call) {
    HostDouble& d = *active;
    std::lock_guard<std::mutex> lock(d.mutex_);
    // This number runs from the double's construction, while a rule counts from when it was added.
    // After four DosOpen calls, a new rule with nth 1 is described as "DosOpen #5".
    int nth_of_call = ++d.os2_counts_[static_cast<int>(call)];
    uint32_t code = due_answer(d.os2_rules_, call);
    if (code != 0 && d.first_failure_.empty())
      d.first_failure_ = std::string(os2_call_name(call)) + " #" +
                         std::to_string(nth_of_call) + " -> " + std::to_string(code);
    return code;
  }

  // HANDLES is the change that a successful call makes to the open count; a call that answered
  // with a code changes nothing.
  static void os2_leave(Os2Call call, const std::string& text, uint32_t code, int handles) {
    HostDouble& d = *active;
    std::lock_guard<std::mutex> lock(d.mutex_);
    d.os2_transcript_ += os2_call_name(call);
    if (!text.empty()) d.os2_transcript_ += " " + text;
    if (code != 0) d.os2_transcript_ += " -> " + std::to_string(code);
    d.os2_transcript_ += "\n";
    if (code == 0) d.handles_ += handles;
  }

  // An old-platform call: failed with a code, or made and recorded. The
  // Linux requests beneath them pass straight through.
  template <typename R, typename Call>
  static R route_os2(Os2Call call, int handles, const std::string& text, Call make_call) {
    // Unlike an injected failure of a host close, nothing is called here, so a handle whose
    // release is failed stays open and stays counted.
    if (uint32_t injected = os2_enter(call)) {
      os2_leave(call, text, injected, 0);
      return static_cast<R>(injected);
    }
    R rc = make_call();
    os2_leave(call, text, static_cast<uint32_t>(rc), handles);
    return rc;
  }

  // Counts the call and returns the errno to fail it with, or 0.
  static int enter(HostCall call) {
    HostDouble& d = *active;
    std::lock_guard<std::mutex> lock(d.mutex_);
    int nth_of_call = ++d.counts_[static_cast<int>(call)];
    // Calls that cannot fail leave before the rules are consulted: they show up in count() but use
    // up no turn of an "any call" rule, and a rule naming one never fires.
    if (!host_call_can_fail(call)) return 0;
    int err = due_answer(d.rules_, call);
    if (err != 0 && d.first_failure_.empty())
      d.first_failure_ = std::string(host_call_name(call)) + " #" +
                         std::to_string(nth_of_call) + " -> " + errno_name(err);
    return err;
  }

  // The line and both counts change under one lock, so lines from several threads do not mix. They
  // stand in the order in which calls finished, not started.
  static void leave(HostCall call, const std::string& text, int failed_with, int descriptors,
                    int allocations) {
    HostDouble& d = *active;
    std::lock_guard<std::mutex> lock(d.mutex_);
    d.transcript_ += host_call_name(call);
    if (!text.empty()) d.transcript_ += " " + text;
    if (failed_with != 0) d.transcript_ += " -> " + errno_name(failed_with);
    d.transcript_ += "\n";
    d.descriptors_ += descriptors;
    d.allocations_ += allocations;
  }

  // Blocks are told apart by their addresses; a call whose first argument
  // is no pointer has none.
  template <typename T>
  static void keep_block(T block) {
    if constexpr (std::is_pointer_v<T>) {
      HostDouble& d = *active;
      std::lock_guard<std::mutex> lock(d.mutex_);
      d.blocks_.insert(block);
    }
  }
  // False for an address the set does not hold, such as a block allocated before the double was
  // installed; the caller then leaves the count alone.
  template <typename T>
  static bool take_block(T block) {
    if constexpr (std::is_pointer_v<T>) {
      HostDouble& d = *active;
      std::lock_guard<std::mutex> lock(d.mutex_);
      return d.blocks_.erase(block) != 0;
    } else {
      return false;
    }
  }

  template <typename R, typename First, typename Call>
  static R route(HostCall call, std::string text, First first, Call make_call) {
    const Kind kind = kHostCallKinds[static_cast<int>(call)];
    if (int injected = enter(call)) {
      int released = 0;
      if (kind == Kind::closes) {
        // The real close runs so that the descriptor does not leak in the test process; its own
        // result is dropped in favour of the injected errno.
        make_call();
        released = -1;
      }
      leave(call, text, injected, released, 0);
      // Set after leave, because building the transcript line may itself change errno.
      errno = injected;
      if constexpr (std::is_void_v<R>)
        return;
      else
        return host_failure_value<R>(kind);
    }
    // errno is cleared so that a null that is not a failure (readdir at the
    // end, realloc giving a block back) is told from one that is; the
    // caller's errno comes back when the call leaves it alone.
    int saved = errno;
    errno = 0;
    if constexpr (std::is_void_v<R>) {
      make_call();
      int err = errno;
      // take_block is evaluated as an argument, so it has released the mutex before leave takes it
      // again.
      leave(call, text, 0, 0, kind == Kind::frees && take_block(first) ? -1 : 0);
      errno = err != 0 ? err : saved;
    } else {
      R result = make_call();
      int err = errno;
      // All of these must hold: readdir returning null with errno still 0 is the end of the
      // directory, and a success that happens to set errno is no failure either.
      bool failed = kind != Kind::never && kind != Kind::frees && err != 0 &&
                    result == host_failure_value<R>(kind);
      int descriptors = 0, allocations = 0;
      switch (kind) {
        case Kind::opens:
        case Kind::opens_handle: descriptors = failed ? 0 : 1; break;
        // EBADF means there was no descriptor to release. After any other error, such as EIO,
        // Linux has released it, so the count still falls.
        case Kind::closes: descriptors = failed && err == EBADF ? 0 : -1; break;
        case Kind::allocates:
          if (!failed) {
            keep_block(result);
            allocations = 1;
          }
          break;
        case Kind::reallocates:
          if (failed) break;
          // A null first argument makes realloc an allocation: +1. A known block that moves or
          // grows swaps its address in the set: 0. A block unknown to the set changes nothing, and
          // a failed call has left above with the old block still recorded.
          if (is_null(first)) {
            keep_block(result);
            allocations = 1;
          } else if (take_block(first)) {
            if (result == host_failure_value<R>(kind)) allocations = -1;  // size 0: given back
            else keep_block(result);
          }
          break;
        default: break;
      }
      leave(call, text, failed ? err : 0, descriptors, allocations);
      errno = err != 0 ? err : saved;
      return result;
    }
  }
};

namespace {

// The parameters, arguments and transcript entries bring their own parentheses, so "detail
// transcript" and "first_of arguments" expand to complete calls. The text is formatted before the
// wrapped call runs and shows the arguments as they were passed.
#define HOST_DOUBLE_CALL(returns, name, parameters, arguments, forwards_to, kind, transcript)     \
  returns double_##name parameters {                                                              \
    return HostDoubleAccess::route<returns>(                                                      \
        HostCall::name, detail transcript, first_of arguments,                                    \
        [&] { return HostDoubleAccess::inner().name arguments; });                                \
  }
HOST_CALLS(HOST_DOUBLE_CALL)
#undef HOST_DOUBLE_CALL

constexpr HostCalls kDoubleCalls = {
#define HOST_DOUBLE_ENTRY(returns, name, parameters, arguments, forwards_to, kind, transcript)    \
  .name = double_##name,
    HOST_CALLS(HOST_DOUBLE_ENTRY)
#undef HOST_DOUBLE_ENTRY
};

// No first argument is needed here: handles are counted by the number in the list, not told apart
// by value.
#define OS2_DOUBLE_CALL(returns, name, parameters, arguments, forwards_to, handles, transcript) \
  returns os2_double_##name parameters {                                                         \
    return HostDoubleAccess::route_os2<returns>(                                                 \
        Os2Call::name, handles, detail transcript,                                               \
        [&] { return HostDoubleAccess::os2_inner().name arguments; });                           \
  }
OS2_CALLS(OS2_DOUBLE_CALL)
#undef OS2_DOUBLE_CALL

constexpr Os2Calls kOs2DoubleCalls = {
#define OS2_DOUBLE_ENTRY(returns, name, ...) .name = os2_double_##name,
    OS2_CALLS(OS2_DOUBLE_ENTRY)
#undef OS2_DOUBLE_ENTRY
};

}  // namespace

HostDouble::HostDouble(const HostCalls& inner, const Os2Calls& os2)
    : inner_(inner), os2_inner_(os2), counts_(kHostCallCount, 0), os2_counts_(kOs2CallCount, 0) {
  if (active != nullptr) abort();  // one double at a time
  // Set before the tables are installed, since a trampoline dereferences it on its first call.
  active = this;
  replaced_ = host_install(&kDoubleCalls);
  os2_replaced_ = os2_install(&kOs2DoubleCalls);
}

// Undoes the constructor in reverse; active is cleared last, when the trampolines are no longer
// installed.
HostDouble::~HostDouble() {
  os2_install(os2_replaced_);
  host_install(replaced_);
  active = nullptr;
}

HostDouble& HostDouble::fail_os2(const std::vector<Os2Call>& calls, int nth, uint32_t code,
                                 Repeat repeat) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The final 0 is the rule's own count of calls seen, so earlier calls do not matter. A code of 0
  // would never fire, because 0 stands for "no rule is due".
  os2_rules_.push_back({calls, nth, code, repeat, 0});
  return *this;
}

std::string HostDouble::os2_transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return os2_transcript_;
}

int HostDouble::count(Os2Call call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return os2_counts_[static_cast<int>(call)];
}

int HostDouble::open_handles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handles_;
}

HostDouble& HostDouble::fail(const std::vector<HostCall>& calls, int nth, int err,
                             Repeat repeat) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back({calls, nth, err, repeat, 0});
  return *this;
}

// Stays true once a failure was injected; failures that the wrapped calls report themselves do not
// count.
bool HostDouble::fired() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !first_failure_.empty();
}

std::string HostDouble::describe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return first_failure_;
}

std::string HostDouble::transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

// Only the text goes. Counts, rules, recorded blocks and the first failure carry on, so a test can
// drop its set-up lines without shifting a pending rule.
void HostDouble::clear_transcript() {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.clear();
  os2_transcript_.clear();
}

int HostDouble::count(HostCall call) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return counts_[static_cast<int>(call)];
}

// A net figure that can go below zero: closing a descriptor that was opened before the double was
// installed takes one off.
int HostDouble::open_descriptors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return descriptors_;
}

// Falls only when a recorded block is taken out of the set, so frees of foreign blocks cannot push
// it below zero.
int HostDouble::live_allocations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return allocations_;
}

}  // namespace tessel_test
