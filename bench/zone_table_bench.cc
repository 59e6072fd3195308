// Local-time conversion by localtime_r and by the zone table, on one and two
// threads, and get_date on mail and ISO texts, which convert local times on
// the way. The zone is the process's own: run with TZ=America/New_York and
// with TZ unset to compare. Built from a tree without the zone table, only
// the get_date figures are made, for a comparison before and after.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <random>
#include <vector>

#include "lib/datetime/date_parse.h"
#include "tessel.h"

#if __has_include("datetime/zone_table.h")
#include "lib/zone/zone_table.h"
#define HAVE_ZONE_TABLE 1
#endif

namespace {

// Instants of 1970-2037, the same for every run.
const std::vector<int64_t>& instants() {
  static const std::vector<int64_t> all = [] {
    std::mt19937_64 random(12);
    std::uniform_int_distribution<int64_t> spread(0, INT32_MAX);
    std::vector<int64_t> v(4096);
    for (auto& t : v) t = spread(random);
    return v;
  }();
  return all;
}

void BM_LocalTimeLibrary(benchmark::State& state) {
  tzset();
  const std::vector<int64_t>& ts = instants();
  size_t i = 0;
  for (auto _ : state) {
    time_t t = static_cast<time_t>(ts[i++ & 4095]);
    struct tm tm;
    benchmark::DoNotOptimize(localtime_r(&t, &tm));
    benchmark::DoNotOptimize(tm);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocalTimeLibrary)->Threads(1)->Threads(2)->UseRealTime();

#ifdef HAVE_ZONE_TABLE
void BM_LocalTimeTable(benchmark::State& state) {
  static const ZoneTable* table = [] {
    tzset();
    return zone_table_for(getenv("TZ"));
  }();
  const std::vector<int64_t>& ts = instants();
  size_t i = 0;
  for (auto _ : state) {
    struct tm tm;
    benchmark::DoNotOptimize(zone_local_time(table, ts[i++ & 4095], &tm));
    benchmark::DoNotOptimize(tm);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocalTimeTable)->Threads(1)->Threads(2)->UseRealTime();
#endif

const char* const kMailTexts[] = {
    "Wed, 02 Jun 2021 05:53:44 +0900", "Thu, 1 Feb 2024 12:00:00 GMT",
    "Mon, 17 Jun 2024 08:30:00 -0400", "17 Jun 2024 08:30 EDT",
    "Sun, 03 Nov 2024 01:30:00 -0500", "Fri, 29 Mar 2024 23:59:59 +0100",
};
const char* const kIsoTexts[] = {
    "2021-06-02 05:53:44", "2024-02-29", "1995-06-17 13:00", "2024-11-03 01:30:00",
    "2024-03-10 02:30:00", "2037-12-31 23:59:59",
};

// Against a reference record the library made for the local zone, so that
// times without a zone are read in it.
template <size_t N>
void get_dates(benchmark::State& state, const char* const (&texts)[N]) {
  struct date_reference reference;
  date_local_reference(1718625600, &reference);  // 2024-06-17 12:00 UTC
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(get_date(texts[i], &reference));
    if (++i == N) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GetDateMail(benchmark::State& state) { get_dates(state, kMailTexts); }
BENCHMARK(BM_GetDateMail);

void BM_GetDateIso(benchmark::State& state) { get_dates(state, kIsoTexts); }
BENCHMARK(BM_GetDateIso);

}  // namespace

BENCHMARK_MAIN();
