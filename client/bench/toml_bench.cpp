// Reading speed of configuration texts with many table headers: distinct
// tables, and the same table refused again and again. Both grow linearly
// with the number of headers (see the complexity the runs report).
#include <benchmark/benchmark.h>

#include <string>

#include "ostrel/client/config/toml.hpp"

namespace {

std::string distinct_tables(int64_t n) {
  std::string text;
  for (int64_t i = 0; i < n; ++i) text += "[table" + std::to_string(i) + "]\nvalue = " + std::to_string(i) + "\n";
  return text;
}

std::string refused_tables(int64_t n) {
  std::string text = "[again]\n";
  for (int64_t i = 0; i < n; ++i) text += "[again]\nvalue = 1\n";
  return text;
}

void run(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto doc = ostrel_client::toml::parse(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetComplexityN(state.range(0));
}

void BM_DistinctTableHeaders(benchmark::State& state) { run(state, distinct_tables(state.range(0))); }
void BM_RefusedTableHeaders(benchmark::State& state) { run(state, refused_tables(state.range(0))); }

BENCHMARK(BM_DistinctTableHeaders)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();
BENCHMARK(BM_RefusedTableHeaders)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace

BENCHMARK_MAIN();
