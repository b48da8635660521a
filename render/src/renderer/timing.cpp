/*
 * Turns raw clock durations and GPU timestamp ticks into millisecond figures, and keeps running
 * sums of them over a short and a long frame window for the frame statistics.
 */
#include "ostrel/render/renderer/timing.hpp"

namespace ostrel_render {

// For example, a cap of 60 gives 1000000000 / 60 = 16666666 ns. A cap of zero returns a zero
// duration instead of dividing by zero.
std::chrono::nanoseconds frame_time_from_cap(uint32_t fps_cap) {
  if (fps_cap == 0) return std::chrono::nanoseconds(0);
  return std::chrono::nanoseconds(int64_t{1000000000} / int64_t{fps_cap});
}

float duration_ms(std::chrono::nanoseconds d) {
  if (d.count() <= 0) return 0.0f;
  // Whole seconds and the remainder are converted separately, so 1500000000 ns gives 1000 + 500 =
  // 1500 ms. Zero and negative durations give 0.
  const int64_t secs = d.count() / 1000000000;
  const int64_t nanos = d.count() % 1000000000;
  return static_cast<float>(secs) * 1000.0f + static_cast<float>(nanos) * 0.000001f;
}

float cpu_ms(std::chrono::nanoseconds iteration, std::chrono::nanoseconds fence_wait) {
  // The fence wait is part of the iteration, so when the wait is as long as the iteration or
  // longer, 0 is returned rather than a negative time.
  if (fence_wait >= iteration) return 0.0f;
  return duration_ms(iteration - fence_wait);
}

float gpu_interval_ms(uint64_t start, uint64_t end, float timestamp_period) {
  if (end < start) return 0.0f;
  // timestamp_period is nanoseconds per tick, so 2000 ticks at 0.5 give 1000 ns, which is 0.001
  // ms. A pair whose end lies before its start yields 0.
  return static_cast<float>(end - start) * timestamp_period * 0.000001f;
}

void fill_gpu_values(const Timestamps& ts, float timestamp_period, TimingValues& values) {
  values[static_cast<size_t>(TimingValue::Render)] = gpu_interval_ms(ts[0], ts[1], timestamp_period);
  // Passes: geometry (2, 3) ... ui (14, 15) into entries 3 ... 9.
  for (size_t pass = 0; pass < 7; ++pass) {
    values[3 + pass] = gpu_interval_ms(ts[2 + 2 * pass], ts[3 + 2 * pass], timestamp_period);
  }
}

// Both windows count on the same frames_ counter. Each window adds the values, and on every
// multiple of its length it publishes the sums (not averages), stamps the time and starts again
// from zero.
void FrameStatistics::add(const TimingValues& values, MonotonicClock::time_point now, TimingStats& stats) {
  ++frames_;
  for (size_t i = 0; i < kTimingValueCount; ++i) run600_[i] += values[i];
  if (frames_ % kStatsLongWindow == 0) {
    stats.sums600 = run600_;
    stats.updated = now;
    run600_ = {};
  }
  for (size_t i = 0; i < kTimingValueCount; ++i) run60_[i] += values[i];
  if (frames_ % kStatsShortWindow == 0) {
    stats.sums60 = run60_;
    stats.updated = now;
    run60_ = {};
  }
}

}  // namespace ostrel_render
