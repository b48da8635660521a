/*
 * Checks record_frame_commands against a FrameCommands that logs every call. The tests cover the
 * exact call order of a frame, that each timestamp query is written once, and that a failing
 * reset, begin or end stops recording and returns its error. They also check the rerecord-flag
 * helpers: images_to_rerecord picks flagged indices below the swapchain image count,
 * flag_all_images sets every flag up to that count, and grow_rerecord_flags appends flagged
 * entries for new images.
 */
#include "ostrel/render/renderer/recording.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_render {
namespace {

// The casts index the arrays directly, so the names must follow the declaration order of
// BarrierPoint and PluginPass.
std::string barrier_name(BarrierPoint p) {
  static const char* names[] = {"geometry", "shading", "transparency", "blur1", "blur2", "post"};
  return names[static_cast<size_t>(p)];
}

std::string plugin_pass_name(PluginPass p) {
  static const char* names[] = {"geometry", "transparent", "ui"};
  return names[static_cast<size_t>(p)];
}

// Logs every call; can be told to fail one of the fallible steps.
class LoggingCommands final : public FrameCommands {
 public:
  // Each call appends one line, and the tests compare whole logs, so both order and count matter.
  std::vector<std::string> log;
  std::string fail_at;

  RenderResult<void> reset() override { return step("reset"); }
  RenderResult<void> begin() override { return step("begin"); }
  void reset_queries() override { log.push_back("reset queries"); }
  void timestamp(uint32_t q) override { log.push_back("ts " + std::to_string(q)); }
  void swapchain_to_attachment() override { log.push_back("swapchain -> attachment"); }
  void set_viewport_and_scissor() override { log.push_back("viewport+scissor"); }
  void target_barrier(BarrierPoint p) override { log.push_back("barrier " + barrier_name(p)); }
  void begin_pass(PassKind p) override { log.push_back("begin " + std::string(pass_name(p))); }
  void draw_builtin(PassKind p) override { log.push_back("builtin " + std::string(pass_name(p))); }
  void draw_plugins(PluginPass p) override { log.push_back("plugins " + plugin_pass_name(p)); }
  void end_pass() override { log.push_back("end pass"); }
  void swapchain_to_present() override { log.push_back("swapchain -> present"); }
  RenderResult<void> end() override { return step("end"); }

 private:
  // Only the three fallible calls go through step. It logs the name before failing, so the failing
  // call is always the last log entry.
  RenderResult<void> step(const std::string& name) {
    log.push_back(name);
    if (name == fail_at) return ostrel::Err{RenderError::vulkan(VK_ERROR_OUT_OF_HOST_MEMORY)};
    return {};
  }
};

// Builds one pass's expected log lines: an optional barrier, timestamp ts, begin, the content, end
// pass, then ts + 1. For example, ("blur1", 8, ...) yields barrier blur1, ts 8, begin, builtin,
// end pass, ts 9.
std::vector<std::string> pass_block(const std::string& barrier, uint32_t ts, const std::string& pass,
                                    const std::string& content) {
  std::vector<std::string> out;
  if (!barrier.empty()) out.push_back("barrier " + barrier);
  out.push_back("ts " + std::to_string(ts));
  out.push_back("begin " + pass);
  out.push_back(content);
  out.push_back("end pass");
  out.push_back("ts " + std::to_string(ts + 1));
  return out;
}

TEST(RecordFrameCommands, RecordsTheWholeFrameInItsFixedOrder) {
  // Pass names as the pass description spells them.
  const std::string geometry(pass_name(PassKind::Geometry)), shading(pass_name(PassKind::Shading)),
      transparency(pass_name(PassKind::Transparency)), blur1(pass_name(PassKind::Blur1)),
      blur2(pass_name(PassKind::Blur2)), post(pass_name(PassKind::Post)), ui(pass_name(PassKind::Ui));
  // Timestamp 0 opens the frame and 1 closes it after the swapchain transition to present; the
  // passes use 2 through 15 in pairs.
  std::vector<std::string> expected = {"reset", "begin", "reset queries", "ts 0", "swapchain -> attachment",
                                       "viewport+scissor"};
  auto append = [&](std::vector<std::string> block) { expected.insert(expected.end(), block.begin(), block.end()); };
  append(pass_block("geometry", 2, geometry, "plugins geometry"));
  append(pass_block("shading", 4, shading, "builtin " + shading));
  append(pass_block("transparency", 6, transparency, "plugins transparent"));
  append(pass_block("blur1", 8, blur1, "builtin " + blur1));
  append(pass_block("blur2", 10, blur2, "builtin " + blur2));
  append(pass_block("post", 12, post, "builtin " + post));
  // No barrier between post and ui: ui loads what post wrote.
  append(pass_block("", 14, ui, "plugins ui"));
  expected.insert(expected.end(), {"swapchain -> present", "ts 1", "end"});

  LoggingCommands c;
  ASSERT_TRUE(record_frame_commands(c).ok());
  EXPECT_EQ(c.log, expected);
}

// Seven passes times two timestamps, plus frame start and end, makes 16. There are six barriers
// because ui has none.
TEST(RecordFrameCommands, WritesEachOfTheSixteenTimestampsOnce) {
  LoggingCommands c;
  ASSERT_TRUE(record_frame_commands(c).ok());
  std::vector<int> seen(kTimestampQueryCount, 0);
  int barriers = 0;
  for (const std::string& line : c.log) {
    // at() throws on an index of kTimestampQueryCount or above, so an out-of-range query fails the
    // test.
    if (line.rfind("ts ", 0) == 0) ++seen.at(std::stoul(line.substr(3)));
    if (line.rfind("barrier ", 0) == 0) ++barriers;
  }
  for (uint32_t q = 0; q < kTimestampQueryCount; ++q) EXPECT_EQ(seen[q], 1) << q;
  EXPECT_EQ(barriers, 6);
}

class RecordFrameFailure : public ::testing::TestWithParam<const char*> {};

TEST_P(RecordFrameFailure, StopsAtTheFailingStepAndReturnsItsError) {
  LoggingCommands c;
  c.fail_at = GetParam();
  auto r = record_frame_commands(c);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::Vulkan);
  EXPECT_EQ(r.error().kind().vk_result(), VK_ERROR_OUT_OF_HOST_MEMORY);
  // A failing step must be the last log line, which shows nothing was recorded after it.
  EXPECT_EQ(c.log.back(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Steps, RecordFrameFailure, ::testing::Values("reset", "begin", "end"));

TEST(ImagesToRerecord, EveryFlaggedImageOfTheSwapchain) {
  // Flagged positions below the count are returned in ascending order; with nothing flagged the
  // result is empty.
  EXPECT_EQ(images_to_rerecord({true, true, true}, 3), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(images_to_rerecord({false, true, false}, 3), (std::vector<uint32_t>{1}));
  EXPECT_EQ(images_to_rerecord({false, false, false}, 3), (std::vector<uint32_t>{}));
  // Flags beyond the current swapchain (it shrank) are not looked at.
  EXPECT_EQ(images_to_rerecord({true, false, true, true}, 2), (std::vector<uint32_t>{0}));
}

TEST(RerecordFlags, FlagAllCoversTheWholeSwapchainAndGrowsTheList) {
  std::vector<bool> flags{false, false};
  // The list is resized to the count and every entry, old or new, is set.
  flag_all_images(flags, 2);
  EXPECT_EQ(flags, (std::vector<bool>{true, true}));
  flag_all_images(flags, 4);
  EXPECT_EQ(flags, (std::vector<bool>{true, true, true, true}));
}

TEST(RerecordFlags, ASwapchainWithMoreImagesGetsFlaggedEntriesForTheNewOnes) {
  std::vector<bool> flags{false, false, false};
  // Equal or smaller counts add nothing and leave the list at its size. The return value is the
  // number of entries appended, each set to true: going from 3 to 5 gives 2.
  EXPECT_EQ(grow_rerecord_flags(flags, 3), 0u);
  EXPECT_EQ(grow_rerecord_flags(flags, 2), 0u);
  EXPECT_EQ(flags.size(), 3u);
  EXPECT_EQ(grow_rerecord_flags(flags, 5), 2u);
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false, true, true}));
}

}  // namespace
}  // namespace ostrel_render
