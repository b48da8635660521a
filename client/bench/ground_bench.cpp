// Frame time of the ground scene: the renderer with the camera, grey-box,
// horizon, terrain and ui plug-ins against the same renderer with no
// plug-in, in one run, on surfaces of the same size, measured alternately so
// that both see the same machine load.
//
// Needs a display and a Vulkan driver: run it on the test rig as
//   Xvfb :99 -screen 0 1280x1024x24 &
//   . scripts/vk-env.sh build && DISPLAY=:99 build/client/ostrel_client_ground_bench
// (without the validation layer). The counters: with_ms and without_ms, the
// mean frame time of each renderer (the time between the starts of
// consecutive frames, no frame cap); ratio = with_ms / without_ms. The
// iteration time is with_ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ground_rig.hpp"

namespace ostrel_client {
namespace {

using ground_testing::GroundRig;
using ground_testing::RigOptions;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
// Frames per measurement; the first two of each run (recording every image,
// the first update) are left out.
constexpr int kFrames = 8;

std::unique_ptr<GroundRig> make_rig(bool with_plugins) {
  RigOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.with_plugins = with_plugins;
  std::string error;
  auto rig = GroundRig::create(options, error);
  if (!rig) std::fprintf(stderr, "ground bench: %s\n", error.c_str());
  return rig;
}

// Mean milliseconds between the starts of frames 3 .. kFrames.
double frame_ms(GroundRig& rig) {
  std::vector<Clock::time_point> at;
  auto ran = rig.run_frames(kFrames, [&](int) { at.push_back(Clock::now()); });
  if (!ran.ok() || at.size() != static_cast<size_t>(kFrames)) return -1.0;
  return std::chrono::duration<double, std::milli>(at.back() - at[1]).count() / (kFrames - 2);
}

void BM_GroundFrameTime(benchmark::State& state) {
  auto with = make_rig(true);
  auto without = make_rig(false);
  if (!with || !without) {
    state.SkipWithError("the rig could not be built");
    return;
  }
  double with_sum = 0, without_sum = 0;
  for (auto _ : state) {
    const double w = frame_ms(*with);
    const double wo = frame_ms(*without);
    if (w < 0 || wo < 0) {
      state.SkipWithError("the frame loop failed");
      return;
    }
    with_sum += w;
    without_sum += wo;
    state.SetIterationTime(w / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["with_ms"] = with_sum / n;
  state.counters["without_ms"] = without_sum / n;
  state.counters["ratio"] = with_sum / without_sum;
}
BENCHMARK(BM_GroundFrameTime)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostrel_client

BENCHMARK_MAIN();
