// Test doubles for the old platform's calls: Os2Table installs a copy of the
// Linux table whose entries a test replaces with scripted functions, and
// FailNth wraps the Linux table, records every call as a line of text and
// fails the n-th call of the chosen kinds with a chosen code. Neither checks
// the packets it passes on; that is the Linux table's own test.
#pragma once

#include <stdint.h>

#include <set>
#include <string>

#include "platform/os2/os2_calls.h"

namespace tessel_test {

class Os2Table {
 public:
  Os2Table() : calls_(os2_linux_calls()) { old_ = os2_install(&calls_); }
  ~Os2Table() { os2_install(old_); }
  Os2Table(const Os2Table&) = delete;
  Os2Table& operator=(const Os2Table&) = delete;
  Os2Calls* operator->() { return &calls_; }

 private:
  Os2Calls calls_;
  const Os2Calls* old_;
};

enum class Os2Call {
  DosOpen, DosClose, DosDevIOCtl, DosPhysicalDisk, DosQueryFSAttach, DosQueryFSInfo,
  DosQueryPathInfo, DosSetPathInfo, DosEnumAttribute, DosMapCase,
};

class FailNth {
 public:
  FailNth(std::set<Os2Call> kinds, int nth, uint32_t code) {
    state() = State{std::move(kinds), nth, code, 0, false, "", ""};
    old_ = os2_install(&kTable);
  }
  ~FailNth() { os2_install(old_); }
  FailNth(const FailNth&) = delete;
  FailNth& operator=(const FailNth&) = delete;

  bool fired() const { return state().fired; }
  std::string describe() const { return state().failed; }
  const std::string& log() const { return state().log; }
  // Handles opened through the table and not released (DosOpen and
  // DosPhysicalDisk function 2 against DosClose and function 3).
  int open_handles() const { return state().open; }

 private:
  struct State {
    std::set<Os2Call> kinds;
    int nth;
    uint32_t code;
    int seen;
    bool fired;
    std::string failed, log;
    int open = 0;
  };
  static State& state() {
    static State s;
    return s;
  }
  // True when this call is the one to fail.
  static bool fail(Os2Call kind, const char* name) {
    State& s = state();
    s.log += std::string(name) + "\n";
    if (!s.kinds.count(kind) || s.fired) return false;
    if (++s.seen != s.nth) return false;
    s.fired = true;
    s.failed = std::string(name) + " #" + std::to_string(s.nth);
    return true;
  }
  static const Os2Calls& real() { return os2_linux_calls(); }

  static uint32_t Open(const char* n, uint32_t* h, uint32_t* a, uint32_t sz, uint32_t at,
                       uint32_t f, uint32_t m, void* e) {
    if (fail(Os2Call::DosOpen, "DosOpen")) return state().code;
    uint32_t rc = real().DosOpen(n, h, a, sz, at, f, m, e);
    if (rc == 0) ++state().open;
    return rc;
  }
  static uint32_t Close(uint32_t h) {
    if (fail(Os2Call::DosClose, "DosClose")) return state().code;
    uint32_t rc = real().DosClose(h);
    if (rc == 0) --state().open;
    return rc;
  }
  static uint32_t IOCtl(uint32_t h, uint32_t c, uint32_t f, void* p, uint32_t pm, uint32_t* pl,
                        void* d, uint32_t dm, uint32_t* dl) {
    if (fail(Os2Call::DosDevIOCtl, "DosDevIOCtl")) return state().code;
    return real().DosDevIOCtl(h, c, f, p, pm, pl, d, dm, dl);
  }
  static uint32_t Phys(uint32_t f, void* d, uint32_t dl, void* p, uint32_t pl) {
    if (fail(Os2Call::DosPhysicalDisk, "DosPhysicalDisk")) return state().code;
    uint32_t rc = real().DosPhysicalDisk(f, d, dl, p, pl);
    if (rc == 0 && f == 2) ++state().open;
    if (rc == 0 && f == 3) --state().open;
    return rc;
  }
  static uint32_t Attach(const char* d, uint32_t o, uint32_t l, void* b, uint32_t* len) {
    if (fail(Os2Call::DosQueryFSAttach, "DosQueryFSAttach")) return state().code;
    return real().DosQueryFSAttach(d, o, l, b, len);
  }
  static uint32_t FSInfo(uint32_t d, uint32_t l, void* b, uint32_t len) {
    if (fail(Os2Call::DosQueryFSInfo, "DosQueryFSInfo")) return state().code;
    return real().DosQueryFSInfo(d, l, b, len);
  }
  static uint32_t QueryPath(const char* p, uint32_t l, void* i, uint32_t len) {
    if (fail(Os2Call::DosQueryPathInfo, "DosQueryPathInfo")) return state().code;
    return real().DosQueryPathInfo(p, l, i, len);
  }
  static uint32_t SetPath(const char* p, uint32_t l, void* i, uint32_t len, uint32_t o) {
    if (fail(Os2Call::DosSetPathInfo, "DosSetPathInfo")) return state().code;
    return real().DosSetPathInfo(p, l, i, len, o);
  }
  static uint32_t Enum(uint32_t r, const void* f, uint32_t e, void* b, uint32_t l, uint32_t* c,
                       uint32_t lv) {
    if (fail(Os2Call::DosEnumAttribute, "DosEnumAttribute")) return state().code;
    return real().DosEnumAttribute(r, f, e, b, l, c, lv);
  }
  static uint32_t MapCase(uint32_t l, const Os2CountryCode* c, char* b) {
    if (fail(Os2Call::DosMapCase, "DosMapCase")) return state().code;
    return real().DosMapCase(l, c, b);
  }
  // The host's own request is passed on unrecorded: it is not one of the
  // old platform's calls.
  static int HostIoctl(int fd, unsigned long request, void* argument) {
    return real().HostIoctl(fd, request, argument);
  }
  static constexpr Os2Calls kTable = {Open,   Close,     IOCtl,   Phys, Attach,  FSInfo,
                                      QueryPath, SetPath, Enum, MapCase, HostIoctl};
  const Os2Calls* old_;
};

}  // namespace tessel_test
