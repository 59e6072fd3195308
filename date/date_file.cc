// Converting a file of date texts line by line. The file is read in blocks
// and handed over a line at a time, so memory stays bounded whatever the
// size of the file or of its lines. Once the input proves longer than one
// block, and the process may run on more than one processor, the blocks are
// converted on several threads: this one reads, workers convert whole blocks
// of lines, and the blocks go out one writer at a time in the order they were
// read, so that what leaves the program is the same on any number of threads.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "date/date.h"
#include "tessel.h"

namespace {

// Bytes read from a date file at a time on one thread, and the size of a
// block of input when several threads convert.
constexpr size_t kReadSize = 64 * 1024;
constexpr size_t kBlockSize = 128 * 1024;
// The first block takes the partial line of the first read and the whole
// second read.
static_assert(2 * kReadSize <= kBlockSize, "the first block holds the first two reads");
// The longest line handed to the parser. No date text comes near it; a
// longer line is reported as an invalid date without being held whole.
constexpr size_t kMaxLine = 64 * 1024;
// Standard output leaves in pieces of this size when it is not a terminal.
constexpr size_t kOutputBufferSize = 64 * 1024;
// A block's dates and diagnostics beyond this size are written out before
// the rest of the block is converted (once the blocks before it are out),
// so that a format of wide expansions does not hold a block's worth.
constexpr size_t kBlockOutputLimit = 512 * 1024;
// At most this many converting threads; blocks in flight: two a worker and
// two more, so that the reader and the blocks waiting to go out each have one
// at hand.
constexpr int kMaxWorkers = 16;

bool write_all(int fd, const char* text, size_t n) {
  while (n > 0) {
    ssize_t written = write(fd, text, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    text += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

// Where a conversion's output goes. Standard output is written in large
// pieces, or after every line on a terminal; each diagnostic leaves in one
// write of its own, and standard output is written out before it only when
// both streams reach the same file, pipe or terminal, where the order shows.
// After a failed write nothing more goes to standard output.
class Sink {
 public:
  explicit Sink(DateRun& run) : run_(run) {
    line_at_a_time_ = isatty(STDOUT_FILENO) != 0;
    struct stat out, err;
    // When either cannot be told, the diagnostic waits for the dates.
    same_target_ = fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0 ||
                   (out.st_dev == err.st_dev && out.st_ino == err.st_ino);
    buffer_.reserve(kOutputBufferSize);
  }

  // The bytes not yet written; a caller adds a line and calls line_added.
  OutBuffer& buffer() { return buffer_; }
  void line_added() {
    if (line_at_a_time_ || buffer_.len >= kOutputBufferSize) flush();
  }
  void put(const char* text, size_t n) {
    if (n == 0) return;
    if (buffer_.len + n > kOutputBufferSize) {
      flush();
      if (n >= kOutputBufferSize) {
        write_out(text, n);
        return;
      }
    }
    buffer_.append(text, n);
    if (line_at_a_time_) flush();
  }
  void diagnostic(const char* text, size_t n) {
    begin_diagnostic();
    put_diagnostic_part(text, n);
  }
  // A diagnostic written in parts, for a line too long to hold.
  void begin_diagnostic() {
    if (same_target_) flush();
  }
  // As for any diagnostic, a failure to write standard error is not reported.
  void put_diagnostic_part(const char* text, size_t n) { (void)write_all(STDERR_FILENO, text, n); }
  void flush() {
    write_out(buffer_.data, buffer_.len);
    buffer_.len = 0;
  }
  bool failed() const { return run_.stdout_errno != 0; }

 private:
  void write_out(const char* text, size_t n) {
    if (n == 0 || failed()) return;
    if (!write_all(STDOUT_FILENO, text, n)) run_.stdout_errno = errno != 0 ? errno : EIO;
  }

  DateRun& run_;
  OutBuffer buffer_;
  bool line_at_a_time_;
  bool same_target_;
};

// Hands out a descriptor's contents as pieces that end at a newline (kept)
// or at the end of what one read brought in. When asked to, it stops before
// going past the second read that brought something, for the conversion to
// decide how to go on.
class LineReader {
 public:
  // The block has a byte to spare after its end, where a NUL can follow
  // the last piece.
  LineReader(int fd, bool stop_at_second)
      : fd_(fd), stop_at_second_(stop_at_second),
        block_(static_cast<char*>(xmalloc(kReadSize + 1))) {}
  ~LineReader() { free(block_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False at the end of the input, after a read error, or stopped at the
  // second read. The piece may be changed in place up to and including the
  // byte after it, if that byte is put back before the next call.
  bool next_piece(char** text, size_t* n, bool* ends_line) {
    if (begin_ == end_) {
      if (done_ || stopped_) return false;
      ssize_t got;
      do {
        got = read(fd_, block_, kReadSize);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        if (got < 0) error_ = errno;
        done_ = true;
        return false;
      }
      begin_ = 0;
      end_ = static_cast<size_t>(got);
      if (++reads_ == 2 && stop_at_second_) {
        stopped_ = true;
        return false;
      }
    }
    char* start = block_ + begin_;
    const char* newline = static_cast<const char*>(memchr(start, '\n', end_ - begin_));
    *text = start;
    *n = newline != nullptr ? static_cast<size_t>(newline - start) + 1 : end_ - begin_;
    *ends_line = newline != nullptr;
    begin_ += *n;
    return true;
  }

  // Stopped at the second read: what it brought, and going on from there.
  bool stopped() const { return stopped_; }
  const char* block() const { return block_; }
  size_t block_size() const { return end_; }
  void resume() { stopped_ = false; }
  void take_block() {
    stopped_ = false;
    begin_ = end_;
  }

  int error() const { return error_; }

 private:
  int fd_;
  bool stop_at_second_;
  char* block_;
  size_t begin_ = 0, end_ = 0;
  int reads_ = 0;
  bool done_ = false, stopped_ = false;
  int error_ = 0;
};

// The "invalid date" diagnostic of a line too long to hold, written as the
// line streams past. Like any diagnostic's text it stops at a NUL.
class OverlongLine {
 public:
  OverlongLine(const DateRun& run, Sink& sink) : run_(run), sink_(sink) {}
  bool active() const { return active_; }
  void start(const char* head, size_t n) {
    active_ = true;
    stopped_ = false;
    OutBuffer text;
    append_invalid_date(run_, "", 0, text);
    sink_.begin_diagnostic();
    sink_.put_diagnostic_part(text.data, text.len - 2);  // up to the opening quote
    add(head, n);
  }
  void add(const char* text, size_t n) {
    if (stopped_ || n == 0) return;
    size_t shown = strnlen(text, n);
    sink_.put_diagnostic_part(text, shown);
    stopped_ = shown < n;
  }
  void finish() {
    active_ = false;
    sink_.put_diagnostic_part("'\n", 2);
  }

 private:
  const DateRun& run_;
  Sink& sink_;
  bool active_ = false;
  bool stopped_ = false;
};

// How many threads may convert: the processors the process may run on.
int usable_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count < 1 ? 1 : count;
}

// A block of input on its way through the threads, with what its lines came
// to: the dates, and each diagnostic with the place among them where it
// belongs.
struct Block {
  char* in = nullptr;  // kBlockSize bytes and one to spare for a NUL
  size_t in_len = 0;
  // Whole lines (the last one without its newline only at the end of the
  // input), or a piece of a line longer than a block, which needs no
  // conversion: it is only quoted in its diagnostic.
  bool long_piece = false;
  bool first_piece = false, last_piece = false;
  OutBuffer out, diagnostics;
  // For each diagnostic: the length of OUT before it, and its end in
  // DIAGNOSTICS.
  std::vector<std::pair<size_t, size_t>> marks;
  int status = 0;
  uint64_t seq = 0;
  bool done = false;

  void clear_output() {
    out.len = 0;
    diagnostics.len = 0;
    marks.clear();
  }
};

// The threads of a conversion and the blocks between them. The reader takes
// a free block, fills it and submits it; a worker converts it; the thread
// that finishes the block next in line writes out, by their sequence
// numbers, it and every finished block after it, and frees them. No thread
// of its own writes, so that no wake-up for each block takes a processor
// from a worker.
class Pipeline {
 public:
  Pipeline(const DateRun& run, const char* format, Sink& sink, int workers)
      : run_(run), format_(format), sink_(sink), wanted_workers_(workers),
        blocks_(static_cast<size_t>(2 * workers + 2)) {
    // The blocks' input in one mapping whose pages are made at once, where
    // the mapping can be had: a page first written by a read costs more than
    // the read itself, and the first blocks are read while workers wait.
    input_size_ = blocks_.size() * (kBlockSize + 1);
    void* input = mmap(nullptr, input_size_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    mapped_ = input != MAP_FAILED;
    for (size_t i = 0; i < blocks_.size(); ++i) {
      Block& b = blocks_[i];
      b.in = mapped_ ? static_cast<char*>(input) + i * (kBlockSize + 1)
                     : static_cast<char*>(xmalloc(kBlockSize + 1));
      // A block's dates take about as much room as its lines: reserved at
      // once, they are not copied from one doubling to the next.
      b.out.reserve(kBlockSize + kBlockSize / 2);
    }
  }
  ~Pipeline() {
    if (mapped_) {
      munmap(blocks_[0].in, input_size_);
    } else {
      for (Block& b : blocks_) free(b.in);
    }
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Starts the workers; false (and no thread left running) when not even
  // one could be started.
  bool start() {
    for (int i = 0; i < wanted_workers_; ++i) {
      try {
        workers_.emplace_back([this] { convert_blocks(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    return !workers_.empty();
  }

  // The block for the next sequence number once it is free; null when the
  // conversion has stopped. It stays the reader's until submitted. A reader
  // that finds every block in flight waits until half of them are free and
  // then reads them one after the other: one wake-up for several blocks,
  // each of which would otherwise take a processor from a worker.
  Block* next_free() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (in_flight() >= blocks_.size())
      free_cv_.wait(lock, [this] { return stopped_ || in_flight() <= blocks_.size() / 2; });
    if (stopped_) return nullptr;
    Block* b = &blocks_[next_read_ % blocks_.size()];
    b->seq = next_read_;
    return b;
  }
  void submit(Block* b) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++next_read_;
    if (b->long_piece) {
      b->done = true;
      write_finished(lock);
    } else {
      todo_.push_back(b);
      work_cv_.notify_one();
    }
  }
  bool stopped() const { return stop_flag_.load(std::memory_order_relaxed); }

  // After the last block: waits for every thread and gives the status.
  int finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      input_ended_ = true;
    }
    work_cv_.notify_all();
    for (std::thread& t : workers_) t.join();
    std::unique_lock<std::mutex> lock(mutex_);
    write_finished(lock);
    return status_;
  }

 private:
  // Blocks read and not yet written out; under the lock.
  size_t in_flight() const { return next_read_ - next_write_; }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      stop_flag_.store(true, std::memory_order_relaxed);
    }
    free_cv_.notify_all();
    work_cv_.notify_all();
    turn_cv_.notify_all();
  }

  void convert_blocks() {
    for (;;) {
      Block* b;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_cv_.wait(lock, [this] { return stopped_ || !todo_.empty() || input_ended_; });
        if (stopped_ || todo_.empty()) return;
        b = todo_.front();
        todo_.pop_front();
      }
      if (!convert_block(b)) return;
      std::unique_lock<std::mutex> lock(mutex_);
      b->done = true;
      write_finished(lock);
    }
  }

  // False when the conversion stopped on the way.
  bool convert_block(Block* b) {
    char* p = b->in;
    char* const end = b->in + b->in_len;
    while (p < end) {
      if (stopped()) return false;
      const char* newline = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
      size_t n = newline != nullptr ? static_cast<size_t>(newline - p) + 1 : static_cast<size_t>(end - p);
      char next = p[n];
      p[n] = '\0';
      if (n > kMaxLine || !convert_line(run_, p, format_, b->out)) {
        append_invalid_date(run_, p, strlen(p), b->diagnostics);
        b->marks.emplace_back(b->out.len, b->diagnostics.len);
        b->status = 1;
      }
      p[n] = next;
      p += n;
      if (b->out.len + b->diagnostics.len > kBlockOutputLimit && !write_ahead(b)) return false;
    }
    return true;
  }

  // Writes out what BLOCK holds so far once every block before it is out;
  // nothing else is written until this block is finished.
  bool write_ahead(Block* b) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      turn_cv_.wait(lock, [this, b] { return stopped_ || next_write_ == b->seq; });
      if (stopped_) return false;
    }
    put_out(b);
    b->clear_output();
    if (sink_.failed()) {
      stop();
      return false;
    }
    return true;
  }

  // Writes out the finished blocks from the next in line on, unless another
  // thread is at it: that thread looks again, under the lock, for a block
  // finished while it wrote. Called and returns with LOCK held.
  void write_finished(std::unique_lock<std::mutex>& lock) {
    if (writing_) return;
    writing_ = true;
    while (!stopped_ && next_write_ < next_read_ && blocks_[next_write_ % blocks_.size()].done) {
      Block* b = &blocks_[next_write_ % blocks_.size()];
      lock.unlock();
      put_out(b);
      bool failed = sink_.failed();
      lock.lock();
      status_ |= b->status;
      b->status = 0;
      b->done = false;
      b->clear_output();
      ++next_write_;
      if (failed) {
        writing_ = false;
        lock.unlock();
        stop();
        lock.lock();
        return;
      }
      if (in_flight() == blocks_.size() / 2) free_cv_.notify_one();
      turn_cv_.notify_all();
    }
    writing_ = false;
  }

  void put_out(Block* b) {
    if (b->long_piece) {
      if (b->first_piece) {
        OutBuffer text;
        append_invalid_date(run_, "", 0, text);
        sink_.begin_diagnostic();
        sink_.put_diagnostic_part(text.data, text.len - 2);  // up to the opening quote
        long_quote_stopped_ = false;
        b->status = 1;
      }
      if (!long_quote_stopped_ && b->in_len != 0) {
        size_t shown = strnlen(b->in, b->in_len);
        sink_.put_diagnostic_part(b->in, shown);
        long_quote_stopped_ = shown < b->in_len;
      }
      if (b->last_piece) sink_.put_diagnostic_part("'\n", 2);
      return;
    }
    size_t at = 0, diagnostic_at = 0;
    for (const auto& mark : b->marks) {
      sink_.put(b->out.data + at, mark.first - at);
      sink_.diagnostic(b->diagnostics.data + diagnostic_at, mark.second - diagnostic_at);
      at = mark.first;
      diagnostic_at = mark.second;
    }
    sink_.put(b->out.data + at, b->out.len - at);
  }

  const DateRun& run_;
  const char* format_;
  Sink& sink_;
  int wanted_workers_;
  std::vector<Block> blocks_;
  size_t input_size_ = 0;
  bool mapped_ = false;
  std::vector<std::thread> workers_;

  std::mutex mutex_;
  std::condition_variable free_cv_, work_cv_, turn_cv_;
  std::deque<Block*> todo_;
  uint64_t next_read_ = 0, next_write_ = 0;
  bool input_ended_ = false, stopped_ = false;
  bool writing_ = false;  // a thread is writing finished blocks out
  std::atomic<bool> stop_flag_{false};
  int status_ = 0;
  bool long_quote_stopped_ = false;  // the writing thread's alone
};

// Reads the rest of FD into the pipeline's blocks, cut after the last
// newline each read brings; CARRY is the input already read and not yet
// converted. Returns the read error, or 0.
int read_blocks(Pipeline& pipeline, int fd, OutBuffer& carry) {
  int read_error = 0;
  bool in_long_line = false, at_end = false, first = true;
  while (!at_end) {
    Block* b = pipeline.next_free();
    if (b == nullptr) break;
    memcpy(b->in, carry.data, carry.len);
    size_t len = carry.len;
    carry.len = 0;
    if (!first) {
      ssize_t got;
      do {
        got = read(fd, b->in + len, kBlockSize - len);
      } while (got < 0 && errno == EINTR);
      if (got < 0) read_error = errno;
      if (got <= 0) at_end = true;
      else len += static_cast<size_t>(got);
    }
    first = false;
    b->long_piece = false;
    b->first_piece = b->last_piece = false;
    if (in_long_line) {
      const char* newline = static_cast<const char*>(memchr(b->in, '\n', len));
      size_t n = newline != nullptr ? static_cast<size_t>(newline - b->in) + 1 : len;
      carry.append(b->in + n, len - n);
      b->long_piece = true;
      b->last_piece = newline != nullptr || at_end;
      in_long_line = !b->last_piece;
      len = n;
    } else if (!at_end) {
      const char* newline = static_cast<const char*>(memrchr(b->in, '\n', len));
      if (newline != nullptr) {
        size_t n = static_cast<size_t>(newline - b->in) + 1;
        carry.append(b->in + n, len - n);
        len = n;
      } else if (len == kBlockSize) {  // a line longer than a block
        b->long_piece = b->first_piece = in_long_line = true;
      } else {  // part of a line: read on
        carry.append(b->in, len);
        continue;
      }
    } else if (len == 0) {
      break;
    }
    b->in_len = len;
    pipeline.submit(b);
    if (pipeline.stopped()) break;
  }
  return read_error;
}

}  // namespace

int convert_date_file(DateRun& run, const char* name, const char* format) {
  bool from_stdin = strcmp(name, "-") == 0;
  int fd = from_stdin ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error(0, errno, "%s", name);
    return 1;
  }

  Sink sink(run);
  int workers = usable_processors();
  if (workers > kMaxWorkers) workers = kMaxWorkers;
  int status = 0;
  int read_error = 0;
  // On one processor, and for an input of one read, everything happens here;
  // a second read that brings something sends the rest to the threads.
  LineReader reader(fd, workers > 1);
  OutBuffer line;
  OverlongLine overlong(run, sink);
  bool parallel_done = false;
  for (;;) {
    if (sink.failed()) break;  // nothing more is converted
    char* piece;
    size_t n;
    bool ends_line = false;
    bool more = reader.next_piece(&piece, &n, &ends_line);
    if (!more && reader.stopped()) {
      // The first read held at most kMaxLine bytes, so no line is overlong yet.
      Pipeline pipeline(run, format, sink, workers);
      if (!pipeline.start()) {
        reader.resume();
        continue;
      }
      line.append(reader.block(), reader.block_size());
      reader.take_block();
      read_error = read_blocks(pipeline, fd, line);
      status |= pipeline.finish();
      parallel_done = true;
      break;
    }
    if (more && ends_line && line.len == 0 && n <= kMaxLine && !overlong.active()) {
      // A whole line within the block, the common case: it is converted
      // where it lies, with a NUL in place of the next byte for a moment.
      char next = piece[n];
      piece[n] = '\0';
      if (convert_line(run, piece, format, sink.buffer())) {
        sink.line_added();
      } else {
        line.len = 0;
        append_invalid_date(run, piece, strlen(piece), line);
        sink.diagnostic(line.data, line.len);
        line.len = 0;
        status = 1;
      }
      piece[n] = next;
      continue;
    }
    if (more) {
      if (!overlong.active() && line.len + n <= kMaxLine) {
        line.append(piece, n);
      } else {
        if (!overlong.active()) overlong.start(line.data, line.len);
        overlong.add(piece, n);
      }
      if (!ends_line) continue;
    } else if (line.len == 0 && !overlong.active()) {
      break;
    }
    if (overlong.active()) {
      overlong.finish();
      status = 1;
    } else {
      line.reserve(1);
      line.data[line.len] = '\0';
      if (convert_line(run, line.data, format, sink.buffer())) {
        sink.line_added();
      } else {
        OutBuffer text;
        append_invalid_date(run, line.data, strlen(line.data), text);
        sink.diagnostic(text.data, text.len);
        status = 1;
      }
    }
    line.len = 0;
    if (!more) break;
  }
  sink.flush();
  if (!parallel_done) read_error = reader.error();

  // Standard input is closed first: when that fails, its one diagnostic
  // ends the process and covers the failed read too.
  if (from_stdin) {
    if (fclose(stdin) != 0) error(2, errno, "standard input");
  } else {
    close(fd);
  }
  if (read_error != 0) {
    error(0, read_error, "%s", from_stdin ? "standard input" : name);
    status = 1;
  }
  return status;
}
