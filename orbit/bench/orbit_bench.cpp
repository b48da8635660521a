// Speed of the orbital clock: integrator steps per second, and the cost of
// the worst single catch_up call (a system far behind the wall clock, which
// runs its whole step budget in that one call).
#include <benchmark/benchmark.h>

#include <chrono>

#include "ostrel/orbit/system.hpp"

namespace {

using ostrel_orbit::OrbitalSystem;
using ostrel_orbit::utc_time;

void BM_Integrate(benchmark::State& state) {
  OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  for (auto _ : state) {
    s.integrate();
    benchmark::DoNotOptimize(s.bodies[2].position);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Integrate);

void BM_Step(benchmark::State& state) {
  OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  for (auto _ : state) {
    s.step();
    benchmark::DoNotOptimize(s.date);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step);

// The built-in checkpoint is years behind any present-day clock: every call
// runs the full step budget. The clock is fixed so that the work per call
// does not depend on when the benchmark runs.
void BM_CatchUpWorstCall(benchmark::State& state) {
  const OrbitalSystem start = OrbitalSystem::from_builtin_checkpoint();
  const auto now = utc_time(2026, 12, 14, 12, 0, 0);
  OrbitalSystem s = start;
  s.set_time_source([now] { return now; });
  for (auto _ : state) {
    state.PauseTiming();
    s.bodies = start.bodies;
    s.step_count = start.step_count;
    s.date = start.date;
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.catch_up());
  }
  state.counters["steps_per_call"] = static_cast<double>(OrbitalSystem::kMaxCatchUpSteps);
}
BENCHMARK(BM_CatchUpWorstCall)->Unit(benchmark::kMillisecond);

// The usual call: the system is up to date, at most one step falls due.
void BM_CatchUpInStep(benchmark::State& state) {
  OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  auto now = *s.due_time(s.step_count);
  s.set_time_source([&now] { return now; });
  for (auto _ : state) {
    now += std::chrono::microseconds(16667);
    benchmark::DoNotOptimize(s.catch_up());
  }
}
BENCHMARK(BM_CatchUpInStep);

}  // namespace

BENCHMARK_MAIN();
