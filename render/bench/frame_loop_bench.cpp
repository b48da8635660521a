// The frame loop over operations that do nothing but take the real monotonic
// time and really sleep, so each frame costs only the loop itself.
//
// BM_FrameCap: cheap frames under a cap. The counter "frame_ms" is the mean
// frame time, which should sit at about 1000 / fps_cap (a little above:
// sleeps overshoot).
//
// BM_DeviceAndUpdates: no cap; each submitted frame keeps the (simulated)
// device busy for gpu_ms and the plug-in updates take update_ms of the host.
// "frame_ms" shows how far the host's update work overlaps the device's work
// on the frame in flight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ostrel/render/renderer/frame_loop.hpp"

namespace ostrel_render {
namespace {

// A plug-in whose update takes a fixed time of the host.
class SlowUpdate final : public RenderPlugin {
 public:
  explicit SlowUpdate(std::chrono::nanoseconds time) : time_(time) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  RenderResult<bool> update(ParamsUBO&, const TimingStats&) override {
    std::this_thread::sleep_for(time_);
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

 private:
  std::chrono::nanoseconds time_;
};

class CheapFrames final : public FrameLoopOps {
 public:
  // `gpu_time`: how long a submitted frame occupies the device (the fence
  // signals that long after the submit).
  explicit CheapFrames(int frames, std::chrono::nanoseconds gpu_time = {}, std::chrono::nanoseconds update_time = {})
      : frames_(frames), gpu_time_(gpu_time) {
    if (update_time.count() > 0) plugins_.push_back(std::make_unique<SlowUpdate>(update_time));
  }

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
  RenderResult<void> submit(uint32_t) override {
    fence_signals_at_ = MonotonicClock::now() + gpu_time_;
    return {};
  }
  RenderResult<void> present(uint32_t) override {
    ++presented_;
    return {};
  }
  ParamsUBO& params() override { return params_; }
  void mark_params_written() override {}
  std::vector<std::unique_ptr<RenderPlugin>>& plugins() override { return plugins_; }
  RenderResult<void> wait_frame_fence() override {
    std::this_thread::sleep_until(fence_signals_at_);
    return {};
  }
  RenderResult<void> wait_device_idle() override { return {}; }
  RenderResult<Timestamps> read_timestamps() override { return Timestamps{}; }
  float timestamp_period() const override { return 1.0f; }
  TimingStats& stats() override { return stats_; }

 private:
  int frames_;
  std::chrono::nanoseconds gpu_time_;
  MonotonicClock::time_point fence_signals_at_{};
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

void BM_DeviceAndUpdates(benchmark::State& state) {
  const std::chrono::milliseconds gpu(state.range(0)), update(state.range(1));
  constexpr int kFrames = 60;
  double total_ms = 0.0;
  int64_t runs = 0;
  for (auto _ : state) {
    CheapFrames ops(kFrames, gpu, update);
    const auto start = MonotonicClock::now();
    auto r = run_frame_loop(ops, 0);
    const auto end = MonotonicClock::now();
    if (!r.ok()) state.SkipWithError("frame loop failed");
    total_ms += std::chrono::duration<double, std::milli>(end - start).count();
    ++runs;
  }
  state.counters["frame_ms"] = total_ms / static_cast<double>(runs * kFrames);
  state.counters["gpu_ms"] = static_cast<double>(gpu.count());
  state.counters["update_ms"] = static_cast<double>(update.count());
}
BENCHMARK(BM_DeviceAndUpdates)
    ->Args({4, 0})
    ->Args({4, 2})
    ->Args({4, 4})
    ->Args({2, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace ostrel_render

BENCHMARK_MAIN();
