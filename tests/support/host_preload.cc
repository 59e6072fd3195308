// Test helper: the host calls as a library that a program test loads with
// LD_PRELOAD into burrow or date. It defines the C library's name of every
// call in HOST_CALLS; a call that the family's own code makes (the program,
// libtessel, libquillet) is counted, written to a transcript, and failed or
// scripted when the environment asks for it. Calls of anyone else (the C
// library for itself, the C++ runtime, the loader) pass through untouched.
// Standard output is routed through write(), so that what the program
// prints is made of host calls too. Nothing of this is in the shipped
// libraries: only this test library reads these variables.
//
//   TESSEL_PRELOAD_LOG=FILE      append a line per call: "mkdir a/b 0700 -> EIO"
//   TESSEL_PRELOAD_FAIL=RULES    RULE[,RULE]...; RULE is [NAME]#N[+][=ERRNO]: the
//                                Nth call of NAME (of any call that can fail,
//                                without NAME) fails with ERRNO, or with "+"
//                                it and every later one; ERRNO is a name
//                                ("EACCES") or a number, by default ENOMEM for
//                                allocations and EIO for the rest
//   TESSEL_PRELOAD_SUCCEED=NAMES NAME[,NAME]...: not made, reported as done (0)
//   TESSEL_PRELOAD_NOW=SECONDS   the clock: every call of time answers SECONDS
//                                (a decimal count from 1970, 64 bits), the
//                                family's and the C library's alike
//
//   LD_PRELOAD=.../libhost_preload.so TESSEL_PRELOAD_LOG=log
//   TESSEL_PRELOAD_SUCCEED=clock_settime date -s '2021-06-01 20:53:44 UTC'
//     -> log holds "clock_settime 0 1622580824"; the clock is untouched
//   TESSEL_PRELOAD_FAIL='#3'       -> the third call that can fail fails (EIO, or
//                                     ENOMEM for an allocation)
//   TESSEL_PRELOAD_FAIL='mkdir#2=EACCES,malloc#1+'
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <type_traits>

#include "platform/host/host_calls.h"

extern "C" {
extern char** environ;
void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

using Kind = HostCallKind;
enum class Call {
#define PRELOAD_ENUMERATOR(returns, name, ...) name,
  HOST_CALLS(PRELOAD_ENUMERATOR)
#undef PRELOAD_ENUMERATOR
};
constexpr int kCallCount = sizeof kHostCallNames / sizeof kHostCallNames[0];

struct Rule {
  int call;  // -1: any call that can fail
  int nth;
  int err;  // -1: the call's usual one
  bool from_then_on;
  int seen;
};
Rule rules[32];
int n_rules = 0;
bool succeed[kCallCount];
int log_fd = -1;

// The executable code of the family's objects.
struct Range {
  uintptr_t begin, end;
};
Range family[16];
int n_family = 0;
// Set while standard output's buffer goes out through write().
bool flushing_stdout = false;
// Set once the runtime of a coverage build begins to write the counts, at
// the very end of the process. That runtime is linked into the family's
// objects, but its calls are its own: from then on they pass untouched.
bool writing_coverage = false;

bool from_family(const void* return_address) {
  if (writing_coverage) return false;
  if (flushing_stdout) return true;
  uintptr_t at = reinterpret_cast<uintptr_t>(return_address);
  for (int i = 0; i < n_family; ++i)
    if (at >= family[i].begin && at < family[i].end) return true;
  return false;
}

// The clock of TESSEL_PRELOAD_NOW, when it is set.
bool now_scripted = false;
time_t scripted_now = 0;

time_t scripted_time(time_t* out) {
  if (out != nullptr) *out = scripted_now;
  return scripted_now;
}

// The function the name stands for after this library. The allocator's own
// entry points are taken directly: looking them up could allocate.
void* next_symbol(const char* name) {
  if (now_scripted && strcmp(name, "time") == 0) return reinterpret_cast<void*>(&scripted_time);
  if (strcmp(name, "malloc") == 0) return reinterpret_cast<void*>(&__libc_malloc);
  if (strcmp(name, "realloc") == 0) return reinterpret_cast<void*>(&__libc_realloc);
  if (strcmp(name, "free") == 0) return reinterpret_cast<void*>(&__libc_free);
  return dlsym(RTLD_NEXT, name);
}

// ---- The transcript ----------------------------------------------------------

char detail_text[512];

void detail() { detail_text[0] = '\0'; }
__attribute__((format(printf, 1, 2))) void detail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(detail_text, sizeof detail_text, format, args);
  va_end(args);
}

void write_line(int index, int failed_with) {
  if (log_fd < 0) return;
  char line[640];
  const char* err = failed_with != 0 ? strerrorname_np(failed_with) : nullptr;
  int n = snprintf(line, sizeof line, "%s%s%s%s%s\n", kHostCallNames[index],
                   detail_text[0] != '\0' ? " " : "", detail_text, failed_with != 0 ? " -> " : "",
                   failed_with == 0 ? "" : err != nullptr ? err : "errno");
  if (n > static_cast<int>(sizeof line) - 1) {
    n = static_cast<int>(sizeof line) - 1;
    line[n - 1] = '\n';
  }
  syscall(SYS_write, log_fd, line, static_cast<size_t>(n));
}

// The errno that fails this call, or 0. The programs run one thread, so
// the counts need no lock.
int injected_error(int index) {
  int err = 0;
  for (int i = 0; i < n_rules; ++i) {
    Rule& rule = rules[i];
    if (rule.call != -1 && rule.call != index) continue;
    ++rule.seen;
    bool due = rule.seen == rule.nth || (rule.from_then_on && rule.seen > rule.nth);
    if (err == 0 && due) err = rule.err;
  }
  if (err == -1) {
    Kind kind = kHostCallKinds[index];
    err = kind == Kind::allocates || kind == Kind::reallocates ? ENOMEM : EIO;
  }
  return err;
}

template <typename R, typename Make, typename Describe>
R route(Call call, bool family_call, Make make_call, Describe describe) {
  if (!family_call) return make_call();
  const int index = static_cast<int>(call);
  const Kind kind = kHostCallKinds[index];
  describe();
  // The coverage runtime first asks where the counts go (GCOV_PREFIX and
  // the like); the family's own code reads no such variable.
  if (call == Call::getenv && strncmp(detail_text, "GCOV_", 5) == 0) {
    writing_coverage = true;
    return make_call();
  }
  if (int injected = host_call_kind_can_fail(kind) ? injected_error(index) : 0) {
    // Linux releases the descriptor even when close reports a failure.
    if (kind == Kind::closes) make_call();
    write_line(index, injected);
    errno = injected;
    if constexpr (!std::is_void_v<R>) return host_failure_value<R>(kind);
    else return;
  }
  if constexpr (!std::is_void_v<R>) {
    if (succeed[index]) {
      write_line(index, 0);
      return R{};
    }
  }
  // errno is cleared so that a null that is not a failure (readdir at the
  // end, realloc giving a block back) is told from one that is.
  int saved = errno;
  errno = 0;
  if constexpr (std::is_void_v<R>) {
    make_call();
    int err = errno;
    write_line(index, 0);
    errno = err != 0 ? err : saved;
  } else {
    R result = make_call();
    int err = errno;
    bool failed =
        host_call_kind_can_fail(kind) && err != 0 && result == host_failure_value<R>(kind);
    write_line(index, failed ? err : 0);
    errno = err != 0 ? err : saved;
    return result;
  }
}

}  // namespace

// ---- The calls -------------------------------------------------------------------
// Each is defined under the C library's name (an assembler label, since the
// C library's headers declare some with other parameters: open and ioctl
// are variadic there). Entries that are no C library function are left out,
// and so is the allocator where a sanitizer's runtime owns it
// (HOST_PRELOAD_KEEP_ALLOCATOR).

#define PRELOAD_SECOND(first, second, ...) second
#define PRELOAD_SECOND_OF(...) PRELOAD_SECOND(__VA_ARGS__)
#define PRELOAD_NOT_LIBC_runs_under_os2 ~, 0
#if defined(HOST_PRELOAD_KEEP_ALLOCATOR)
#define PRELOAD_NOT_LIBC_malloc ~, 0
#define PRELOAD_NOT_LIBC_realloc ~, 0
#define PRELOAD_NOT_LIBC_free ~, 0
#endif
#define PRELOAD_IS_LIBC(name) PRELOAD_SECOND_OF(PRELOAD_NOT_LIBC_##name, 1, ~)
#define PRELOAD_PASTE(a, b) a##b
#define PRELOAD_IF(flag) PRELOAD_PASTE(PRELOAD_IF_, flag)
#define PRELOAD_IF_1(...) __VA_ARGS__
#define PRELOAD_IF_0(...)

#define PRELOAD_CALL(returns, name, parameters, arguments, forwards_to, kind, transcript)     \
  PRELOAD_IF(PRELOAD_IS_LIBC(name))(                                                          \
  extern "C" __attribute__((visibility("default"))) returns preload_##name parameters        \
      __asm__(#name);                                                                         \
  returns preload_##name parameters {                                                         \
    using Real = returns(*) parameters;                                                       \
    static Real real = nullptr;                                                               \
    if (real == nullptr) real = reinterpret_cast<Real>(next_symbol(#name));                   \
    return route<returns>(                                                                    \
        Call::name, from_family(__builtin_return_address(0)), [&] { return real arguments; }, \
        [&] { detail transcript; });                                                          \
  })
HOST_CALLS(PRELOAD_CALL)
#undef PRELOAD_CALL

// ---- Set-up ------------------------------------------------------------------------

namespace {

const char* variable(const char* name) {
  size_t n = strlen(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    if (strncmp(*entry, name, n) == 0 && (*entry)[n] == '=') return *entry + n + 1;
  return nullptr;
}

int call_named(const char* name, size_t n) {
  for (int i = 0; i < kCallCount; ++i)
    if (strlen(kHostCallNames[i]) == n && strncmp(kHostCallNames[i], name, n) == 0) return i;
  return -2;
}

int errno_named(const char* text) {
  if (*text >= '0' && *text <= '9') return atoi(text);
  for (int err = 1; err < 4096; ++err) {
    const char* name = strerrorname_np(err);
    if (name != nullptr && strcmp(name, text) == 0) return err;
  }
  return 0;
}

[[noreturn]] void bad_setting(const char* what, const char* text) {
  fprintf(stderr, "host preload: bad %s `%s'\n", what, text);
  _exit(125);
}

// RULE[,RULE]...: [NAME]#N[+][=ERRNO]
void read_rules(const char* text) {
  char copy[1024];
  snprintf(copy, sizeof copy, "%s", text);
  char* save = nullptr;
  for (char* rule = strtok_r(copy, ",", &save); rule != nullptr;
       rule = strtok_r(nullptr, ",", &save)) {
    char* hash = strchr(rule, '#');
    if (hash == nullptr || n_rules == static_cast<int>(sizeof rules / sizeof rules[0]))
      bad_setting("rule", rule);
    Rule r{-1, 0, 0, false, 0};
    if (hash != rule && !(hash - rule == 1 && rule[0] == '*')) {
      r.call = call_named(rule, static_cast<size_t>(hash - rule));
      if (r.call < 0) bad_setting("call name in", rule);
    }
    char* end;
    r.nth = static_cast<int>(strtol(hash + 1, &end, 10));
    if (r.nth < 1) bad_setting("count in", rule);
    if (*end == '+') {
      r.from_then_on = true;
      ++end;
    }
    if (*end == '=') {
      r.err = errno_named(end + 1);
      if (r.err == 0) bad_setting("errno in", rule);
    } else if (*end != '\0') {
      bad_setting("rule", rule);
    } else {
      r.err = -1;
    }
    rules[n_rules++] = r;
  }
}

void read_names(const char* text) {
  for (const char* name = text; *name != '\0';) {
    size_t n = strcspn(name, ",");
    int call = call_named(name, n);
    if (call < 0) bad_setting("call name in", text);
    succeed[call] = true;
    name += n;
    if (*name == ',') ++name;
  }
}

// The program is the first object the loader reports; the libraries are
// known by their names.
int note_object(struct dl_phdr_info* info, size_t, void* data) {
  int* index = static_cast<int*>(data);
  const char* name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  const char* base = strrchr(name, '/');
  base = base != nullptr ? base + 1 : name;
  bool ours = (*index)++ == 0 || strncmp(base, "libtessel.", 10) == 0 ||
              strncmp(base, "libquillet.", 11) == 0;
  if (!ours) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
    if (n_family == static_cast<int>(sizeof family / sizeof family[0])) break;
    uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
    family[n_family++] = Range{begin, begin + segment.p_memsz};
  }
  return 0;
}

ssize_t write_stdout(void*, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    flushing_stdout = true;
    ssize_t n = write(STDOUT_FILENO, data + done, size - done);
    flushing_stdout = false;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int close_stdout(void*) { return 0; }

__attribute__((constructor)) void set_up() {
  if (const char* path = variable("TESSEL_PRELOAD_LOG")) {
    int fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd < 0) bad_setting("log file", path);
    // Far from the descriptors the program will open.
    log_fd = fcntl(fd, F_DUPFD_CLOEXEC, 500);
    syscall(SYS_close, fd);
    if (log_fd < 0) bad_setting("log file", path);
  }
  if (const char* text = variable("TESSEL_PRELOAD_FAIL")) read_rules(text);
  if (const char* text = variable("TESSEL_PRELOAD_SUCCEED")) read_names(text);
  if (const char* text = variable("TESSEL_PRELOAD_NOW")) {
    char* end;
    errno = 0;
    long long seconds = strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0) bad_setting("clock", text);
    scripted_now = static_cast<time_t>(seconds);
    now_scripted = true;
  }
  cookie_io_functions_t through_write = {nullptr, write_stdout, nullptr, close_stdout};
  if (FILE* routed = fopencookie(nullptr, "w", through_write)) stdout = routed;
  int index = 0;
  dl_iterate_phdr(note_object, &index);
}

}  // namespace
