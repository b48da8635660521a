// The frame cap with cheap frames: the frame loop over operations that do
// nothing but take the real monotonic time and really sleep, so each frame
// costs only the loop itself. The counter "frame_ms" is the mean frame time,
// which should sit at about 1000 / fps_cap (a little above: sleeps overshoot).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ostrel/render/renderer_frame_loop.hpp"

namespace ostrel_render {
namespace {

class CheapFrames final : public FrameLoopOps {
 public:
  explicit CheapFrames(int frames) : frames_(frames) {}

  MonotonicClock::time_point now() override { return MonotonicClock::now(); }
  void sleep_for(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
  void show_window() override {}
  void hide_window() override {}
  uint32_t image_count() const override { return 3; }
  std::vector<bool>& rerecord() override { return rerecord_; }
  RenderResult<void> record_image(uint32_t i) override {
    rerecord_[i] = false;
    return {};
  }
  void memory_report() override {}
  bool resize_requested() override { return false; }
  void clear_resize_request() override {}
  bool quit_requested() override { return presented_ >= frames_; }
  RenderResult<void> rebuild() override { return {}; }
  RenderResult<void> flush_memory() override { return {}; }
  AcquireAttempt acquire() override { return {VK_SUCCESS, next_++ % 3}; }
  RenderResult<void> submit(uint32_t) override { return {}; }
  RenderResult<void> present(uint32_t) override {
    ++presented_;
    return {};
  }
  ParamsUBO& params() override { return params_; }
  void mark_params_written() override {}
  std::vector<std::unique_ptr<RenderPlugin>>& plugins() override { return plugins_; }
  RenderResult<void> wait_frame_fence() override { return {}; }
  RenderResult<void> wait_device_idle() override { return {}; }
  RenderResult<Timestamps> read_timestamps() override { return Timestamps{}; }
  float timestamp_period() const override { return 1.0f; }
  TimingStats& stats() override { return stats_; }

 private:
  int frames_;
  int presented_ = 0;
  uint32_t next_ = 0;
  std::vector<bool> rerecord_ = std::vector<bool>(3, true);
  ParamsUBO params_ = ParamsUBO::initial();
  std::vector<std::unique_ptr<RenderPlugin>> plugins_;
  TimingStats stats_;
};

void BM_FrameCap(benchmark::State& state) {
  const auto fps_cap = static_cast<uint32_t>(state.range(0));
  constexpr int kFrames = 60;
  double total_ms = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    CheapFrames ops(kFrames);
    const auto start = MonotonicClock::now();
    auto r = run_frame_loop(ops, fps_cap);
    const auto end = MonotonicClock::now();
    if (!r.ok()) state.SkipWithError("frame loop failed");
    total_ms += std::chrono::duration<double, std::milli>(end - start).count();
    ++runs;
  }
  state.counters["frame_ms"] = total_ms / static_cast<double>(runs * kFrames);
  state.counters["target_ms"] = 1000.0 / static_cast<double>(fps_cap);
}
BENCHMARK(BM_FrameCap)->Arg(60)->Arg(120)->Arg(240)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ostrel_render

BENCHMARK_MAIN();
