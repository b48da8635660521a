/*
 * Checks the frame-timing helpers. These cover the frame time a frame-rate cap gives, conversion
 * of CPU and GPU intervals to milliseconds, and the mapping of sixteen GPU timestamp queries onto
 * render and seven pass values. They also cover FrameStatistics, which sums each frame's values
 * into windows of 60 and 600 frames. When a window fills, its sums and that frame's time are
 * published into TimingStats, and the published values stay until the window fills again.
 */
#include "ostrel/render/renderer/timing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

namespace ostrel_render {
namespace {

using std::chrono::nanoseconds;

struct CapCase {
  uint32_t fps_cap;
  int64_t nanos;
};

class FrameTimeFromCap : public ::testing::TestWithParam<CapCase> {};

// One second divided by the cap, truncated: 60 gives 16666666.67 ns, kept as 16666666. A cap of 0
// gives 0, and a cap of four billion falls below one nanosecond and also gives 0.
TEST_P(FrameTimeFromCap, TruncatesToWholeNanoseconds) {
  EXPECT_EQ(frame_time_from_cap(GetParam().fps_cap).count(), GetParam().nanos);
}

INSTANTIATE_TEST_SUITE_P(Caps, FrameTimeFromCap,
                         ::testing::Values(CapCase{0, 0}, CapCase{1, 1000000000}, CapCase{60, 16666666},
                                           CapCase{120, 8333333}, CapCase{144, 6944444},
                                           CapCase{1000000000, 1}, CapCase{4000000000u, 0}));

TEST(DurationMs, SecondsAndNanosecondsAddUp) {
  // Nanoseconds over a million; a negative duration reads 0 instead.
  EXPECT_FLOAT_EQ(duration_ms(nanoseconds(0)), 0.0f);
  EXPECT_FLOAT_EQ(duration_ms(nanoseconds(8333333)), 8.333333f);
  EXPECT_FLOAT_EQ(duration_ms(nanoseconds(2500000000)), 2500.0f);
  EXPECT_FLOAT_EQ(duration_ms(nanoseconds(-5)), 0.0f);
}

TEST(CpuMs, IsTheIterationWithoutTheFenceWaitAndNeverNegative) {
  // CPU time is the iteration minus the fence wait, clamped at 0 when the wait is longer.
  EXPECT_FLOAT_EQ(cpu_ms(nanoseconds(10000000), nanoseconds(4000000)), 6.0f);
  EXPECT_FLOAT_EQ(cpu_ms(nanoseconds(4000000), nanoseconds(4000000)), 0.0f);
  EXPECT_FLOAT_EQ(cpu_ms(nanoseconds(3000000), nanoseconds(4000000)), 0.0f);
}

struct GpuCase {
  uint64_t start;
  uint64_t end;
  float period;
  float expected_ms;
};

class GpuInterval : public ::testing::TestWithParam<GpuCase> {};

// The result is (end - start) ticks times the period in nanoseconds, over a million. For example,
// 2500 ticks of 40 ns are 100000 ns, or 0.1 ms. An end below its start gives 0 instead of
// wrapping.
TEST_P(GpuInterval, DifferencesTicksTimesPeriod) {
  const GpuCase& c = GetParam();
  EXPECT_FLOAT_EQ(gpu_interval_ms(c.start, c.end, c.period), c.expected_ms);
}

// The last case straddles 2^32: its stamps are 1000000 ticks apart, which is 1 ms at 1 ns a tick.
INSTANTIATE_TEST_SUITE_P(
    Values, GpuInterval,
    ::testing::Values(GpuCase{100, 1100, 1.0f, 0.001f},           // 1000 ns
                      GpuCase{0, 2000000, 1.0f, 2.0f},            // 2 ms
                      GpuCase{1000, 1000, 1.0f, 0.0f},            // empty pass
                      GpuCase{1000, 999, 1.0f, 0.0f},             // end below start
                      GpuCase{5, 2505, 40.0f, 0.1f},              // 40 ns per tick
                      // Values beyond 32 bits (a nanosecond clock after a few
                      // seconds): read as 64-bit they still difference
                      // correctly instead of saturating.
                      GpuCase{0x1'0000'0000ull, 0x1'0000'0000ull + 3000000, 1.0f, 3.0f},
                      GpuCase{0xFFFF'FFFFull - 10, 0xFFFF'FFFFull + 999990, 1.0f, 1.0f}));

// Stamps 0 and 1 bound the whole buffer. Pass k is bracketed by stamps 2 + 2k and 3 + 2k, in the
// order Geometry, Shading, Trans, Blur1, Blur2, Post, Ui. Values 0 and 1 are left as they were.
TEST(FillGpuValues, MapsTheSixteenQueriesOntoRenderAndTheSevenPasses) {
  Timestamps ts{};
  ts[0] = 1000;
  ts[1] = 1000 + 80000000;  // whole buffer 80 ms
  for (uint32_t pass = 0; pass < 7; ++pass) {
    ts[2 + 2 * pass] = 2000 + pass * 10000000ull;
    ts[3 + 2 * pass] = ts[2 + 2 * pass] + (pass + 1) * 1000000ull;  // pass k takes k+1 ms
  }
  TimingValues values{};
  values[0] = 7.0f;
  values[1] = 8.0f;
  fill_gpu_values(ts, 1.0f, values);
  EXPECT_FLOAT_EQ(values[0], 7.0f);
  EXPECT_FLOAT_EQ(values[1], 8.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Render)], 80.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Geometry)], 1.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Shading)], 2.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Trans)], 3.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Blur1)], 4.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Blur2)], 5.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Post)], 6.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Ui)], 7.0f);
}

TEST(FillGpuValues, APassWhoseEndIsBelowItsStartReadsZero) {
  Timestamps ts{};
  ts[1] = 100;
  ts[4] = 50;
  ts[5] = 40;  // shading reversed
  ts[6] = 10;
  ts[7] = 30;
  TimingValues values{};
  // A period of a million nanoseconds makes each tick one millisecond: render is 100 - 0, and
  // trans is 30 - 10.
  fill_gpu_values(ts, 1000000.0f, values);  // 1 ms per tick
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Render)], 100.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Shading)], 0.0f);
  EXPECT_FLOAT_EQ(values[static_cast<size_t>(TimingValue::Trans)], 20.0f);
}

// Value i is i + 1, plus 0.5 on odd frames, so any 60 consecutive frames sum to 60(i + 1) + 15.
TimingValues values_of_frame(uint64_t n) {
  TimingValues v{};
  for (size_t i = 0; i < kTimingValueCount; ++i) v[i] = static_cast<float>(i + 1) + (n % 2 == 0 ? 0.0f : 0.5f);
  return v;
}

// A time point `ms` milliseconds past the clock's epoch.
MonotonicClock::time_point at(int64_t ms) { return MonotonicClock::time_point(std::chrono::milliseconds(ms)); }

TEST(FrameStatistics, NothingIsPublishedBeforeTheSixtiethFrame) {
  TimingStats stats = TimingStats::starting_at(at(5));
  FrameStatistics fs;
  // Frames 1 to 59 leave stats untouched: the sums stay zero and updated stays at the starting
  // time.
  for (uint64_t n = 1; n < 60; ++n) fs.add(values_of_frame(n), at(100 + static_cast<int64_t>(n)), stats);
  EXPECT_EQ(fs.frame_count(), 59u);
  EXPECT_EQ(stats.updated, at(5));
  for (size_t i = 0; i < kTimingValueCount; ++i) {
    EXPECT_EQ(stats.sums60[i], 0.0f);
    EXPECT_EQ(stats.sums600[i], 0.0f);
  }
}

TEST(FrameStatistics, AfterSixtyFramesOnlyTheShortSumsArePublished) {
  TimingStats stats = TimingStats::starting_at(at(0));
  FrameStatistics fs;
  for (uint64_t n = 1; n <= 60; ++n) fs.add(values_of_frame(n), at(static_cast<int64_t>(n)), stats);
  // The 60th frame publishes: its time becomes updated, and the running 60-frame sums start again
  // from zero.
  EXPECT_EQ(stats.updated, at(60));
  for (size_t i = 0; i < kTimingValueCount; ++i) {
    // 30 frames of (i+1) and 30 of (i+1.5).
    EXPECT_FLOAT_EQ(stats.sums60[i], 60.0f * static_cast<float>(i + 1) + 15.0f) << i;
    EXPECT_EQ(stats.sums600[i], 0.0f);
    EXPECT_EQ(fs.running60()[i], 0.0f);
  }
}

TEST(FrameStatistics, ShortSumsCoverOnlyTheirOwnWindowAndKeepTheirValueBetweenPublications) {
  TimingStats stats = TimingStats::starting_at(at(0));
  FrameStatistics fs;
  TimingValues one{};
  one.fill(1.0f);
  TimingValues two{};
  two.fill(2.0f);
  for (int n = 1; n <= 60; ++n) fs.add(one, at(n), stats);
  // Frames 61 to 119 only add to the running sum. The 120th publishes 60 frames of 2, with nothing
  // from the first window.
  for (int n = 61; n <= 119; ++n) fs.add(two, at(n), stats);
  EXPECT_FLOAT_EQ(stats.sums60[0], 60.0f);  // still the first window
  EXPECT_EQ(stats.updated, at(60));
  fs.add(two, at(120), stats);
  EXPECT_FLOAT_EQ(stats.sums60[0], 120.0f);
  EXPECT_EQ(stats.updated, at(120));
}

TEST(FrameStatistics, AtSixHundredFramesBothWindowsPublishInTheSameFrame) {
  TimingStats stats = TimingStats::starting_at(at(0));
  FrameStatistics fs;
  TimingValues v{};
  v.fill(0.5f);
  // 600 frames of 0.5 give 300 in the long window and 30 in the last short one.
  for (int n = 1; n <= 600; ++n) fs.add(v, at(n), stats);
  EXPECT_EQ(stats.updated, at(600));
  for (size_t i = 0; i < kTimingValueCount; ++i) {
    EXPECT_FLOAT_EQ(stats.sums600[i], 300.0f);
    EXPECT_FLOAT_EQ(stats.sums60[i], 30.0f);
    EXPECT_EQ(fs.running600()[i], 0.0f);
  }
  // The long window starts over.
  v.fill(1.0f);
  // Another 600 frames of 1 give 600 in the long window, with nothing of the first window left.
  for (int n = 601; n <= 1200; ++n) fs.add(v, at(n), stats);
  EXPECT_FLOAT_EQ(stats.sums600[0], 600.0f);
  EXPECT_FLOAT_EQ(stats.sums60[0], 60.0f);
}

}  // namespace
}  // namespace ostrel_render
