// Showing one time in a format, and converting a file of date texts line by
// line. A date file is read in blocks and handed over a line at a time, so
// memory stays bounded whatever the size of the file or of its lines.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "date/date.h"
#include "quillet/quillet.h"
#include "tessel.h"

namespace {

// The output buffer's first size; it doubles until the expansion fits.
constexpr size_t kFirstOutputSize = 200;
// Bytes read from a date file at a time.
constexpr size_t kBlockSize = 64 * 1024;
// The longest line handed to the parser. No date text comes near it; a
// longer line is reported as an invalid date without being held whole.
constexpr size_t kMaxLine = 64 * 1024;

// Standard output's buffer when it is not a terminal: a file of dates
// leaves in blocks of this size rather than of the stream's default.
constexpr size_t kOutputBufferSize = 64 * 1024;

// Hands out a descriptor's contents as pieces that end at a newline (kept)
// or at the end of what one read brought in.
class LineReader {
 public:
  // The block has a byte to spare after its end, where a NUL can follow
  // the last piece.
  explicit LineReader(int fd) : fd_(fd), block_(static_cast<char*>(xmalloc(kBlockSize + 1))) {}
  ~LineReader() { free(block_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False at the end of the input or after a read error. The piece may be
  // changed in place up to and including the byte after it, if that byte
  // is put back before the next call.
  bool next_piece(char** text, size_t* n, bool* ends_line) {
    if (begin_ == end_) {
      if (done_) return false;
      ssize_t got;
      do {
        got = read(fd_, block_, kBlockSize);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        if (got < 0) error_ = errno;
        done_ = true;
        return false;
      }
      begin_ = 0;
      end_ = static_cast<size_t>(got);
    }
    char* start = block_ + begin_;
    const char* newline = static_cast<const char*>(memchr(start, '\n', end_ - begin_));
    *text = start;
    *n = newline != nullptr ? static_cast<size_t>(newline - start) + 1 : end_ - begin_;
    *ends_line = newline != nullptr;
    begin_ += *n;
    return true;
  }

  int error() const { return error_; }

 private:
  int fd_;
  char* block_;
  size_t begin_ = 0, end_ = 0;
  bool done_ = false;
  int error_ = 0;
};

// The "invalid date" diagnostic of a line too long to hold, written as the
// line streams past. Like any diagnostic's text it stops at a NUL.
class OverlongLine {
 public:
  explicit OverlongLine(const char* program_name) : program_name_(program_name) {}
  bool active() const { return active_; }
  void start(const char* head, size_t n) {
    active_ = true;
    stopped_ = false;
    fflush(stdout);
    fprintf(stderr, "%s: invalid date `", program_name_);
    add(head, n);
  }
  void add(const char* text, size_t n) {
    if (stopped_ || n == 0) return;
    size_t shown = strnlen(text, n);
    fwrite(text, 1, shown, stderr);
    stopped_ = shown < n;
  }
  void finish() {
    active_ = false;
    fputs("'\n", stderr);
    fflush(stderr);
  }

 private:
  const char* program_name_;
  bool active_ = false;
  bool stopped_ = false;
};

// One line of a date file, NUL-terminated and with its newline.
int convert_line(DateRun& run, const char* line, const char* format) {
  int32_t when = get_date(line, nullptr);
  if (when == -1) {
    error(0, 0, "invalid date `%s'", line);
    return 1;
  }
  show_date(run, format, when);
  return 0;
}

// Writes one line; the program has one thread, so the stream's lock is
// left alone.
void put_line(DateRun& run, const char* text, size_t n) {
  if (fwrite_unlocked(text, 1, n, stdout) != n && run.stdout_errno == 0)
    run.stdout_errno = errno != 0 ? errno : EIO;
}

bool counts_seconds_only(const char* format) {
  return format != nullptr && format[0] == '%' && format[1] == 's' && format[2] == '\0';
}

// A record that names WHEN as day 1 of 1970 plus whole days and seconds, in
// UTC: enough for the formatter's count of seconds, which does not depend on
// the zone, and far cheaper than converting to the zone. Filled in place:
// a copy of the record costs as much as the rest of the line.
void seconds_record(int32_t when, struct tm* tm) {
  int32_t days = when / 86400, seconds = when % 86400;
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  *tm = {};
  tm->tm_year = 70;
  tm->tm_mday = 1 + days;
  tm->tm_sec = seconds;
}

}  // namespace

void show_date(DateRun& run, const char* format, int32_t when) {
  time_t t = when;
  struct tm tm;
  if (counts_seconds_only(format))
    seconds_record(when, &tm);
  else if (run.universal_time ? gmtime_r(&t, &tm) == nullptr : quillet_local_time(when, &tm) != 0)
    memset(&tm, 0, sizeof tm);  // unreachable for 32-bit values
  if (format == nullptr)
    format = run.universal_time ? "%a %b %e %H:%M:%S UTC %Y" : "%a %b %e %H:%M:%S %Z %Y";

  // The first 200 bytes are on the stack, which spares a line of a date
  // file the allocation; the larger sizes are on the heap.
  char first[kFirstOutputSize];
  char* out = first;
  char* grown = nullptr;
  size_t len = 0;
  if (*format != '\0') {
    // A zero length means "too small" only with ERANGE; otherwise the
    // expansion is empty (a %Z without a zone) and the line stays empty.
    // Every try expands the format from its start, so the size doubles:
    // growing by a fixed step made a long expansion cost its length squared.
    for (size_t size = kFirstOutputSize;; size *= 2) {
      if (size > kFirstOutputSize) {
        // A failed try's bytes are not kept, so nothing is copied over.
        free(grown);
        out = grown = static_cast<char*>(xmalloc(size));
      }
      errno = 0;
      len = quillet_format_time(out, size, format, &tm);
      if (len != 0 || errno != ERANGE) break;
    }
  }
  // The newline takes the place of the expansion's NUL: one write a line.
  out[len] = '\n';
  put_line(run, out, len + 1);
  if (grown != nullptr) free(grown);  // most lines fit the stack buffer
}

int convert_date_file(DateRun& run, const char* name, const char* format) {
  bool from_stdin = strcmp(name, "-") == 0;
  int fd = from_stdin ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error(0, errno, "%s", name);
    return 1;
  }

  // A terminal keeps its line buffering, so that each date shows as soon as
  // it is converted; a file or a pipe takes the output in large blocks.
  static char output_buffer[kOutputBufferSize];
  if (!isatty(STDOUT_FILENO)) setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);

  int status = 0;
  LineReader reader(fd);
  char* line = nullptr;
  size_t capacity = 0, len = 0;
  OverlongLine overlong(run.program_name);
  for (;;) {
    char* piece;
    size_t n;
    bool ends_line = false;
    bool more = reader.next_piece(&piece, &n, &ends_line);
    if (more && ends_line && len == 0 && n <= kMaxLine && !overlong.active()) {
      // A whole line within the block, the common case: it is converted
      // where it lies, with a NUL in place of the next byte for a moment.
      char next = piece[n];
      piece[n] = '\0';
      status |= convert_line(run, piece, format);
      piece[n] = next;
      continue;
    }
    if (more) {
      if (!overlong.active() && len + n <= kMaxLine) {
        if (len + n + 1 > capacity) {
          capacity = len + n + 1 < 256 ? 256 : 2 * (len + n + 1);
          if (capacity > kMaxLine + 1) capacity = kMaxLine + 1;
          line = static_cast<char*>(xrealloc(line, capacity));
        }
        memcpy(line + len, piece, n);
        len += n;
      } else {
        if (!overlong.active()) overlong.start(line, len);
        overlong.add(piece, n);
      }
      if (!ends_line) continue;
    } else if (len == 0 && !overlong.active()) {
      break;
    }
    if (overlong.active()) {
      overlong.finish();
      status = 1;
    } else {
      line[len] = '\0';
      status |= convert_line(run, line, format);
    }
    len = 0;
    if (!more) break;
  }
  free(line);

  // Standard input is closed first: when that fails, its one diagnostic
  // ends the process and covers the failed read too.
  if (from_stdin) {
    if (fclose(stdin) != 0) error(2, errno, "standard input");
  } else {
    close(fd);
  }
  if (reader.error() != 0) {
    error(0, reader.error(), "%s", from_stdin ? "standard input" : name);
    status = 1;
  }
  return status;
}
