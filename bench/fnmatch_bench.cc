// Time per fnmatch call for "*a*a...*a*b" (STARS stars) against a string of
// LENGTH 'a's, which does not match and leaves every star every place to
// try, or against the same string ending in 'b', which matches.
#include <benchmark/benchmark.h>

#include <string>

#include "tessel.h"

namespace {

// "*a" STARS - 1 times, then "*b".
std::string stars_pattern(int64_t stars) {
  std::string pattern;
  for (int64_t i = 1; i < stars; ++i) pattern += "*a";
  return pattern + "*b";
}

// Arguments: stars, length, and 1 when the string ends in the 'b' that
// makes it match (the search then succeeds at the last place).
void BM_FnmatchStars(benchmark::State& state) {
  const std::string pattern = stars_pattern(state.range(0));
  std::string string(static_cast<size_t>(state.range(1)), 'a');
  if (state.range(2)) string.back() = 'b';
  for (auto _ : state) {
    int result = fnmatch(pattern.c_str(), string.c_str(), 0);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_FnmatchStars)
    ->ArgNames({"stars", "length", "match"})
    ->ArgsProduct({{8, 16}, {100, 1000}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
