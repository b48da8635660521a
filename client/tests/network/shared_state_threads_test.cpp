// The State shared by every kind of thread at once, as the running client
// shares it: the input loop ticking on this thread with key presses, a resize
// and the close request; the network loop on its own thread against the
// scripted server, which sends heartbeats (each answered at once and again by
// a timer thread) and an orbit checkpoint; and a thread standing in for the
// graphics thread's plug-ins, reading and writing the parts each frame the
// way they do. Every part and both lock pairs (orbit before status in the
// input loop, status before the session in the network loop) are taken here
// concurrently, so the ThreadSanitizer build checks them for races and for a
// lock-order cycle in one process, and no thread may hold two parts together
// other than in those two pairs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "input/input_test_support.hpp"
#include "lock_nesting_watch.hpp"
#include "loop_rig.hpp"
#include "ostrel/client/input/input.hpp"
#include "ostrel/client/state/lighting.hpp"
#include "ostrel/orbit/system.hpp"

namespace ostrel_client::network {
namespace {

using namespace std::chrono_literals;
using ostrel_net::testing::wire::checkpoint;
using ostrel_net::testing::wire::Vec3;
using ostrel_render::Key;
using ostrel_render::WindowEvent;
using testing_support::press;
using testing_support::release;
using testing_support::window_event;
using Handler = std::function<void(const WindowEvent&)>;

// The built-in system as a checkpoint, one step on.
std::vector<uint8_t> builtin_checkpoint() {
  const auto system = ostrel_orbit::OrbitalSystem::from_builtin_checkpoint();
  std::vector<Vec3> p, v;
  for (const auto& body : system.bodies) {
    p.push_back({body.position.x(), body.position.y(), body.position.z()});
    v.push_back({body.velocity.x, body.velocity.y, body.velocity.z});
  }
  return checkpoint(p, v, system.step_count + 1, system.date.year, system.date.lap, system.date.turn);
}

// What the plug-ins do with the State each frame, each lock held alone,
// until the quit flag: the camera plug-in reads the orbit, the effects, the
// motion and the camera; the statistics plug-in reads the status and
// rewrites its line; the text plug-in lays the lines out and clears the dirty
// flag; a resize is answered by a rebuild that writes the camera's extent.
struct PluginStandIn {
  explicit PluginStandIn(const State& state) : state(state) {}

  void run() {
    const auto [stats_id, stats_line] = UiText::add_line(state, TextLine{});
    TextLine line = stats_line;
    while (!state.quit->load()) {
      {
        auto sky = state.orbit.read();
        (void)lighting::exposure(*sky);
      }
      const float bloom = state.effects.read()->bloom_strength;
      const Pose pose = state.motion.read()->extrapolate(std::chrono::steady_clock::now(), state.terrain);
      const float fov = state.camera.read()->fov;
      const StatusValues status = *state.status.read();
      line.text = std::to_string(status.server_sync_ms) + " ms " + std::to_string(bloom + fov + pose.x);
      state.ui_text.write()->set_line(stats_id, line);
      {
        auto text = state.ui_text.write();
        if (text->dirty) {
          text->dirty = false;
          laid_out.fetch_add(1);
        }
      }
      if (state.resized->load()) {
        {
          auto camera = state.camera.write();
          camera->width = 800;
          camera->height = 600;
          camera->update_frustum();
        }
        state.resized->store(false);
        rebuilds.fetch_add(1);
      }
      frames.fetch_add(1);
      std::this_thread::sleep_for(2ms);
    }
  }

  const State& state;
  std::atomic<int> frames{0};
  std::atomic<int> laid_out{0};
  std::atomic<int> rebuilds{0};
};

TEST(SharedStateThreads, InputNetworkTimerAndPluginThreadsTogether) {
  // Client heartbeats follow the server's after 50 ms, so that timer threads
  // come and go while everything else runs.
  testing_support::LockNestingWatch nesting;
  testing::LoopRig rig(50ms);
  ASSERT_TRUE(rig.ready());
  const State& state = *rig.state;
  rig.start();

  PluginStandIn plugins(state);
  std::thread graphics([&] { plugins.run(); });

  // The server's side, on a thread of its own (the scripted server is used
  // from this thread alone).
  std::atomic<bool> script_done{false};
  std::atomic<bool> shutdown_received{false};
  std::thread server([&] {
    if (rig.handshake()) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(rig.server.send_heartbeat());
        rig.server.serve_for(120);
      }
      EXPECT_TRUE(rig.server.send_orbit_sim(builtin_checkpoint()));
      // Until the three answers and the three delayed heartbeats are in
      // (bounded: a slow machine may start the timer threads late).
      const auto until = std::chrono::steady_clock::now() + 10s;
      while ((rig.server.count(testing::kHeartbeatAck) < 3 || rig.server.count(testing::kHeartbeat) < 1 + 3) &&
             std::chrono::steady_clock::now() < until) {
        rig.server.serve_for(20);
      }
    }
    script_done.store(true);
    shutdown_received.store(rig.server.expect(testing::kShutdown).has_value());
  });

  // The player: walks, raises bloom, widens the view, resizes the window,
  // stops, and closes the window once the server's script is through (or
  // after 20 s of ticks at the latest).
  int tick = 0;
  auto result = input::run_input_loop(state, [&](const Handler& handle) {
    switch (++tick) {
      case 2: handle(press(Key::W)); break;
      case 4: handle(press(Key::F10)); break;
      case 6: handle(press(Key::F3)); break;
      case 8: {
        WindowEvent resized = window_event(WindowEvent::Kind::Resized);
        resized.width = 800;
        resized.height = 600;
        handle(resized);
        break;
      }
      case 12: handle(release(Key::W)); break;
      case 14: handle(press(Key::Left)); break;
      case 16: handle(release(Key::Left)); break;
      default: break;
    }
    if ((tick > 20 && script_done.load()) || tick > 20 * 60) handle(window_event(WindowEvent::Kind::CloseRequested));
  });
  ASSERT_TRUE(result.ok()) << result.error().display();

  server.join();
  graphics.join();
  EXPECT_TRUE(shutdown_received.load());
  const ClientResult<void>* ended = rig.wait_end();
  ASSERT_NE(ended, nullptr);
  EXPECT_TRUE(ended->ok());

  EXPECT_EQ(rig.server.count(testing::kHeartbeatAck), 3u);
  EXPECT_EQ(rig.server.count(testing::kHeartbeat), 1u + 3u);  // after the InitAck, then one per timer
  EXPECT_TRUE(state.orbit.read()->synchronized);
  EXPECT_NE(state.status.read()->server_sync_ms, 999999u);
  EXPECT_EQ(state.effects.read()->bloom_strength, 0.61f);
  EXPECT_EQ(state.camera.read()->fov, CameraState::stepped_fov(1.0471976f, true));
  EXPECT_EQ(state.motion.read()->keys, 0u);
  EXPECT_NE(state.motion.read()->z, 0.0f);
  EXPECT_GE(plugins.rebuilds.load(), 1);
  EXPECT_GE(plugins.laid_out.load(), 1);
  EXPECT_GT(plugins.frames.load(), 0);
  EXPECT_EQ(rig.count_logs("", ostrel::log::Level::Error), 0u);
  // Both pairs were taken (every tick, every opened datagram), nothing else.
  EXPECT_EQ(nesting.seen(), testing_support::LockNestingWatch::permitted());
}

}  // namespace
}  // namespace ostrel_client::network
