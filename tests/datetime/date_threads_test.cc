// get_date, posixtime and posixtm called from eight threads at once: every
// result must be the one a single thread gets for the same call, computed
// first. Threads start at different rows, so that at any moment they parse
// different texts against different references.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/zone_scope.h"
#include "tessel.h"

namespace {

using tessel_test::ZoneScope;

constexpr int kThreads = 8;
constexpr int kRounds = 300;

const char* const kTexts[] = {
    "Wed, 02 Jun 2021 05:53:44 +0900",
    "Thu, 1 Feb 2024 12:00:00 GMT",
    "Sun, 3 Nov 2024 01:30:00 EST",
    "2 Jun 2021 05:53 -0430",
    "2021-06-02 05:53:44",
    "2024-03-10",
    "1995-06-17 13:00 pdt",
    "June 17, 1995 13:00 EST",
    "17-JUN-1992 10:30",
    "Wed Jun  2 05:53:44 2021",
    "10:30 pm",
    "3 hours ago",
    "tomorrow 10:30",
    "next friday",
    "last monday 9am",
    "2 weeks ago",
    "+1 month",
    "1 year ago 6 months",
    "jun 5",
    "19950617",
    "",
    "not a date",
};

// References: New York's own figure in summer and in winter (the local
// zone), a record naming UTC, and one naming Central European Time.
const date_reference kReferences[] = {
    {1718625600, 0, 240, 1},  // 2024-06-17 08:00 EDT
    {1730518200, 0, 240, 1},  // 2024-11-01 23:30 EDT
    {1704067200, 0, 300, 0},  // 2023-12-31 19:00 EST
    {1718625600, 0, 0, 0},
    {1710000000, 0, -60, 0},
};

// Texts that name the whole date: with the current time as reference their
// value does not depend on the clock.
const char* const kAbsoluteTexts[] = {
    "Wed, 02 Jun 2021 05:53:44 +0900",
    "2021-06-02 05:53:44",
    "Sun, 3 Nov 2024 01:30:00",
    "1995-06-17",
};

// The hour that comes twice among them: its value must not depend on what
// any thread converted before.
const char* const kCompactTexts[] = {
    "0102030495", "010203041995.30", "070412002024", "031002302024", "110303302024.59",
    "023100002023", "13010000", "110301302024", "110301592024.59",
};

struct Call {
  enum Kind { kGetDate, kGetDateNow, kPosixtime } kind;
  const char* text;
  const date_reference* reference;
};

struct Result {
  int32_t value;
  bool has_tm;
  struct tm tm;
};

bool operator==(const Result& a, const Result& b) {
  if (a.value != b.value || a.has_tm != b.has_tm) return false;
  if (!a.has_tm) return true;
  return a.tm.tm_sec == b.tm.tm_sec && a.tm.tm_min == b.tm.tm_min &&
         a.tm.tm_hour == b.tm.tm_hour && a.tm.tm_mday == b.tm.tm_mday &&
         a.tm.tm_mon == b.tm.tm_mon && a.tm.tm_year == b.tm.tm_year &&
         a.tm.tm_wday == b.tm.tm_wday && a.tm.tm_yday == b.tm.tm_yday &&
         a.tm.tm_isdst == b.tm.tm_isdst;
}

std::vector<Call> all_calls() {
  std::vector<Call> calls;
  for (const char* text : kTexts)
    for (const date_reference& reference : kReferences)
      calls.push_back({Call::kGetDate, text, &reference});
  for (const char* text : kAbsoluteTexts) calls.push_back({Call::kGetDateNow, text, nullptr});
  for (const char* text : kCompactTexts) calls.push_back({Call::kPosixtime, text, nullptr});
  return calls;
}

Result run(const Call& call) {
  Result r = {};
  switch (call.kind) {
    case Call::kGetDate:
    case Call::kGetDateNow:
      r.value = get_date(call.text, call.reference);
      break;
    case Call::kPosixtime:
      r.value = posixtime(call.text);
      if (struct tm* tm = posixtm(call.text)) {
        r.has_tm = true;
        r.tm = *tm;
      }
      break;
  }
  return r;
}

TEST(DatesInThreads, EveryThreadGetsTheSingleThreadedResults) {
  ZoneScope zone("America/New_York");
  const std::vector<Call> calls = all_calls();
  std::vector<Result> want;
  for (const Call& call : calls) want.push_back(run(call));

  std::atomic<int> mismatches{0};
  std::vector<std::string> first_mismatch(kThreads);
  auto work = [&](int thread) {
    size_t start = calls.size() * thread / kThreads;
    for (int round = 0; round < kRounds; ++round)
      for (size_t n = 0; n < calls.size(); ++n) {
        size_t i = (start + n) % calls.size();
        Result got = run(calls[i]);
        if (got == want[i]) continue;
        ++mismatches;
        if (first_mismatch[thread].empty())
          first_mismatch[thread] = std::string(calls[i].text) + ": " +
                                   std::to_string(got.value) + " instead of " +
                                   std::to_string(want[i].value);
      }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < kThreads; ++t) threads.emplace_back(work, t);
  work(0);
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(mismatches.load(), 0);
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(first_mismatch[t], "") << "thread " << t;
}

// TZ changed by one thread between another thread's calls, through more
// values than the shared tables keep and back to the first: the other
// thread's next call takes the rules again, and reads its text in the
// first zone. Expected values from Python's zoneinfo.
TEST(DatesInThreads, AThreadSeesTheZoneAnotherThreadSetUpMeanwhile) {
  const char* const kOthers[] = {"Europe/Dublin", "Asia/Tokyo", "Australia/Lord_Howe",
                                 "America/Sao_Paulo", "Asia/Kathmandu", "Europe/Moscow",
                                 "Africa/Monrovia", "Pacific/Auckland", "UTC0"};
  const date_reference noon_utc = {1718625600, 0, 0, 0};  // 2024-06-17 12:00 UTC
  ZoneScope zone("America/New_York");
  auto in_new_york = [] {
    // 2024-06-17 08:00 EDT, read with New York's own figure.
    date_reference here;
    here.time = 1718625600;
    here.millitm = 0;
    here.timezone = 300;  // the library's figure: 240 west, and 60 for summer time
    here.dstflag = 1;
    return get_date("2024-06-17 08:00", &here);
  };
  int32_t before = 0, after = 0;
  std::promise<void> first_done, zones_changed;
  std::thread other_thread([&] {
    before = in_new_york();
    first_done.set_value();
    zones_changed.get_future().wait();
    after = in_new_york();
  });
  first_done.get_future().wait();
  for (const char* other : kOthers) {
    ZoneScope elsewhere(other);
    get_date("2024-06-17 08:00", &noon_utc);
  }
  zones_changed.set_value();
  other_thread.join();
  EXPECT_EQ(before, 1718625600);
  EXPECT_EQ(after, 1718625600);
}

}  // namespace
