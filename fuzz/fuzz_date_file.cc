// The date program's conversion of a date file on arbitrary bytes. The
// input, repeated until it spans several blocks, is converted twice with
// standard output and standard error on one file: once on one processor and
// once on every processor the process may use. Both runs must write the
// same bytes, diagnostics in their places among the dates, and end with the
// same status. The first byte picks the layout and the zone.
#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "date/date.h"

namespace {

const char* const kFormats[] = {nullptr, "%s", "%Y-%m-%d %H:%M:%S %z %Z", "%a %j %U %W"};
constexpr unsigned kFormatCount = sizeof kFormats / sizeof kFormats[0];
const char* const kZones[] = {"America/New_York", "Australia/Lord_Howe", "UTC0"};
constexpr unsigned kZoneCount = sizeof kZones / sizeof kZones[0];

// Past the first read and over two blocks of the threads' pipeline.
constexpr size_t kSpan = 200 * 1024;

struct Run {
  int status;
  std::string output;
};

std::string read_back(int fd) {
  std::string text;
  char chunk[65536];
  lseek(fd, 0, SEEK_SET);
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, got);
  return text;
}

// Converts the file at PATH with standard output and standard error sent
// to one new file, and the processors limited to CPUS (null: unchanged).
Run convert(const char* path, const char* format, bool universal, const cpu_set_t* cpus) {
  cpu_set_t saved;
  sched_getaffinity(0, sizeof saved, &saved);
  if (cpus != nullptr) sched_setaffinity(0, sizeof *cpus, cpus);
  int sink = memfd_create("date-file-output", MFD_CLOEXEC);
  if (sink < 0) abort();
  fflush(stderr);
  int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  dup2(sink, STDOUT_FILENO);
  dup2(sink, STDERR_FILENO);

  DateRun run;
  run.program_name = "date";
  run.universal_time = universal;
  Run result;
  result.status = convert_date_file(run, path, format);
  if (run.stdout_errno != 0) abort();  // a memory file takes every write

  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  sched_setaffinity(0, sizeof saved, &saved);
  result.output = read_back(sink);
  close(sink);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", kZones[0], 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  unsigned choice = data[0];
  const char* format = kFormats[choice % kFormatCount];
  setenv("TZ", kZones[choice / kFormatCount % kZoneCount], 1);
  bool universal = choice / (kFormatCount * kZoneCount) % 2 != 0;

  int input = memfd_create("date-file-input", MFD_CLOEXEC);
  if (input < 0) abort();
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string file;
  file.reserve(kSpan + text.size());
  while (file.size() < kSpan) file += text;
  if (write(input, file.data(), file.size()) != static_cast<ssize_t>(file.size())) abort();
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", input);

  cpu_set_t one;
  CPU_ZERO(&one);
  sched_getaffinity(0, sizeof one, &one);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &one)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);

  Run serial = convert(path, format, universal, &one);
  Run parallel = convert(path, format, universal, nullptr);
  close(input);
  if (serial.status != parallel.status || serial.output != parallel.output) {
    fprintf(stderr, "one processor: status %d, %zu bytes; all: status %d, %zu bytes\n",
            serial.status, serial.output.size(), parallel.status, parallel.output.size());
    abort();
  }
  return 0;
}
