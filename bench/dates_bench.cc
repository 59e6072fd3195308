// Calls per second of get_date and get_date64 over a mixed set of texts and
// of posixtime and posixtime64.
// The zone is the process's own: run with TZ unset and with TZ set to compare.
#include <benchmark/benchmark.h>

#include "tessel.h"

namespace {

const char* const kTexts[] = {
    "1995-06-17",
    "17-JUN-1992 10:30",
    "June 17, 1995 13:00 EST",
    "Jan 5, 1995 13:00 +0100",
    "Wed, 02 Jun 2021 05:53:44 +0900",
    "Thu, 1 Feb 2024 12:00:00 GMT",
    "tomorrow 10:30 pm",
    "3 hours ago",
    "next friday",
    "last monday",
    "2 weeks ago",
    "+1 month",
    "10:30",
    "19950617",
};
constexpr int kTextCount = sizeof kTexts / sizeof kTexts[0];

// get_date over COUNT TEXTS in turn, against a fixed reference: 2024-06-17
// 12:00 UTC, with New York's own figure for it.
void get_date_over(benchmark::State& state, const char* const* texts, int count) {
  const struct date_reference reference = {1718625600, 0, 300, 0};
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(get_date(texts[i], &reference));
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetDateMixed(benchmark::State& state) {
  get_date_over(state, kTexts, kTextCount);
}
BENCHMARK(BM_GetDateMixed);

// get_date64 over the same texts against the same instant.
void get_date64_over(benchmark::State& state, const char* const* texts, int count) {
  const int64_t now = 1718625600;
  int i = 0;
  int64_t value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(get_date64(texts[i], &now, &value));
    if (++i == count) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetDate64Mixed(benchmark::State& state) {
  get_date64_over(state, kTexts, kTextCount);
}
BENCHMARK(BM_GetDate64Mixed);

// The layouts most texts come in, mail and ISO dates, against a fixed
// reference. With two threads calling at once the throughput (items per
// second of real time) shows whether anything shared makes them wait.
const char* const kMailIsoTexts[] = {
    "Wed, 02 Jun 2021 05:53:44 +0900",
    "Thu, 1 Feb 2024 12:00:00 GMT",
    "Tue, 17 Oct 2023 09:15:02 -0700",
    "2 Jun 2021 05:53 -0430",
    "2021-06-02 05:53:44",
    "2024-03-10",
    "1995-06-17 13:00",
    "2023-10-17 09:15:02",
};
constexpr int kMailIsoCount = sizeof kMailIsoTexts / sizeof kMailIsoTexts[0];

void BM_GetDateMailIso(benchmark::State& state) {
  get_date_over(state, kMailIsoTexts, kMailIsoCount);
}
BENCHMARK(BM_GetDateMailIso)->Threads(1)->Threads(2)->UseRealTime();

// The three layouts of the generated corpus of mail headers and change logs
// (bench/date_bench.sh): mail dates, year-month-day dates with a numeric
// zone, and the C library's default layout.
const char* const kCorpusTexts[] = {
    "Wed, 02 Jun 2021 05:53:44 +0900",
    "2021-06-02 05:53:44 -0500",
    "Wed Jun  2 05:53:44 2021",
    "Sun, 17 Oct 1993 23:15:02 +0530",
    "2030-12-31 00:00:59 +0000",
    "Fri Mar 14 09:26:53 2014",
};
constexpr int kCorpusCount = sizeof kCorpusTexts / sizeof kCorpusTexts[0];

void BM_GetDateCorpusLayouts(benchmark::State& state) {
  get_date_over(state, kCorpusTexts, kCorpusCount);
}
BENCHMARK(BM_GetDateCorpusLayouts)->Threads(1)->Threads(2)->UseRealTime();

void BM_GetDate64CorpusLayouts(benchmark::State& state) {
  get_date64_over(state, kCorpusTexts, kCorpusCount);
}
BENCHMARK(BM_GetDate64CorpusLayouts);

void BM_GetDateCurrentTime(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(get_date(kTexts[i], nullptr));
    if (++i == kTextCount) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetDateCurrentTime);

void BM_Posixtime(benchmark::State& state) {
  const char* const texts[] = {"01020304", "0102030495", "010203041995.30", "06171230"};
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(posixtime(texts[i]));
    i = (i + 1) & 3;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Posixtime);

void BM_Posixtime64(benchmark::State& state) {
  const char* const texts[] = {"01020304", "0102030495", "010203041995.30", "06171230"};
  int i = 0;
  int64_t value;
  for (auto _ : state) {
    benchmark::DoNotOptimize(posixtime64(texts[i], &value));
    i = (i + 1) & 3;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Posixtime64);

}  // namespace

BENCHMARK_MAIN();
