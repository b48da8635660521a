// Frame statistics: the per-frame values the frame loop measures (frame and
// cpu time on the host, the whole command buffer and each pass on the device)
// and their sums over the last completed windows of 60 and 600 frames, which
// every plug-in's update receives.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace ostrel_render {

using MonotonicClock = std::chrono::steady_clock;

// Entries of one frame's values and of each sum, in this order.
enum class TimingValue : uint32_t { Frame, Cpu, Render, Geometry, Shading, Trans, Blur1, Blur2, Post, Ui };
inline constexpr size_t kTimingValueCount = 10;
// Milliseconds, indexed by TimingValue.
using TimingValues = std::array<float, kTimingValueCount>;

// Timestamp queries written by every recorded command buffer: 0 and 1
// bracket the whole buffer, 2 + 2k and 3 + 2k the k-th of the seven passes.
inline constexpr uint32_t kTimestampQueryCount = 16;
using Timestamps = std::array<uint64_t, kTimestampQueryCount>;

inline constexpr uint64_t kStatsShortWindow = 60;
inline constexpr uint64_t kStatsLongWindow = 600;

struct TimingStats {
  // When a sum was last published; the renderer's construction time until
  // the first publication. Plug-ins compare it with what they saw last.
  MonotonicClock::time_point updated{};
  TimingValues sums60{};
  TimingValues sums600{};

  static TimingStats starting_at(MonotonicClock::time_point now) {
    TimingStats s;
    s.updated = now;
    return s;
  }
};

// The frame loop's target frame time: 1e9 / fps_cap nanoseconds, truncated;
// zero (no cap) when fps_cap is 0.
std::chrono::nanoseconds frame_time_from_cap(uint32_t fps_cap);

// A host duration in milliseconds, as whole seconds * 1000 plus the
// remaining nanoseconds * 0.000001; negative durations count as zero.
float duration_ms(std::chrono::nanoseconds d);

// The iteration's time without its fence wait; 0.0 when the wait is the
// longer of the two.
float cpu_ms(std::chrono::nanoseconds iteration, std::chrono::nanoseconds fence_wait);

// One device interval in milliseconds from two timestamps read as 64-bit
// values: 0.0 when the end is below the start, else the tick difference times
// the device's nanoseconds per tick, times 0.000001.
float gpu_interval_ms(uint64_t start, uint64_t end, float timestamp_period);

// Fills the render entry and the seven pass entries from one frame's
// timestamps; frame and cpu are left alone.
void fill_gpu_values(const Timestamps& timestamps, float timestamp_period, TimingValues& values);

// The running sums of the frame loop. add() counts one frame and publishes a
// completed window into `stats` (the 600-frame sums first when both complete
// in the same frame), stamping `updated` with `now`.
class FrameStatistics {
 public:
  void add(const TimingValues& values, MonotonicClock::time_point now, TimingStats& stats);

  uint64_t frame_count() const { return frames_; }
  const TimingValues& running60() const { return run60_; }
  const TimingValues& running600() const { return run600_; }

 private:
  uint64_t frames_ = 0;
  TimingValues run60_{};
  TimingValues run600_{};
};

}  // namespace ostrel_render
