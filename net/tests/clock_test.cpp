#include "ostrel/net/clock.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ostrel_net {
namespace {

using ostrel::log::Level;

ClockLogLine sync(int32_t width, int32_t lower, int32_t upper) {
  return {Level::Debug, "CLOCK-SYNC: within " + std::to_string(width) + "ms [offset is between " +
                            std::to_string(lower) + ".." + std::to_string(upper) + "]"};
}
ClockLogLine warn(std::string text) { return {Level::Warn, std::move(text)}; }

TEST(ClockStep, WorkedSequence) {
  struct Row {
    uint32_t t0, tr, t1;
    ClockBounds after;
    std::vector<ClockLogLine> records;
  };
  const Row rows[] = {
      {100, 500, 140, {-401, -359}, {sync(42, -401, -359)}},
      {200, 590, 220, {-391, -369}, {sync(32, -391, -359), sync(22, -391, -369)}},
      {300, 600, 320, {-301, -279}, {warn("Clock drift: offset shifted by +90"), sync(22, -301, -279)}},
      {400, 900, 420, {-501, -479}, {warn("Clock drift: offset shifted by -200"), sync(22, -501, -479)}},
  };
  ClockBounds bounds;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.t0);
    ClockStepResult r = clock_step(bounds, row.t0, row.tr, row.t1);
    EXPECT_EQ(r.bounds, row.after);
    EXPECT_EQ(r.records, row.records);
    bounds = r.bounds;
  }
}

TEST(ClockStep, OverlappingSamples) {
  struct Case {
    const char* what;
    ClockBounds before;
    uint32_t t0, tr, t1;
    ClockBounds after;
    std::vector<ClockLogLine> records;
  };
  const Case cases[] = {
      // cl = -401, cu = -359: exactly the interval.
      {"equal sample", {-401, -359}, 100, 500, 140, {-401, -359}, {}},
      {"wider sample", {-395, -370}, 100, 500, 140, {-395, -370}, {}},
      // A second reply naming the same send, read later: same cl, larger cu.
      {"same send read later", {-401, -359}, 100, 500, 160, {-401, -359}, {}},
      {"only lower narrows", {-410, -370}, 100, 500, 140, {-401, -370}, {sync(31, -401, -370)}},
      {"only upper narrows", {-390, -300}, 100, 500, 140, {-390, -359}, {sync(31, -390, -359)}},
      // Touching bounds overlap: cl == hi is not wholly above.
      {"touching above", {-500, -401}, 100, 500, 140, {-401, -401}, {sync(0, -401, -401)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClockStepResult r = clock_step(c.before, c.t0, c.tr, c.t1);
    EXPECT_EQ(r.bounds, c.after);
    EXPECT_EQ(r.records, c.records);
  }
}

TEST(ClockStep, OldCentreTruncatesTowardZero) {
  // Bounds -3..0: old centre -1 (not -2). Sample t0 = 10, tr = 0, t1 = 20:
  // d0 = 10, d1 = 20, cl = 9 > 0 so it lies wholly above; shift = 15 - (-1).
  ClockStepResult r = clock_step({-3, 0}, 10, 0, 20);
  EXPECT_EQ(r.bounds, (ClockBounds{9, 21}));
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0], warn("Clock drift: offset shifted by +16"));
}

TEST(ClockStep, ServerFarAheadGivesNegativeOffsets) {
  // The server's clock reads 2e9 ms more than ours.
  ClockStepResult r = clock_step({}, 1000, 2'000'001'000u, 1010);
  EXPECT_EQ(r.bounds, (ClockBounds{-2'000'000'001, -1'999'999'989}));
}

TEST(ClockStep, LocalClockWrappedServerNot) {
  // The local clock passed 4294967295 and reads small numbers again; the
  // server reads 4294967000. True offset: +396..+406 ms.
  ClockStepResult r = clock_step({}, 100, 4294967000u, 110);
  EXPECT_EQ(r.bounds, (ClockBounds{395, 407}));
  EXPECT_EQ(r.records, (std::vector<ClockLogLine>{sync(12, 395, 407)}));
  // And the other way round: the server wrapped, the local clock not.
  ClockStepResult s = clock_step({}, 4294967200u, 50, 4294967210u);
  EXPECT_EQ(s.bounds, (ClockBounds{-147, -135}));
}

TEST(ClockStep, BoundsAtTheEdgeOfTheRangeWrap) {
  // d1 = i32 max: cu wraps to i32 min, and the width wraps with it.
  ClockStepResult r = clock_step({}, 0x7FFFFFF0u, 0, 0x7FFFFFFFu);
  EXPECT_EQ(r.bounds.lower, 0x7FFFFFEF);
  EXPECT_EQ(r.bounds.upper, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(r.records.size(), 1u);
}

TEST(ClockText, SyncRecord) {
  EXPECT_EQ(clock_sync_text(-401, -359), "CLOCK-SYNC: within 42ms [offset is between -401..-359]");
  EXPECT_EQ(clock_sync_text(5, 5), "CLOCK-SYNC: within 0ms [offset is between 5..5]");
}

TEST(WireClock, MillisecondsTruncateAndWrap) {
  using namespace std::chrono;
  struct Case {
    nanoseconds elapsed;
    uint32_t ms;
  };
  const Case cases[] = {
      {nanoseconds(0), 0},
      {nanoseconds(999'999), 0},
      {nanoseconds(1'000'000), 1},
      {seconds(1) + nanoseconds(999'999'999), 1999},
      {milliseconds(4294967295LL), 4294967295u},
      {milliseconds(4294967296LL), 0},
      {milliseconds(4294967296LL + 17) + nanoseconds(500'000), 17},
  };
  for (const Case& c : cases) EXPECT_EQ(wire_ms_of(c.elapsed), c.ms) << c.elapsed.count();
}

TEST(WireClock, NeverRunsBackwards) {
  uint32_t a = wire_time_ms();
  uint32_t b = wire_time_ms();
  EXPECT_LE(a, b);
}

}  // namespace
}  // namespace ostrel_net
