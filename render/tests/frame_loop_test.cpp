// The frame loop's logic over a scripted fake of its operations: no device,
// and a fake clock that only moves when the loop sleeps or a step is told to
// take time, so nothing depends on the wall clock.
#include "ostrel/render/renderer/frame_loop.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/base/log.hpp"

namespace ostrel_render {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

RenderError vk_error(VkResult r) { return RenderError::vulkan(r); }

class FakeOps;

// A plug-in that logs its updates into the fake's event list.
class ScriptedPlugin final : public RenderPlugin {
 public:
  ScriptedPlugin(std::string name, FakeOps* ops) : name_(std::move(name)), ops_(ops) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  RenderResult<bool> update(ParamsUBO& params, const TimingStats& stats) override;
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  // Answer of each update (by call number from 1); false when absent.
  std::map<int, bool> answers;
  bool always_true = false;
  int fail_on = 0;
  int updates = 0;
  std::vector<TimingStats> seen_stats;

 private:
  std::string name_;
  FakeOps* ops_;
};

class FakeOps final : public FrameLoopOps {
 public:
  explicit FakeOps(uint32_t images) : images_(images), rerecord_(images, true) {}

  // --- script ---
  // Acquisition results in order; when empty, success with the next image in
  // turn.
  std::deque<VkResult> acquire_script;
  // Submit / present failures by presented-frame number (from 1).
  std::map<int, VkResult> submit_fail, present_fail;
  int quit_after_frames = 1 << 30;  // quit flag raised after this many fence waits
  bool quit_during_acquire_retry = false;
  bool quit_flag = false;
  int acquisitions = 0;
  VkResult rebuild_result = VK_SUCCESS;
  std::function<RenderResult<void>(uint32_t)> record_hook;
  VkResult fence_result = VK_SUCCESS, idle_result = VK_SUCCESS, flush_result = VK_SUCCESS;
  bool timestamps_fail = false;
  nanoseconds fence_wait_time{0};
  nanoseconds work_time{0};       // time the submit takes on the host
  nanoseconds rebuild_time{0};
  Timestamps timestamps{};
  float period = 1.0f;
  bool resize = false;

  // --- observations ---
  std::vector<std::string> events;
  std::vector<nanoseconds> sleeps;
  int fence_waits = 0;
  int presented = 0;
  // A frame is on the device from its submit until its fence wait.
  bool frame_in_flight = false;
  // Host writes made while a frame was in flight (parameter marks, updates).
  int writes_in_flight = 0;
  // Command buffers recorded while a frame was on the device.
  int records_in_flight = 0;
  std::vector<std::unique_ptr<RenderPlugin>> plugin_list;
  ParamsUBO params_ = ParamsUBO::initial();
  TimingStats stats_ = TimingStats::starting_at(MonotonicClock::time_point(milliseconds(1)));
  MonotonicClock::time_point clock{milliseconds(1)};

  ScriptedPlugin& add_plugin(const std::string& name) {
    auto p = std::make_unique<ScriptedPlugin>(name, this);
    ScriptedPlugin& ref = *p;
    plugin_list.push_back(std::move(p));
    return ref;
  }

  MonotonicClock::time_point now() override { return clock; }
  void sleep_for(nanoseconds d) override {
    sleeps.push_back(d);
    clock += d;
  }
  void show_window() override { events.push_back("show"); }
  void hide_window() override { events.push_back("hide"); }
  uint32_t image_count() const override { return images_; }
  std::vector<bool>& rerecord() override { return rerecord_; }
  RenderResult<void> record_image(uint32_t image) override {
    events.push_back("record " + std::to_string(image));
    if (frame_in_flight) ++records_in_flight;
    if (record_hook) OSTREL_TRY(record_hook(image));
    rerecord_.at(image) = false;
    return {};
  }
  void memory_report() override { events.push_back("report"); }
  bool resize_requested() override { return resize; }
  void clear_resize_request() override {
    events.push_back("clear resize");
    resize = false;
  }
  bool quit_requested() override {
    return quit_flag || fence_waits >= quit_after_frames;
  }
  RenderResult<void> rebuild() override {
    events.push_back("rebuild");
    clock += rebuild_time;
    return vk_check(rebuild_result);
  }
  RenderResult<void> flush_memory() override {
    events.push_back("flush");
    return vk_check(flush_result);
  }
  AcquireAttempt acquire() override {
    VkResult r = VK_SUCCESS;
    if (!acquire_script.empty()) {
      r = acquire_script.front();
      acquire_script.pop_front();
    }
    // A device that never hands out an image; the client quits meanwhile.
    if (quit_during_acquire_retry) {
      r = VK_TIMEOUT;
      quit_flag = ++acquisitions >= 3;
    }
    events.push_back("acquire " + std::string(vk_result_name(r)));
    const uint32_t image = next_image_;
    if (r == VK_SUCCESS || r == VK_SUBOPTIMAL_KHR) next_image_ = (next_image_ + 1) % images_;
    return {r, image};
  }
  RenderResult<void> submit(uint32_t image) override {
    events.push_back("submit " + std::to_string(image));
    clock += work_time;
    frame_in_flight = true;
    auto it = submit_fail.find(presented + 1);
    if (it != submit_fail.end()) return ostrel::Err{vk_error(it->second)};
    return {};
  }
  RenderResult<void> present(uint32_t image) override {
    events.push_back("present " + std::to_string(image));
    ++presented;
    auto it = present_fail.find(presented);
    if (it != present_fail.end()) return ostrel::Err{vk_error(it->second)};
    return {};
  }
  ParamsUBO& params() override { return params_; }
  void mark_params_written() override {
    events.push_back("mark params");
    if (frame_in_flight) ++writes_in_flight;
  }
  std::vector<std::unique_ptr<RenderPlugin>>& plugins() override { return plugin_list; }
  RenderResult<void> wait_frame_fence() override {
    events.push_back("wait fence");
    ++fence_waits;
    frame_in_flight = false;
    clock += fence_wait_time;
    return vk_check(fence_result);
  }
  RenderResult<void> wait_device_idle() override {
    events.push_back("device idle");
    return vk_check(idle_result);
  }
  RenderResult<Timestamps> read_timestamps() override {
    events.push_back("timestamps");
    if (timestamps_fail) return ostrel::Err{vk_error(VK_ERROR_DEVICE_LOST)};
    return timestamps;
  }
  float timestamp_period() const override { return period; }
  TimingStats& stats() override { return stats_; }

  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event ? 1 : 0;
    return n;
  }

 private:
  uint32_t images_;
  std::vector<bool> rerecord_;
  uint32_t next_image_ = 0;
};

RenderResult<bool> ScriptedPlugin::update(ParamsUBO& params, const TimingStats& stats) {
  ++updates;
  ops_->events.push_back("update " + name_);
  if (ops_->frame_in_flight) ++ops_->writes_in_flight;
  seen_stats.push_back(stats);
  params.blur_level = static_cast<float>(updates);
  if (fail_on == updates) return ostrel::Err{RenderError::from_kind(RenderErrorKind::general("update failed"))};
  if (always_true) return true;
  auto it = answers.find(updates);
  return it != answers.end() && it->second;
}

// Records of the log, for the few messages the loop writes.
class CollectingSink final : public ostrel::log::Sink {
 public:
  explicit CollectingSink(std::vector<std::pair<std::string, std::string>>* out) : out_(out) {}
  bool enabled(ostrel::log::Level, std::string_view) const override { return true; }
  void log(const ostrel::log::Record& r) const override {
    std::lock_guard guard(mutex_);
    out_->emplace_back(std::string(ostrel::log::level_word(r.level)) + " " + std::string(r.target),
                       std::string(r.message));
  }
  void flush() const override {}

 private:
  std::vector<std::pair<std::string, std::string>>* out_;
  mutable std::mutex mutex_;
};

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ostrel::log::testing_hooks::reset();
    ASSERT_TRUE(ostrel::log::set_logger(std::make_unique<CollectingSink>(&records)));
    ostrel::log::set_max_level(ostrel::log::Level::Trace);
  }
  void TearDown() override { ostrel::log::testing_hooks::reset(); }

  std::vector<std::pair<std::string, std::string>> records;
};

std::vector<std::string> slice(const std::vector<std::string>& v, size_t from, size_t count) {
  return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + count)};
}

// The quit flag is raised while the first frame is on the device: that frame
// is finished and waited for, then the device is idled; no plug-in is
// updated and nothing recorded for a frame that will not be drawn.
TEST_F(FrameLoopTest, StartsByRecordingEveryImageThenRunsOneFrameAndShutsDown) {
  FakeOps ops(3);
  ScriptedPlugin& a = ops.add_plugin("a");
  ScriptedPlugin& b = ops.add_plugin("b");
  a.always_true = true;  // would ask for every image to be recorded again
  ops.quit_after_frames = 1;
  auto r = run_frame_loop(ops, 0);
  ASSERT_TRUE(r.ok());
  const std::vector<std::string> expected = {
      "show",     "record 0",  "record 1",   "record 2",    "report", "flush", "acquire VK_SUCCESS",
      "submit 0", "present 0", "wait fence", "device idle", "hide"};
  EXPECT_EQ(ops.events, expected);
  const std::vector<std::pair<std::string, std::string>> logs = {
      {"INFO ostrel_render::renderer", "Graphics is shutting down..."}};
  EXPECT_EQ(records, logs);
  EXPECT_EQ(a.updates, 0);
  EXPECT_EQ(b.updates, 0);
}

TEST_F(FrameLoopTest, UpdateRunsOncePerFrameAndTheParamsAreTheMappedRecord) {
  FakeOps ops(2);
  ScriptedPlugin& p = ops.add_plugin("a");
  ops.quit_after_frames = 5;
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  // The fifth frame's fence wait sees the quit flag: four updates.
  EXPECT_EQ(p.updates, 4);
  EXPECT_EQ(ops.presented, 5);
  EXPECT_EQ(ops.params_.blur_level, 4.0f);
  // No re-recording after the start: nothing asked for it.
  EXPECT_EQ(ops.count("record 0"), 1);
  EXPECT_EQ(ops.count("record 1"), 1);
}

// The updates write mapped memory that the frame just submitted reads (the
// render parameters, the plug-ins' uniform blocks): they wait for its fence.
TEST_F(FrameLoopTest, PluginsUpdateOnlyOnceTheSubmittedFrameHasFinished) {
  FakeOps ops(3);
  ScriptedPlugin& a = ops.add_plugin("a");
  ops.add_plugin("b");
  a.always_true = true;
  ops.quit_after_frames = 4;
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  EXPECT_EQ(a.updates, 3);
  EXPECT_EQ(ops.writes_in_flight, 0);
}

TEST_F(FrameLoopTest, AnUpdateAnsweringTrueRecordsEveryImageOnceTheFrameIsDone) {
  FakeOps ops(3);
  ScriptedPlugin& p = ops.add_plugin("a");
  ops.add_plugin("b");  // answers false: one true is enough
  p.answers[1] = true;
  ops.quit_after_frames = 4;
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  // Frame 1 acquired image 0: after its fence, all three images are recorded
  // at once, the acquired one included (a presentation engine may hand back
  // that same image every frame); frames 2 and 3 record nothing.
  const auto& e = ops.events;
  auto after = [&](const std::string& marker, int nth) {
    int seen = 0;
    for (size_t i = 0; i < e.size(); ++i)
      if (e[i] == marker && ++seen == nth) return i;
    return e.size();
  };
  const size_t first_update = after("update b", 1);
  EXPECT_EQ(slice(e, first_update + 1, 4),
            (std::vector<std::string>{"record 0", "record 1", "record 2", "timestamps"}));
  const size_t second_update = after("update b", 2);
  EXPECT_EQ(e[second_update + 1], "timestamps");
  const size_t third_update = after("update b", 3);
  EXPECT_EQ(e[third_update + 1], "timestamps");
  for (bool f : ops.rerecord()) EXPECT_FALSE(f);
  EXPECT_EQ(ops.records_in_flight, 0);
}

TEST_F(FrameLoopTest, AnUpdateAlwaysTrueRecordsEveryImageEveryFrameAfterTheFence) {
  FakeOps ops(3);
  ops.add_plugin("a").always_true = true;
  ops.quit_after_frames = 5;  // four frames are updated
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  std::vector<std::vector<std::string>> per_frame;
  std::vector<std::string> current;
  bool in_frame = false;
  for (const auto& ev : ops.events) {
    if (ev == "update a") {
      in_frame = true;
      current.clear();
    } else if (in_frame && ev == "timestamps") {
      per_frame.push_back(current);
      in_frame = false;
    } else if (in_frame) {
      current.push_back(ev);
    }
  }
  const std::vector<std::string> all = {"record 0", "record 1", "record 2"};
  const std::vector<std::vector<std::string>> expected = {all, all, all, all};
  EXPECT_EQ(per_frame, expected);
  EXPECT_EQ(ops.records_in_flight, 0);
}

TEST_F(FrameLoopTest, AcquisitionTimeoutsAreLoggedEachTimeAndRetriedAfterAShortPause) {
  FakeOps ops(2);
  ops.acquire_script = {VK_TIMEOUT, VK_TIMEOUT, VK_TIMEOUT, VK_SUCCESS};
  ops.quit_after_frames = 1;
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  int timeouts = 0;
  for (const auto& [t, m] : records) {
    if (m == "Swapchain image acquisition timed out (but we keep trying)") {
      EXPECT_EQ(t, "ERROR ostrel_render::renderer");
      ++timeouts;
    }
  }
  EXPECT_EQ(timeouts, 3);
  EXPECT_EQ(ops.sleeps, (std::vector<nanoseconds>(3, nanoseconds(50000))));
  EXPECT_EQ(ops.presented, 1);
}

TEST_F(FrameLoopTest, NotReadyIsRetriedWithoutALogRecordAndSuboptimalIsUsed) {
  FakeOps ops(2);
  ops.acquire_script = {VK_NOT_READY, VK_NOT_READY, VK_SUBOPTIMAL_KHR};
  ops.quit_after_frames = 1;
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  EXPECT_EQ(ops.sleeps.size(), 2u);
  EXPECT_EQ(ops.presented, 1);
  EXPECT_EQ(ops.count("rebuild"), 0);
  ASSERT_EQ(records.size(), 1u);  // only the shutdown record
}

TEST_F(FrameLoopTest, TheQuitFlagEndsAnAcquisitionThatNeverSucceeds) {
  FakeOps ops(2);
  ops.quit_during_acquire_retry = true;
  ScriptedPlugin& p = ops.add_plugin("a");
  auto r = run_frame_loop(ops, 0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(ops.presented, 0);
  EXPECT_EQ(p.updates, 0);
  EXPECT_EQ(ops.count("device idle"), 1);
  EXPECT_EQ(ops.events.back(), "hide");
}

struct OutOfDateCase {
  const char* name;
  bool at_acquire;
  bool at_present;
};

class FrameLoopOutOfDate : public FrameLoopTest, public ::testing::WithParamInterface<OutOfDateCase> {};

TEST_P(FrameLoopOutOfDate, RebuildsAndStartsTheNextIterationWithoutUpdates) {
  FakeOps ops(2);
  ScriptedPlugin& p = ops.add_plugin("a");
  if (GetParam().at_acquire) ops.acquire_script = {VK_ERROR_OUT_OF_DATE_KHR};
  if (GetParam().at_present) ops.present_fail[1] = VK_ERROR_OUT_OF_DATE_KHR;
  ops.resize = false;
  ops.quit_after_frames = 2;
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  EXPECT_EQ(ops.count("rebuild"), 1);
  EXPECT_EQ(ops.count("clear resize"), 0);  // the resize flag is not touched
  EXPECT_EQ(p.updates, 1);                  // only the frame after the rebuild
  EXPECT_EQ(ops.fence_waits, 2);
}

INSTANTIATE_TEST_SUITE_P(Where, FrameLoopOutOfDate,
                         ::testing::Values(OutOfDateCase{"Acquire", true, false}, OutOfDateCase{"Present", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameLoopTest, AFailedRebuildAfterOutOfDateIsReturned) {
  FakeOps ops(2);
  ops.present_fail[1] = VK_ERROR_OUT_OF_DATE_KHR;
  ops.rebuild_result = VK_ERROR_SURFACE_LOST_KHR;
  auto r = run_frame_loop(ops, 0);
  ASSERT_TRUE(r.is_err());
  EXPECT_EQ(r.error().kind().vk_result(), VK_ERROR_SURFACE_LOST_KHR);
}

TEST_F(FrameLoopTest, AResizeRebuildsClearsTheFlagAndTheNextFrameCountsTheRebuildTime) {
  FakeOps ops(2);
  ops.resize = true;
  ops.rebuild_time = milliseconds(30);
  ops.fence_wait_time = milliseconds(2);
  ops.quit_after_frames = 1;
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  EXPECT_EQ(slice(ops.events, 4, 3), (std::vector<std::string>{"rebuild", "clear resize", "flush"}));
  EXPECT_FALSE(ops.resize);
}

TEST_F(FrameLoopTest, AFailedResizeRebuildEndsTheLoopWithTheFlagStillSet) {
  FakeOps ops(2);
  ops.resize = true;
  ops.rebuild_result = VK_ERROR_DEVICE_LOST;
  auto r = run_frame_loop(ops, 0);
  ASSERT_TRUE(r.is_err());
  EXPECT_TRUE(ops.resize);
  EXPECT_EQ(ops.count("clear resize"), 0);
}

enum class FailAt { Record, Flush, Acquire, Submit, Present, Update, Fence, Timestamps, Idle };

struct FailureCase {
  const char* name;
  FailAt at;
};

class FrameLoopFailure : public FrameLoopTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FrameLoopFailure, TheFirstErrorEndsTheLoopWithoutIdlingOrHiding) {
  FakeOps ops(2);
  ScriptedPlugin& a = ops.add_plugin("a");
  ScriptedPlugin& b = ops.add_plugin("b");
  ops.quit_after_frames = 3;
  const VkResult device_lost = VK_ERROR_DEVICE_LOST;
  switch (GetParam().at) {
    case FailAt::Record:
      ops.record_hook = [&](uint32_t i) -> RenderResult<void> {
        if (i == 1) return ostrel::Err{vk_error(VK_ERROR_DEVICE_LOST)};
        return {};
      };
      break;
    case FailAt::Flush: ops.flush_result = device_lost; break;
    case FailAt::Acquire: ops.acquire_script = {VK_ERROR_DEVICE_LOST}; break;
    case FailAt::Submit: ops.submit_fail[1] = VK_ERROR_DEVICE_LOST; break;
    case FailAt::Present: ops.present_fail[1] = VK_ERROR_DEVICE_LOST; break;
    case FailAt::Update: a.fail_on = 1; break;
    case FailAt::Fence: ops.fence_result = device_lost; break;
    case FailAt::Timestamps: ops.timestamps_fail = true; break;
    case FailAt::Idle:
      ops.quit_after_frames = 1;
      ops.idle_result = device_lost;
      break;
  }
  auto r = run_frame_loop(ops, 0);
  ASSERT_TRUE(r.is_err());
  if (GetParam().at == FailAt::Update) {
    EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::General);
    EXPECT_EQ(b.updates, 0);  // the plug-ins after the failing one are not updated
  } else {
    EXPECT_EQ(r.error().kind().vk_result(), VK_ERROR_DEVICE_LOST);
  }
  EXPECT_EQ(ops.count("hide"), 0);
  if (GetParam().at != FailAt::Idle) {
    EXPECT_EQ(ops.count("device idle"), 0);
  }
  EXPECT_EQ(ops.count("rebuild"), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, FrameLoopFailure,
                         ::testing::Values(FailureCase{"Record", FailAt::Record}, FailureCase{"Flush", FailAt::Flush},
                                           FailureCase{"Acquire", FailAt::Acquire},
                                           FailureCase{"Submit", FailAt::Submit},
                                           FailureCase{"Present", FailAt::Present},
                                           FailureCase{"Update", FailAt::Update}, FailureCase{"Fence", FailAt::Fence},
                                           FailureCase{"Timestamps", FailAt::Timestamps},
                                           FailureCase{"Idle", FailAt::Idle}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameLoopTest, TheFrameCapSleepsForTheRestOfTheFrameTime) {
  FakeOps ops(2);
  ops.work_time = milliseconds(3);
  ops.fence_wait_time = milliseconds(1);
  ops.quit_after_frames = 3;
  ASSERT_TRUE(run_frame_loop(ops, 120).ok());
  // 8333333 ns per frame, 4 ms used by each frame.
  EXPECT_EQ(ops.sleeps, (std::vector<nanoseconds>(2, nanoseconds(8333333 - 4000000))));
}

TEST_F(FrameLoopTest, WithoutACapTheLoopNeverSleepsAndASlowFrameIsNotCapped) {
  FakeOps uncapped(2);
  uncapped.work_time = milliseconds(1);
  uncapped.quit_after_frames = 4;
  ASSERT_TRUE(run_frame_loop(uncapped, 0).ok());
  EXPECT_TRUE(uncapped.sleeps.empty());

  FakeOps slow(2);
  slow.work_time = milliseconds(20);
  slow.quit_after_frames = 4;
  ASSERT_TRUE(run_frame_loop(slow, 60).ok());
  EXPECT_TRUE(slow.sleeps.empty());
}

TEST_F(FrameLoopTest, SixtyFramesPublishTheirSumsWhichPluginsSeeFromTheNextFrame) {
  FakeOps ops(3);
  ScriptedPlugin& p = ops.add_plugin("stats");
  ops.work_time = milliseconds(2);
  ops.fence_wait_time = milliseconds(3);
  ops.period = 1.0f;  // nanosecond ticks
  for (uint32_t q = 0; q < kTimestampQueryCount; q += 2) {
    ops.timestamps[q] = 1000000000ull * (q + 1);
    ops.timestamps[q + 1] = ops.timestamps[q] + 500000;  // 0.5 ms each
  }
  ops.quit_after_frames = 63;  // 62 frames are updated
  ASSERT_TRUE(run_frame_loop(ops, 100).ok());  // 10 ms frames
  ASSERT_EQ(p.seen_stats.size(), 62u);
  const TimingStats& before = p.seen_stats[59];   // update of frame 60
  const TimingStats& after = p.seen_stats[60];    // update of frame 61
  EXPECT_EQ(before.sums60[0], 0.0f);
  EXPECT_GT(after.updated, before.updated);
  // Frame 1's duration is measured from the loop's start (0 ms here); the
  // other 59 frames are 10 ms apart.
  EXPECT_NEAR(after.sums60[static_cast<size_t>(TimingValue::Frame)], 590.0f, 1e-2f);
  EXPECT_NEAR(after.sums60[static_cast<size_t>(TimingValue::Cpu)], 60 * 2.0f, 1e-3f);
  for (size_t i = static_cast<size_t>(TimingValue::Render); i < kTimingValueCount; ++i) {
    EXPECT_NEAR(after.sums60[i], 30.0f, 1e-3f) << i;
  }
  for (float v : after.sums600) EXPECT_EQ(v, 0.0f);
}

TEST_F(FrameLoopTest, AFrameAfterARebuildIncludesTheRebuildTimeInItsFrameValue) {
  FakeOps ops(2);
  ops.work_time = milliseconds(1);
  ops.quit_after_frames = 61;
  ops.present_fail[30] = VK_ERROR_OUT_OF_DATE_KHR;
  ops.rebuild_time = milliseconds(500);
  ASSERT_TRUE(run_frame_loop(ops, 0).ok());
  // 60 counted frames published: the first measured from the loop's start
  // (0 ms), 58 of 1 ms each, and the one after the rebuild, which spans the
  // failed iteration and the rebuild (1 + 500 ms).
  EXPECT_NEAR(ops.stats_.sums60[static_cast<size_t>(TimingValue::Frame)], 58.0f + 501.0f, 1e-2f);
}

}  // namespace
}  // namespace ostrel_render
