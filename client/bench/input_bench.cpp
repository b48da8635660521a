// Speed of the input loop's work: one tick (a step of orbit catch-up, the
// lighting for the overlay, the extrapolation and set_pose), the key handler,
// and the longest hold of the orbit's write lock while a week-old checkpoint
// is caught up (the time every reader of the orbit may have to wait).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "ostrel/client/input/input.hpp"
#include "ostrel/client/state/state.hpp"

namespace {

using namespace ostrel_client;
using ostrel_orbit::UtcTime;
using ostrel_render::Key;
using ostrel_render::WindowEvent;

std::shared_ptr<State> make_state() {
  ClientConfig config;
  config.graphics.renderer.asset_path = OSTREL_CLIENT_ASSET_DIR;
  config.window.width = 1280;
  config.window.height = 720;
  std::fflush(stdout);
  auto created = State::create(config);
  if (!created.ok()) {
    std::fprintf(stderr, "State::create: %s\n", created.error().display().c_str());
    std::abort();
  }
  return std::move(created).value();
}

WindowEvent key(Key k, int32_t code, bool pressed) {
  WindowEvent e;
  e.kind = WindowEvent::Kind::Key;
  e.key.key = k;
  e.key.keycode = code;
  e.key.pressed = pressed;
  return e;
}

// Steps 4 to 7 of a tick with one orbit step due each time, the player
// walking and turning.
void BM_TickWork(benchmark::State& bench) {
  auto state = make_state();
  auto now = std::make_shared<UtcTime>();
  {
    auto sky = state->orbit.write();
    sky->synchronized = true;
    *now = *sky->orbit.due_time(sky->orbit.step_count);
    sky->orbit.set_time_source([now] { return *now; });
  }
  {
    auto m = state->motion.write();
    m->keys = 0b101;  // Forward and TurnLeft
  }
  input::TickWork work;
  uint64_t steps = 0;
  for (auto _ : bench) {
    *now += std::chrono::milliseconds(500);  // one step of 30 s at rate 60
    steps += work.run(*state).steps;
  }
  bench.counters["orbit_steps_per_tick"] = static_cast<double>(steps) / static_cast<double>(bench.iterations());
}
BENCHMARK(BM_TickWork)->Unit(benchmark::kMicrosecond);

// The handler on a movement key pressed and released (two integrations).
void BM_HandleMovementKey(benchmark::State& bench) {
  auto state = make_state();
  const WindowEvent down = key(Key::W, 'w', true), up = key(Key::W, 'w', false);
  for (auto _ : bench) {
    input::handle_window_event(*state, down);
    input::handle_window_event(*state, up);
  }
  bench.SetItemsProcessed(2 * bench.iterations());
}
BENCHMARK(BM_HandleMovementKey);

// The handler on F3/F4: field of view and the six planes.
void BM_HandleFieldOfViewKey(benchmark::State& bench) {
  auto state = make_state();
  const WindowEvent wider = key(Key::F3, 0x4000003c, true), narrower = key(Key::F4, 0x4000003d, true);
  for (auto _ : bench) {
    input::handle_window_event(*state, wider);
    input::handle_window_event(*state, narrower);
  }
  bench.SetItemsProcessed(2 * bench.iterations());
}
BENCHMARK(BM_HandleFieldOfViewKey);

// A checkpoint one week old (1 209 600 steps behind a fixed clock), caught
// up by the orbit clock tick after tick. Reported: the ticks needed, the
// wall time they take in the input loop (each tick lasts 1/60 s, or its work
// when that is longer), the slowest tick's work and the longest write-lock
// hold.
void BM_WeekOldCheckpointCatchUp(benchmark::State& bench) {
  auto state = make_state();
  SkyState start = SkyState::from_builtin_checkpoint(ForceExposure::None);
  const uint64_t behind = 7ull * 24 * 3600 * 2;
  const UtcTime now = *start.orbit.due_time(start.orbit.step_count + behind);
  start.orbit.set_time_source([now] { return now; });
  start.synchronized = true;

  double ticks = 0, wall_s = 0, longest_hold_us = 0, slowest_tick_ms = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    *state->orbit.write() = start;
    OrbitClock clock;
    bench.ResumeTiming();
    ticks = 0;
    wall_s = 0;
    for (;;) {
      const auto t0 = std::chrono::steady_clock::now();
      const auto out = clock.advance(state->orbit);
      const auto took = std::chrono::steady_clock::now() - t0;
      if (out.steps == 0) break;
      ++ticks;
      wall_s += std::max(1.0 / 60.0, std::chrono::duration<double>(took).count());
      const double held_us = std::chrono::duration<double, std::micro>(out.write_lock_held).count();
      longest_hold_us = std::max(longest_hold_us, held_us);
      slowest_tick_ms = std::max(slowest_tick_ms, std::chrono::duration<double, std::milli>(took).count());
    }
  }
  bench.counters["ticks"] = ticks;
  bench.counters["catch_up_wall_s"] = wall_s;
  bench.counters["slowest_tick_ms"] = slowest_tick_ms;
  bench.counters["longest_write_hold_us"] = longest_hold_us;
}
BENCHMARK(BM_WeekOldCheckpointCatchUp)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
