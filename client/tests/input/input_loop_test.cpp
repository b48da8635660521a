// The input loop over a scripted event source: the quit path, what each tick
// writes, the orbit clock and the pacing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "input/input_test_support.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/client/input/input.hpp"

namespace ostrel_client {
namespace {

using namespace testing_support;
using input::run_input_loop;
using ostrel_orbit::UtcTime;
using ostrel_render::testing::LogCapture;
using Handler = std::function<void(const WindowEvent&)>;

constexpr const char* kInput = "ostrel_client::input";

// Pops everything queued; the kinds in order.
std::vector<ostrel_net::packets::PacketKind> drain(const State& s) {
  std::vector<ostrel_net::packets::PacketKind> kinds;
  while (auto p = s.packet_queue.pop()) kinds.push_back(p->kind());
  return kinds;
}

uint64_t readiness_count(const State& s) {
  uint64_t n = 0;
  if (::read(s.packet_queue.readiness_fd(), &n, sizeof n) != static_cast<ssize_t>(sizeof n)) return 0;
  return n;
}

TEST(InputLoopTick, RestOfTheTick) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(input::rest_of_tick(nanoseconds(0)), nanoseconds(16'666'666));
  EXPECT_EQ(input::rest_of_tick(nanoseconds(16'666'665)), nanoseconds(1));
  EXPECT_EQ(input::rest_of_tick(nanoseconds(16'666'666)), nanoseconds(0));
  EXPECT_EQ(input::rest_of_tick(nanoseconds(250'000'000)), nanoseconds(0));
  EXPECT_EQ(input::rest_of_tick(nanoseconds(10'000'000)), nanoseconds(6'666'666));
}

TEST(InputLoop, CloseOnTheFirstTickSendsOneShutdownAndReturns) {
  auto state = make_state();
  ASSERT_TRUE(state);
  LogCapture logs;
  int polls = 0;
  auto result = run_input_loop(*state, [&](const Handler& h) {
    ++polls;
    h(press(Key::Other));
    h(window_event(WindowEvent::Kind::CloseRequested));
    h(press(Key::F10));  // the tick's remaining events are still handled
  });
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(drain(*state), std::vector{ostrel_net::packets::PacketKind::Shutdown});
  EXPECT_EQ(readiness_count(*state), 1u);  // the network thread was woken once
  EXPECT_EQ(state->effects.read()->bloom_strength, 0.61f);
  EXPECT_EQ(logs.messages(kInput),
            (std::vector<std::string>{"KEY: Z", "Input (window) system loop has completed."}));
  // The quit tick does no further work: the overlay keeps its start values.
  EXPECT_EQ(state->status.read()->white_level, 0.0f);
  EXPECT_TRUE(state->quit->load());
}

TEST(InputLoop, QuitRaisedElsewhereIsSeenAfterTheTicksEvents) {
  auto state = make_state();
  ASSERT_TRUE(state);
  int polls = 0;
  std::atomic<bool> started{false};
  std::thread other([&] {
    while (!started.load()) std::this_thread::yield();
    state->quit->store(true);
  });
  auto result = run_input_loop(*state, [&](const Handler& h) {
    ++polls;
    h(press(Key::W));
    started.store(true);
    if (polls > 1000) state->quit->store(true);  // never hang
  });
  other.join();
  ASSERT_TRUE(result.ok());
  EXPECT_GE(polls, 1);
  EXPECT_LE(polls, 1000);
  EXPECT_EQ(drain(*state), std::vector{ostrel_net::packets::PacketKind::Shutdown});
}

TEST(InputLoop, EveryTickWritesTheOverlayValuesAndTheCamera) {
  auto state = make_state(ForceExposure::Day);
  ASSERT_TRUE(state);
  const StatusValues sentinel{-1.0f, -1.0f, 5, ostrel_orbit::AlbednaDate{1, 2, 3.0f}};
  const Mat4f marker = Mat4f::translation({-9.0f, -9.0f, -9.0f});
  int polls = 0;
  std::vector<float> walked_z;
  auto result = run_input_loop(*state, [&](const Handler& h) {
    ++polls;
    if (polls > 1) {
      // What the previous tick wrote.
      const StatusValues s = *state->status.read();
      EXPECT_EQ(s.white_level, 100.0f) << polls;  // the forced daylight exposure
      EXPECT_GT(s.ambient, 0.0f) << polls;  // at least the 0.002 / 179 of the sky
      EXPECT_EQ(s.date, state->orbit.read()->orbit.date) << polls;
      EXPECT_EQ(s.server_sync_ms, 5u) << polls;  // the network's field is left alone
      const auto camera = state->camera.read();
      EXPECT_NE(camera->view, marker) << polls;
      walked_z.push_back(camera->inverse_view.at(2, 3));
    }
    *state->status.write() = sentinel;
    state->camera.write()->view = marker;
    if (polls == 1) h(press(Key::W));
    if (polls == 6) h(window_event(WindowEvent::Kind::CloseRequested));
  });
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(polls, 6);
  // The camera follows the extrapolated walk towards +z, tick by tick.
  ASSERT_EQ(walked_z.size(), 5u);
  EXPECT_GT(walked_z.front(), 0.0f);
  for (size_t i = 1; i < walked_z.size(); ++i) EXPECT_GT(walked_z[i], walked_z[i - 1]);
}

TEST(InputLoop, OrbitClockRunsOnlyWhileSynchronised) {
  auto state = make_state();
  ASSERT_TRUE(state);
  uint64_t start_step = 0;
  {
    auto sky = state->orbit.write();
    start_step = sky->orbit.step_count;
    const UtcTime now = *sky->orbit.due_time(start_step + 10);
    sky->orbit.set_time_source([now] { return now; });
  }
  int polls = 0;
  auto result = run_input_loop(*state, [&](const Handler& h) {
    ++polls;
    const uint64_t step = state->orbit.read()->orbit.step_count;
    if (polls <= 3) {
      EXPECT_EQ(step, start_step) << polls;  // not synchronised yet
    }
    if (polls == 3) state->orbit.write()->synchronized = true;
    if (polls == 4) {
      EXPECT_EQ(step, start_step + 10);
      EXPECT_EQ(state->status.read()->date, state->orbit.read()->orbit.date);
      h(window_event(WindowEvent::Kind::CloseRequested));
    }
  });
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(polls, 4);
}

TEST(InputLoop, UnsynchronisedSkyStillTurnsTheOverlayValues) {
  // The sky's spin follows the wall clock: twelve minutes of it per tick
  // here (a day of Albedna passes in about 96 minutes at rate 60).
  auto state = make_state();
  ASSERT_TRUE(state);
  auto ticks = std::make_shared<std::atomic<int>>(0);
  const UtcTime base = ostrel_orbit::utc_time(2026, 6, 1, 0, 0, 0);
  state->orbit.write()->orbit.set_time_source(
      [ticks, base] { return base + std::chrono::minutes(12) * ticks->load(); });
  const uint64_t start_step = state->orbit.read()->orbit.step_count;
  std::set<float> white_levels, ambients;
  auto result = run_input_loop(*state, [&](const Handler& h) {
    if (ticks->load() > 0) {
      white_levels.insert(state->status.read()->white_level);
      ambients.insert(state->status.read()->ambient);
    }
    if (ticks->fetch_add(1) == 9) h(window_event(WindowEvent::Kind::CloseRequested));
  });
  ASSERT_TRUE(result.ok());
  EXPECT_GE(white_levels.size(), 2u);
  EXPECT_GE(ambients.size(), 2u);
  EXPECT_EQ(state->orbit.read()->orbit.step_count, start_step);
}

TEST(InputLoop, TicksArePacedToASixtiethOfASecond) {
  auto state = make_state();
  ASSERT_TRUE(state);
  std::vector<std::chrono::steady_clock::time_point> at;
  auto result = run_input_loop(*state, [&](const Handler& h) {
    at.push_back(std::chrono::steady_clock::now());
    if (at.size() == 4) h(window_event(WindowEvent::Kind::CloseRequested));
  });
  ASSERT_TRUE(result.ok());
  ASSERT_EQ(at.size(), 4u);
  // Each tick sleeps out the rest of its 1/60 s after its work.
  EXPECT_GE(at.back() - at.front(), std::chrono::nanoseconds(3 * input::TICK_NANOS));
}

}  // namespace
}  // namespace ostrel_client
