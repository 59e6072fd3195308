/*
 * Checks object stacks: how chunks are sized, chained, grown and released, and what the record
 * holds after each step. The local append and finish helpers play the part of a caller's inline
 * code, moving the record's pointers themselves and entering the library only when a chunk is
 * full. Chunk callbacks write to a ChunkLog, which lets tests predict request sizes, see the order
 * of release and refuse requests. The fixture zeroes the record before a test and afterwards gives
 * back what is left and checks for leaks. A C caller and an aborting release are tested outside
 * the fixture.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "tessel.h"

// Defined in a C source, hence the C linkage. It returns how many words were found intact, or -1
// if it could not start.
extern "C" int c_caller_build_words(int count);
extern "C" int c_with_system_obstack_header(void);

namespace {

// Chunks come from malloc; every obtain and release is recorded, with the
// extra argument the callbacks received. Requests from number fail_at on
// (counting from 0) are refused.
struct ChunkLog {
  std::vector<long> obtained;           // sizes requested
  std::vector<void*> released;          // chunks released, in order
  std::vector<const void*> args;        // first argument of each call
  std::set<void*> live;
  // The largest value means that no request is refused.
  size_t fail_at = SIZE_MAX;
};

// Plain callbacks get no argument to find their log by, so the fixture points this at its own
// before a test and clears it afterwards.
ChunkLog* plain_log = nullptr;  // the log of the callbacks without argument

void* obtain_logged(ChunkLog* log, size_t size) {
  // Recorded before the refusal, so refused requests count too. With fail_at 0 the first request
  // makes the count 1, which is above 0, and is refused.
  log->obtained.push_back(static_cast<long>(size));
  if (log->obtained.size() > log->fail_at) return nullptr;
  void* block = malloc(size);
  log->live.insert(block);
  return block;
}
void release_logged(ChunkLog* log, void* chunk) {
  log->released.push_back(chunk);
  // Erasing gives 1 only while the chunk is live, so a second release or a foreign pointer gives 0
  // and is reported.
  EXPECT_EQ(log->live.erase(chunk), 1u) << "released twice or never obtained";
  free(chunk);
}

void* obtain_plain(size_t size) { return obtain_logged(plain_log, size); }
void release_plain(void* chunk) { release_logged(plain_log, chunk); }
void* obtain_with_arg(void* arg, size_t size) {
  auto* log = static_cast<ChunkLog*>(arg);
  log->args.push_back(arg);
  return obtain_logged(log, size);
}
void release_with_arg(void* arg, void* chunk) {
  auto* log = static_cast<ChunkLog*>(arg);
  log->args.push_back(arg);
  release_logged(log, chunk);
}

// What a caller's inline code does: append bytes, growing through the
// library when the chunk is full, and finish the object.
bool append(object_stack* s, const void* data, long n) {
  // A piece that fills the chunk exactly does not grow it. Growth moves the object, so fill_point
  // must be read again afterwards, and a refusal shows only in the flags.
  if (s->current_end - s->fill_point < n) {
    _obstack_newchunk(s, n);
    if (s->flags & ALLOCATION_FAILED) return false;
  }
  memcpy(s->fill_point, data, n);
  s->fill_point += n;
  return true;
}
bool append_bytes(object_stack* s, long n, char fill = 'x') {
  std::string bytes(n, fill);
  return append(s, bytes.data(), n);
}
char* finish(object_stack* s) {
  char* object = s->object_start;
  // Rounds the end up to the alignment so that the next object starts aligned. With mask 3, an end
  // at 26 becomes (26 + 3) & ~3 = 28, while 20 stays 20.
  auto at = (reinterpret_cast<uintptr_t>(s->fill_point) + s->align_mask) & ~s->align_mask;
  // Rounding can step past the chunk, so the result is held at current_end; the next object may
  // then start exactly at the chunk's end.
  s->fill_point = at > reinterpret_cast<uintptr_t>(s->current_end) ? s->current_end
                                                                   : reinterpret_cast<char*>(at);
  s->object_start = s->fill_point;
  return object;
}
// The chunk header, two pointers of 8 bytes each on a 64-bit host, comes before the contents.
char* contents(stack_chunk* chunk) { return reinterpret_cast<char*>(chunk) + 16; }

class ObjectStack : public ::testing::Test {
 protected:
  void SetUp() override {
    plain_log = &log;
    // Beginning a stack keeps flag bits it does not own, so stray bits in the record would survive
    // into the checks.
    memset(&stack, 0, sizeof stack);
  }
  void TearDown() override {
    // Releasing to null gives back every remaining chunk through the callbacks. Only this
    // fixture's log is examined, so a test that uses another one must empty its stack itself.
    if (!log.live.empty()) obstack_free(&stack, nullptr);
    EXPECT_TRUE(log.live.empty()) << "chunks leaked";
    plain_log = nullptr;
  }
  int begin(long size, long alignment) {
    return _obstack_begin(&stack, size, alignment, obtain_plain, release_plain);
  }
  ChunkLog log;
  object_stack stack;
};

TEST_F(ObjectStack, BeginWithDefaultsTakesA4072ByteChunkAlignedTo4) {
  // Junk set beforehand shows what beginning leaves alone (reserved and the foreign bit 0x100) and
  // what it clears (its own two flags).
  stack.reserved = 12345;
  stack.flags = 0x100 | OBJECT_MAY_BE_EMPTY | ALLOCATION_FAILED;  // 0x100: not ours
  ASSERT_EQ(begin(0, 0), 1);
  EXPECT_EQ(log.obtained, std::vector<long>{4072});
  EXPECT_EQ(stack.chunk_bytes, 4072);
  EXPECT_EQ(stack.align_mask, 3);
  stack_chunk* chunk = stack.current_chunk;
  EXPECT_EQ(static_cast<void*>(chunk), *log.live.begin());
  EXPECT_EQ(stack.object_start, contents(chunk));  // offset 16 on this host
  EXPECT_EQ(stack.fill_point, contents(chunk));
  EXPECT_EQ(stack.current_end, reinterpret_cast<char*>(chunk) + 4072);
  EXPECT_EQ(chunk->end, stack.current_end);
  EXPECT_EQ(chunk->previous, nullptr);
  EXPECT_EQ(stack.flags, 0x100u);
  EXPECT_EQ(stack.reserved, 12345);
}

TEST_F(ObjectStack, BeginKeepsExplicitSizeAndAlignment) {
  ASSERT_EQ(begin(200, 8), 1);
  EXPECT_EQ(log.obtained, std::vector<long>{200});
  // The mask is the alignment less one: 8 gives 7, and the default 4 gives 3.
  EXPECT_EQ(stack.align_mask, 7);
  EXPECT_EQ(stack.current_end - stack.object_start, 200 - 16);
}

TEST_F(ObjectStack, BeginNeverHandsOutAChunkSmallerThanItsHeader) {
  // 8 is raised to 16, which holds the header and nothing else, so the very first byte needs a
  // second chunk.
  ASSERT_EQ(begin(8, 1), 1);  // enough for the old 8-byte header
  EXPECT_EQ(log.obtained, std::vector<long>{16});
  EXPECT_EQ(stack.fill_point, stack.current_end);
  ASSERT_TRUE(append_bytes(&stack, 5));  // growth still works from there
  obstack_free(&stack, nullptr);

  EXPECT_EQ(begin(-1, 0), 0);  // no request at all for a negative size
  EXPECT_EQ(log.obtained.size(), 2u);
  EXPECT_TRUE(stack.flags & ALLOCATION_FAILED);
}

TEST_F(ObjectStack, BeginReportsARefusedFirstChunk) {
  log.fail_at = 0;
  EXPECT_EQ(begin(0, 0), 0);
  EXPECT_TRUE(stack.flags & ALLOCATION_FAILED);
  // Zeroed again so that the flag checked next was set by the second call and not left over from
  // the first.
  memset(&stack, 0, sizeof stack);
  EXPECT_EQ(_obstack_begin_1(&stack, 0, 0, obtain_with_arg, release_with_arg, &log), 0);
  EXPECT_TRUE(stack.flags & ALLOCATION_FAILED);
  EXPECT_TRUE(log.released.empty());
}

struct GrowthCase {
  long chunk_bytes;  // set before the growth
  long object_bytes;
  long length;
  long alignment;
  long want_size;  // by hand: object + length + object/8 + 100, at least chunk_bytes
};
// The eighth is rounded down: 13 / 8 adds 1 and 4003 / 8 adds 500. In the second row 8000 + 1000 +
// 1000 + 100 = 10100 is above 4072 and stands.
constexpr GrowthCase kGrowthCases[] = {
    {4072, 80, 20, 0, 4072},     // 210 is raised to the chunk size
    {4072, 8000, 1000, 0, 10100},
    {100, 13, 50, 1, 164},       // bytes copied singly: 13 + 50 + 1 + 100
    {100, 4003, 1, 16, 4604},    // words and a 3-byte tail: 4003 + 1 + 500 + 100
    {100, 0, 0, 0, 100},
};

TEST_F(ObjectStack, GrowthSizesTheChunkAndMovesTheObjectAloneInItsChunk) {
  for (const auto& c : kGrowthCases) {
    SCOPED_TRACE(c.object_bytes);
    // The 16 bytes are for the header, so the object fills the first chunk exactly without growing
    // it.
    ASSERT_EQ(begin(c.object_bytes + 16, c.alignment), 1);
    stack_chunk* old_chunk = stack.current_chunk;
    std::string object;
    for (long i = 0; i < c.object_bytes; ++i) object += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(append(&stack, object.data(), c.object_bytes));
    ASSERT_EQ(log.obtained.size(), 1u);  // it fitted

    // Beginning set this to the object's size plus 16, which would act as the lower limit for the
    // new chunk; the case puts in its own limit.
    stack.chunk_bytes = c.chunk_bytes;
    _obstack_newchunk(&stack, c.length);
    EXPECT_EQ(log.obtained.back(), c.want_size);
    stack_chunk* chunk = stack.current_chunk;
    EXPECT_NE(chunk, old_chunk);
    EXPECT_EQ(chunk->previous, nullptr);  // the old chunk held only the object
    EXPECT_EQ(log.released, std::vector<void*>{old_chunk});
    EXPECT_EQ(stack.object_start, contents(chunk));
    // Growth only makes room. The requested length is not added to the object.
    EXPECT_EQ(stack.fill_point - stack.object_start, c.object_bytes);
    EXPECT_EQ(std::string(stack.object_start, c.object_bytes), object);
    EXPECT_EQ(stack.current_end, reinterpret_cast<char*>(chunk) + c.want_size);
    EXPECT_EQ(chunk->end, stack.current_end);
    EXPECT_EQ(stack.flags & (ALLOCATION_FAILED | OBJECT_MAY_BE_EMPTY), 0u);

    obstack_free(&stack, nullptr);
    // The checks on obtained and released expect this case's chunks alone.
    log = ChunkLog();
  }
}

TEST_F(ObjectStack, GrowthKeepsAChunkThatHoldsFinishedObjects) {
  ASSERT_EQ(begin(100, 0), 1);
  stack_chunk* first = stack.current_chunk;
  ASSERT_TRUE(append(&stack, "abc", 4));
  char* finished = finish(&stack);
  // Of the 84 usable bytes, 4 go to "abc" with its terminator and 50 to this piece. The 30 left
  // cannot take the next 50.
  ASSERT_TRUE(append_bytes(&stack, 50));
  ASSERT_TRUE(append_bytes(&stack, 50));  // does not fit: growth
  EXPECT_EQ(stack.current_chunk->previous, first);
  EXPECT_TRUE(log.released.empty());
  EXPECT_STREQ(finished, "abc");
  EXPECT_EQ(std::string(stack.object_start, 100), std::string(100, 'x'));
}

TEST_F(ObjectStack, ReleaseIntoAnOlderChunkProtectsItFromTheNextGrowth) {
  ASSERT_EQ(begin(100, 0), 1);
  stack_chunk* first = stack.current_chunk;
  char* a = stack.object_start;
  ASSERT_TRUE(append_bytes(&stack, 40));
  finish(&stack);
  // The finished object took 40 of 84 bytes, so 80 more do not fit in the remaining 44.
  ASSERT_TRUE(append_bytes(&stack, 80));  // into a second chunk
  stack_chunk* second = stack.current_chunk;
  ASSERT_NE(second, first);

  obstack_free(&stack, a);  // a sits at the very start of the first chunk
  EXPECT_EQ(log.released, std::vector<void*>{second});
  EXPECT_EQ(stack.current_chunk, first);
  EXPECT_EQ(stack.object_start, a);
  EXPECT_EQ(stack.fill_point, a);
  EXPECT_EQ(stack.current_end, first->end);
  // An object at the very start of a chunk normally means that nothing else lives there and growth
  // may release the chunk. This flag records that the rule cannot be relied on here.
  EXPECT_TRUE(stack.flags & OBJECT_MAY_BE_EMPTY);

  // The first chunk may still hold objects finished before a, so growth of
  // an object at its start must not release it.
  ASSERT_TRUE(append_bytes(&stack, 200));
  EXPECT_EQ(stack.current_chunk->previous, first);
  EXPECT_EQ(log.released.size(), 1u);
  EXPECT_FALSE(stack.flags & OBJECT_MAY_BE_EMPTY);
}

TEST_F(ObjectStack, ReleaseFreesEveryNewerChunkNewestFirst) {
  // Both names of the release function must behave alike.
  for (auto release : {_obstack_free, obstack_free}) {
    ASSERT_EQ(begin(100, 0), 1);
    stack_chunk* first = stack.current_chunk;
    ASSERT_TRUE(append_bytes(&stack, 10));
    char* kept = finish(&stack);
    char* dropped = stack.object_start;
    ASSERT_TRUE(append_bytes(&stack, 10));
    finish(&stack);
    // The second 10-byte object ends at 24 after rounding, leaving 60 bytes, so 150 go to a new
    // chunk of 250 bytes. It has 234 usable, and 82 remain once 150 is rounded to 152, so the next
    // 150 need a third.
    ASSERT_TRUE(append_bytes(&stack, 150));
    finish(&stack);
    stack_chunk* second = stack.current_chunk;
    ASSERT_TRUE(append_bytes(&stack, 150));
    stack_chunk* third = stack.current_chunk;
    ASSERT_EQ(third->previous, second);

    release(&stack, dropped);
    EXPECT_EQ(log.released, (std::vector<void*>{third, second}));
    EXPECT_EQ(stack.current_chunk, first);
    EXPECT_EQ(stack.object_start, dropped);
    EXPECT_EQ(stack.fill_point, dropped);
    EXPECT_EQ(stack.current_end, first->end);
    // The object finished before the released address stays intact.
    EXPECT_EQ(std::string(kept, 10), std::string(10, 'x'));

    release(&stack, nullptr);
    EXPECT_EQ(log.released.size(), 3u);
    EXPECT_TRUE(log.live.empty());
    log = ChunkLog();
  }
}

TEST_F(ObjectStack, ReleasingAnEmptiedStackAgainTouchesNothing) {
  ASSERT_EQ(begin(100, 0), 1);
  // 150 bytes exceed the 84 usable, so the empty first chunk is replaced and released. The release
  // to null then empties the stack.
  ASSERT_TRUE(append_bytes(&stack, 150));
  obstack_free(&stack, nullptr);
  size_t released = log.released.size();
  obstack_free(&stack, nullptr);
  EXPECT_EQ(log.released.size(), released);
  EXPECT_EQ(_obstack_allocated_p(&stack, stack.object_start), 0);
  _obstack_newchunk(&stack, 10);  // no chunk to grow from
  EXPECT_TRUE(stack.flags & ALLOCATION_FAILED);
  ASSERT_EQ(begin(100, 0), 1);  // begun again, it works as before
  EXPECT_TRUE(append_bytes(&stack, 150));
}

TEST_F(ObjectStack, AllocatedCoversEachChunkFromAfterItsAddressToItsEnd) {
  ASSERT_EQ(begin(100, 0), 1);
  stack_chunk* first = stack.current_chunk;
  ASSERT_TRUE(append_bytes(&stack, 10));
  finish(&stack);
  ASSERT_TRUE(append_bytes(&stack, 200));
  stack_chunk* second = stack.current_chunk;
  ASSERT_NE(second, first);
  int outside = 0;

  // The range leaves out the chunk's address and takes in its end, because an empty object can
  // start exactly at the end, as finish shows when it stops there.
  struct {
    const void* address;
    int want;
  } cases[] = {
      {first, 0},  // the chunk's own address is not in it
      {reinterpret_cast<char*>(first) + 1, 1},
      {contents(first), 1},
      {first->end, 1},  // its end is
      {second, 0},
      {second->end, 1},
      {&outside, 0},
      {nullptr, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_obstack_allocated_p(&stack, const_cast<void*>(c.address)), c.want) << c.address;
}

TEST_F(ObjectStack, FailedGrowthLeavesTheStackAsItWas) {
  ASSERT_EQ(begin(100, 0), 1);
  ASSERT_TRUE(append(&stack, "keep", 4));
  // Set to the count so far, this lets past requests stand and refuses the next one.
  log.fail_at = log.obtained.size();
  object_stack before = stack;
  EXPECT_FALSE(append_bytes(&stack, 500));
  EXPECT_TRUE(stack.flags & ALLOCATION_FAILED);
  EXPECT_EQ(stack.current_chunk, before.current_chunk);
  EXPECT_EQ(stack.object_start, before.object_start);
  EXPECT_EQ(stack.fill_point, before.fill_point);
  EXPECT_EQ(stack.current_end, before.current_end);
  EXPECT_EQ(stack.flags & ~ALLOCATION_FAILED, before.flags);
  EXPECT_TRUE(log.released.empty());

  log.fail_at = SIZE_MAX;  // the next request succeeds and clears the flag
  ASSERT_TRUE(append_bytes(&stack, 500));
  EXPECT_FALSE(stack.flags & ALLOCATION_FAILED);
  EXPECT_EQ(std::string(stack.object_start, 4), "keep");
}

TEST_F(ObjectStack, GrowthBeyondAnySizeFailsWithoutARequest) {
  struct {
    long length;
    const char* why;
  } cases[] = {
      {LONG_MAX, "the size would overflow"},
      {LONG_MAX - 3100, "the added eighth and margin would overflow"},
      {-3000, "a chunk this size could not take the object"},
  };
  ASSERT_EQ(begin(4000, 0), 1);
  ASSERT_TRUE(append_bytes(&stack, 3000));
  // The lower limit must be small for the last case: 3000 - 3000 + 375 + 100 = 475 cannot hold the
  // 3000-byte object, but a limit of 4000 would raise it to a size that can. In the second case
  // the sum reaches LONG_MAX - 100, and adding 375 + 100 overflows.
  stack.chunk_bytes = 16;
  size_t requests = log.obtained.size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Cleared so that each case has to set the flag itself.
    stack.flags &= ~ALLOCATION_FAILED;
    _obstack_newchunk(&stack, c.length);
    EXPECT_TRUE(stack.flags & ALLOCATION_FAILED);
    EXPECT_EQ(log.obtained.size(), requests);
  }
}

TEST_F(ObjectStack, CallbacksWithArgumentReceiveItOnEveryCall) {
  ChunkLog own;
  ASSERT_EQ(_obstack_begin_1(&stack, 100, 0, obtain_with_arg, release_with_arg, &own), 1);
  EXPECT_EQ(stack.callback_arg, &own);
  EXPECT_TRUE(stack.flags & PASS_CALLBACK_ARG);
  ASSERT_TRUE(append_bytes(&stack, 150));  // the first chunk is released here
  finish(&stack);
  ASSERT_TRUE(append_bytes(&stack, 300));
  // Must happen here, since TearDown looks only at the fixture's log. Three chunks obtained and
  // three released make the six recorded arguments.
  obstack_free(&stack, nullptr);
  EXPECT_EQ(own.obtained.size(), 3u);
  EXPECT_EQ(own.released.size(), 3u);
  EXPECT_EQ(own.args, std::vector<const void*>(6, &own));
  EXPECT_TRUE(own.live.empty());
  EXPECT_TRUE(log.obtained.empty());  // the plain callbacks were never used

  // Begun again without the argument, the flag is cleared.
  ASSERT_EQ(begin(0, 0), 1);
  EXPECT_FALSE(stack.flags & PASS_CALLBACK_ARG);
}

TEST(ObjectStackInC, CallersSeeTheSameRecordAndCanKeepTheSystemHeader) {
  // The words with their terminators take 43890 bytes, so they spread over many default chunks,
  // and those in older chunks must survive each growth.
  EXPECT_EQ(c_caller_build_words(5000), 5000);
  EXPECT_EQ(c_with_system_obstack_header(), 1);
}

TEST(ObjectStackDeathTest, ReleasingAnAddressNeverHeldAborts) {
  // Status 3 would mean that the stack never began and 0 that the release returned, so only the
  // abort signal passes.
  EXPECT_EXIT(
      {
        object_stack stack;
        memset(&stack, 0, sizeof stack);
        if (_obstack_begin(&stack, 0, 0, malloc, free) != 1) exit(3);
        static char elsewhere[8];
        obstack_free(&stack, elsewhere);
        exit(0);
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

}  // namespace
