// The statistics overlay: its texts from a table of frame statistics and
// status values, and the plug-in's lines in the shared text table.
#include "ostrel/client/plugins/stats.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <limits>

#include "ostrel/client/plugins/stats_format.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using ostrel_render::TimingStats;
using ostrel_render::TimingValue;
using ostrel_render::TimingValues;

// Sets the listed entries by enum index and leaves every other entry zero.
TimingValues sums(std::initializer_list<std::pair<TimingValue, float>> entries) {
  TimingValues v{};
  for (auto [k, x] : entries) v[static_cast<size_t>(k)] = x;
  return v;
}

TEST(StatsFormat, NumberPaddingAndSpecialValues) {
  using namespace stats_format;
  // space_padded pads on the left with spaces to the total width at the given decimals. A longer
  // number is kept whole, and infinity prints as inf padded the same way.
  EXPECT_EQ(space_padded(60.0f, 4, 1), "60.0");
  EXPECT_EQ(space_padded(0.1f, 4, 1), " 0.1");
  EXPECT_EQ(space_padded(1000.0f, 4, 1), "1000.0");  // wider than the width: longer
  EXPECT_EQ(space_padded(std::numeric_limits<float>::infinity(), 4, 1), " inf");
  EXPECT_EQ(zero_padded(1.0f, 5, 2), "01.00");
  // zero_padded puts the sign first and fills zeros after it: -0.05 at width 6 becomes -00.05.
  EXPECT_EQ(zero_padded(-0.5f, 5, 2), "-0.50");
  EXPECT_EQ(zero_padded(-0.05f, 6, 2), "-00.05");
  // 123.456 needs six characters at two decimals, so the width of 5 is exceeded, not truncated.
  EXPECT_EQ(zero_padded(123.456f, 5, 2), "123.46");
  EXPECT_EQ(zero_padded(0.0f, 5, 2), "00.00");
  // Round to nearest on the value's exact binary expansion: 0.125 is a tie
  // (to even), 0.0051 is not.
  EXPECT_EQ(fixed(0.125f, 2), "0.12");
  EXPECT_EQ(fixed(0.375f, 2), "0.38");
  EXPECT_EQ(fixed(0.0051f, 2), "0.01");
  EXPECT_EQ(fixed(std::numeric_limits<float>::quiet_NaN(), 2), "NaN");
  EXPECT_EQ(fixed(-std::numeric_limits<float>::infinity(), 1), "-inf");
  // The largest float prints all its integer digits, not in exponent form.
  EXPECT_EQ(fixed(3.4028235e38f, 0), "340282346638528859811704183484516925440");
}

struct TimingCase {
  const char* name;
  // Each timing value summed over sixty frames, in milliseconds.
  TimingValues sums60;
  std::array<const char*, 12> expected;
};

// timing_texts divides each sum by 60: Frame 1000 gives 16.67 and FPS 60000 / 1000 = 60.0. The
// over line is Render minus the seven passes, here (600 − 324.6) / 60 = 4.59.
TEST(StatsFormat, TimingLinesFromTheSixtyFrameSums) {
  // In the third case the passes add to 120 against a Render of 90, so over is (90 − 120) / 60 =
  // -0.50. A zero Frame sum makes FPS infinite, and 600000 gives 0.1.
  const TimingCase cases[] = {
      {"zero sums",
       TimingValues{},
       {"FPS:  inf", "    geometry: 00.00", "    shading:  00.00", "    trans:    00.00", "    blur1:    00.00",
        "    blur2:    00.00", "    post:     00.00", "    ui:       00.00", "    over:     00.00",
        "  ||render:   00.00", "  ||cpu:      00.00", "frame:        00.00"}},
      {"one second, one millisecond of geometry per frame",
       sums({{TimingValue::Frame, 1000.0f},
             {TimingValue::Cpu, 300.0f},
             {TimingValue::Render, 600.0f},
             {TimingValue::Geometry, 60.0f},
             {TimingValue::Shading, 120.0f},
             {TimingValue::Trans, 30.0f},
             {TimingValue::Blur1, 6.0f},
             {TimingValue::Blur2, 6.6f},
             {TimingValue::Post, 90.0f},
             {TimingValue::Ui, 12.0f}}),
       {"FPS: 60.0", "    geometry: 01.00", "    shading:  02.00", "    trans:    00.50", "    blur1:    00.10",
        "    blur2:    00.11", "    post:     01.50", "    ui:       00.20", "    over:     04.59",
        "  ||render:   10.00", "  ||cpu:      05.00", "frame:        16.67"}},
      {"render below the pass total",
       sums({{TimingValue::Frame, 600.0f},
             {TimingValue::Render, 90.0f},
             {TimingValue::Geometry, 40.0f},
             {TimingValue::Shading, 30.0f},
             {TimingValue::Trans, 20.0f},
             {TimingValue::Blur1, 10.0f},
             {TimingValue::Blur2, 10.0f},
             {TimingValue::Post, 6.0f},
             {TimingValue::Ui, 4.0f}}),
       {"FPS: 100.0", "    geometry: 00.67", "    shading:  00.50", "    trans:    00.33", "    blur1:    00.17",
        "    blur2:    00.17", "    post:     00.10", "    ui:       00.07", "    over:     -0.50",
        "  ||render:   01.50", "  ||cpu:      00.00", "frame:        10.00"}},
      {"slow frames and long passes",
       sums({{TimingValue::Frame, 600000.0f}, {TimingValue::Render, 60000.0f}, {TimingValue::Geometry, 60000.0f}}),
       {"FPS:  0.1", "    geometry: 1000.00", "    shading:  00.00", "    trans:    00.00", "    blur1:    00.00",
        "    blur2:    00.00", "    post:     00.00", "    ui:       00.00", "    over:     00.00",
        "  ||render:   1000.00", "  ||cpu:      00.00", "frame:        10000.00"}},
  };
  for (const TimingCase& c : cases) {
    const auto texts = stats_format::timing_texts(c.sums60);
    // Compares the twelve lines in display order, reporting the line number.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], c.expected[i]) << c.name << ", line " << i + 1;
  }
}

TEST(StatsFormat, StatusLinesBeforeAndAfterTheServerSync) {
  const StatusValues start;  // as State::status starts
  const auto before = stats_format::status_texts(start);
  // The default status has zero levels, a sync time of 999999 ms and the starting date.
  EXPECT_EQ(before[0], "white:      0.0000");
  EXPECT_EQ(before[1], "ambient:    0.000000");
  EXPECT_EQ(before[2], "svr sync:   999999ms");
  EXPECT_EQ(before[3], "\u00F7" "250 \u2021" "0 \u00A4" "0 o0");

  StatusValues synced;
  synced.white_level = 1234.56789f;
  synced.ambient = 0.000123456f;
  synced.server_sync_ms = 42;
  synced.date = ostrel_orbit::AlbednaDate{251, 3, 12.5f};
  const auto after = stats_format::status_texts(synced);
  // The white level rounds to four decimals (1234.56789 → 1234.5679) and ambient to six
  // (0.000123456 → 0.000123).
  EXPECT_EQ(after[0], "white:      1234.5679");
  EXPECT_EQ(after[1], "ambient:    0.000123");
  EXPECT_EQ(after[2], "svr sync:   42ms");
  EXPECT_EQ(after[3], "\u00F7" "251 \u2021" "3 \u00A4" "12 o256");
}

// ---- the plug-in over a real State ----

using testing_support::make_state;

TEST(StatsPlugin, AddsSixteenLinesInTableOrderWithoutMarkingTheTable) {
  auto state = make_state();
  ASSERT_TRUE(state);
  // Clearing the flag first shows that create itself leaves it unset.
  state->ui_text.write()->dirty = false;
  auto plugin = StatsPlugin::create(state);
  const auto table = state->ui_text.read();
  EXPECT_FALSE(table->dirty);
  ASSERT_EQ(table->lines.size(), 16u);
  const int32_t offsets_y[15] = {22, 40, 58, 76, 94, 112, 130, 148, 166, 184, 202, 220, 247, 265, 292};
  const uint8_t colours[16] = {5, 3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 5, 3, 3, 4, 1};
  for (size_t i = 0; i < 16; ++i) {
    const auto& [id, line] = plugin->lines()[i];
    // On a fresh table the ids start at 0 and follow the line order.
    EXPECT_EQ(id, i);
    EXPECT_EQ(table->lines.at(id), line);
    // Every line holds a single space until an update writes its text.
    EXPECT_EQ(line.text, " ");
    EXPECT_EQ(line.size, 18);
    EXPECT_FALSE(line.second_colour.has_value());
    EXPECT_EQ(line.font, Font::InconsolataRegular);
    EXPECT_EQ(line.alpha, 255);
    EXPECT_EQ(static_cast<int>(line.colour), colours[i]) << "line " << i + 1;
    EXPECT_EQ(line.anchor_y, 0.0f);
    if (i < 15) {
      EXPECT_EQ(line.anchor_x, 1.0f);
      EXPECT_EQ(line.offset_x, -190);
      EXPECT_EQ(line.offset_y, offsets_y[i]) << "line " << i + 1;
    } else {
      EXPECT_EQ(line.anchor_x, 0.0f);
      EXPECT_EQ(line.offset_x, 10);
      EXPECT_EQ(line.offset_y, 55);
    }
  }
}

TEST(StatsPlugin, IdsNeedNotBeConsecutiveWhenAnotherWriterCameFirst) {
  auto state = make_state();
  ASSERT_TRUE(state);
  // create takes its ids from the table's next_id, so the sixteen lines get 7 through 22.
  state->ui_text.write()->next_id = 7;
  auto plugin = StatsPlugin::create(state);
  EXPECT_EQ(plugin->lines().front().first, 7u);
  EXPECT_EQ(plugin->lines().back().first, 22u);
}

TEST(StatsPlugin, FirstUpdateRewritesEveryLineAndAnUnchangedInstantNothing) {
  auto state = make_state();
  ASSERT_TRUE(state);
  auto plugin = StatsPlugin::create(state);
  state->ui_text.write()->dirty = false;

  // The renderer's initial statistics: its own creation instant (before the
  // plug-in was built), zero sums.
  const TimingStats initial = TimingStats::starting_at(plugin->last_published() - std::chrono::milliseconds(5));
  ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
  const ostrel_render::ParamsUBO params_before = params;
  // update leaves params byte for byte as they were and returns false, yet rewrites all sixteen
  // lines and marks the table dirty.
  auto r = plugin->update(params, initial);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value());
  EXPECT_EQ(std::memcmp(&params, &params_before, sizeof params), 0);
  // last_published takes the stats' updated instant, which later updates compare against.
  EXPECT_EQ(plugin->last_published(), initial.updated);
  {
    const auto table = state->ui_text.read();
    EXPECT_TRUE(table->dirty);
    const auto& lines = plugin->lines();
    EXPECT_EQ(table->lines.at(lines[0].first).text, "FPS:  inf");
    EXPECT_EQ(table->lines.at(lines[1].first).text, "    geometry: 00.00");
    EXPECT_EQ(table->lines.at(lines[11].first).text, "frame:        00.00");
    EXPECT_EQ(table->lines.at(lines[14].first).text, "svr sync:   999999ms");
    EXPECT_EQ(table->lines.at(lines[15].first).text, "\u00F7" "250 \u2021" "0 \u00A4" "0 o0");
    for (const auto& [id, line] : lines) EXPECT_EQ(table->lines.at(id), line);
  }

  // Same instant, other sums and status: nothing is touched, the flag is
  // left as it was.
  state->ui_text.write()->dirty = false;
  // Only a change of TimingStats::updated triggers a rewrite; new sums and a new status wait for
  // it.
  state->status.write()->server_sync_ms = 17;
  TimingStats same = initial;
  same.sums60[static_cast<size_t>(TimingValue::Frame)] = 1000.0f;
  ASSERT_TRUE(plugin->update(params, same).ok());
  {
    const auto table = state->ui_text.read();
    EXPECT_FALSE(table->dirty);
    EXPECT_EQ(table->lines.at(plugin->lines()[0].first).text, "FPS:  inf");
    EXPECT_EQ(table->lines.at(plugin->lines()[14].first).text, "svr sync:   999999ms");
  }

  // A new publication: rewritten from the new sums and status.
  TimingStats next = same;
  // One second later counts as new: Frame 1000 gives FPS 60.0 and the status reads 17 ms, while
  // layout such as offset_y stays.
  next.updated += std::chrono::seconds(1);
  ASSERT_TRUE(plugin->update(params, next).ok());
  const auto table = state->ui_text.read();
  EXPECT_TRUE(table->dirty);
  EXPECT_EQ(table->lines.at(plugin->lines()[0].first).text, "FPS: 60.0");
  EXPECT_EQ(table->lines.at(plugin->lines()[14].first).text, "svr sync:   17ms");
  EXPECT_EQ(table->lines.at(plugin->lines()[14].first).offset_y, 292);
}

TEST(StatsPlugin, RecordsNothingAndRebuildsNothing) {
  auto state = make_state();
  ASSERT_TRUE(state);
  auto plugin = StatsPlugin::create(state);
  // rebuild for a new size succeeds and leaves the table at sixteen lines.
  EXPECT_TRUE(plugin->rebuild(640, 480).ok());
  EXPECT_EQ(state->ui_text.read()->lines.size(), 16u);
}

}  // namespace
}  // namespace ostrel_client
