// The input loop over a real window on the test display (Xvfb, X11 back
// end): key presses sent by xdotool reach the handler, the overlay values are
// written every tick, and a close request or logo+Escape each end the loop
// with exactly one Shutdown packet.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "input/input_test_support.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/client/input/input.hpp"
#include "x11_close.hpp"

namespace ostrel_client {
namespace {

using namespace testing_support;
using ostrel_net::packets::PacketKind;
using ostrel_render::EventLoop;
using ostrel_render::WindowOptions;
using ostrel_render::WindowRef;
using ostrel_render::testing::LogCapture;

// Whether the input loop has traced `message` (e.g. "KEY: Z").
bool traced(const LogCapture& logs, const std::string& message) {
  const auto lines = logs.messages("ostrel_client::input");
  return std::find(lines.begin(), lines.end(), message) != lines.end();
}

// A thread that drives the window from outside while the main thread runs
// the input loop. Keys are sent to the test's own window (xdotool --window),
// not to whichever window has the focus, so that other tests drawing on the
// same display at the same time do not take them. Every wait is bounded; on
// any failure the driver raises the quit flag itself, so the loop never
// hangs.
class Driver {
 public:
  Driver(const State& state, std::function<void(Driver&)> script)
      : state_(state), thread_([this, script = std::move(script)] {
          script(*this);
          if (!failures_.empty()) state_.quit->store(true);
        }) {}
  ~Driver() {
    if (thread_.joinable()) thread_.join();
  }
  void join() { thread_.join(); }

  bool run(const std::string& command) {
    if (std::system(command.c_str()) == 0) return true;
    fail("command failed: " + command);
    return false;
  }
  bool wait_for(const std::string& what, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fail("timed out waiting for " + what);
    return false;
  }
  void fail(const std::string& text) {
    std::lock_guard lock(mutex_);
    failures_.push_back(text);
  }
  std::vector<std::string> failures() {
    std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  const State& state_;
  std::mutex mutex_;
  std::vector<std::string> failures_;
  std::thread thread_;
};

class InputLoopDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = make_state(ForceExposure::Day);
    ASSERT_TRUE(state_);
    auto loop = EventLoop::create();
    ASSERT_TRUE(loop.ok()) << loop.error().display();
    loop_ = std::move(loop).value();
    WindowOptions o;
    o.title = "Ostrel Client";
    o.size = std::make_pair(640u, 480u);
    auto window = loop_->create_window(o);
    ASSERT_TRUE(window.ok()) << window.error().display();
    window_ = std::move(window).value();
    // Left hidden, as the client's window is until the renderer shows it:
    // without a window manager the window layer gives a shown window the
    // keyboard focus, which would take it from other tests on this display.
    // The keys and the close request are sent to the window itself.
    window_id_ = std::to_string(window_->native_handles().x11_window);
    // One poll flushes the window layer's requests, its choice of events on
    // the new window among them, to the X server: a key sent before that
    // reaches the server is delivered to nobody (seen once on a loaded
    // machine, where the driver's first xdotool ran before the input loop's
    // first poll).
    loop_->poll([](const ostrel_render::WindowEvent&) {});
  }

  // The xdotool option that sends keys to the test's window.
  std::string to_window() const { return " --window " + window_id_; }

  std::vector<PacketKind> drain() {
    std::vector<PacketKind> kinds;
    while (auto p = state_->packet_queue.pop()) kinds.push_back(p->kind());
    return kinds;
  }

  std::shared_ptr<State> state_;
  std::unique_ptr<EventLoop> loop_;
  WindowRef window_;
  std::string window_id_;
};

TEST_F(InputLoopDisplay, KeysReachTheHandlerAndACloseRequestEndsTheLoop) {
  LogCapture logs;
  const State& s = *state_;
  const uint64_t x11_window = window_->native_handles().x11_window;
  const std::string w = to_window();
  Driver driver(s, [&](Driver& d) {
    // F10 raises the bloom strength.
    if (!d.run("xdotool key" + w + " F10")) return;
    if (!d.wait_for("F10", [&] { return s.effects.read()->bloom_strength == 0.61f; })) return;
    // W held for a moment, then released: the player walked forward (+z at
    // yaw 0) while it was held. (Press and release go in one command: the
    // window layer releases keys that the server does not know as held --
    // these are sent to the window, not typed -- whenever the window's
    // keyboard state is reconciled, e.g. when other windows come and go.)
    if (!d.run("xdotool keydown" + w + " w sleep 0.1 keyup" + w + " w")) return;
    if (!d.wait_for("W pressed and released", [&] {
          const Movement m = *s.motion.read();
          return m.keys == 0 && m.z > 0.0f;
        })) {
      const Movement m = *s.motion.read();
      d.fail("keys " + std::to_string(m.keys) + ", z " + std::to_string(m.z) + ", traced " +
             ::testing::PrintToString(logs.messages("ostrel_client::input")));
      return;
    }
    // A key without an action is traced.
    if (!d.run("xdotool key" + w + " z")) return;
    if (!d.wait_for("the KEY: Z trace", [&] { return traced(logs, "KEY: Z"); })) return;
    // The overlay values are written every tick: wiped here, back at once.
    *s.status.write() = StatusValues{-1.0f, -1.0f, 7, ostrel_orbit::AlbednaDate{1, 1, 1.0f}};
    if (!d.wait_for("the overlay values", [&] {
          const StatusValues v = *s.status.read();
          return v.white_level == 100.0f && v.ambient > 0.0f && v.date == s.orbit.read()->orbit.date;
        }))
      return;
    // The window manager's close button.
    if (!ostrel_render::testing::send_x11_close_request(x11_window)) d.fail("cannot open the display");
  });

  auto result = input::input_loop(s, std::move(loop_));
  driver.join();
  EXPECT_TRUE(driver.failures().empty()) << ::testing::PrintToString(driver.failures());
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(drain(), std::vector{PacketKind::Shutdown});
  EXPECT_TRUE(s.quit->load());
  EXPECT_EQ(s.status.read()->server_sync_ms, 7u);  // left to the network thread
  const auto input_lines = logs.messages("ostrel_client::input");
  ASSERT_FALSE(input_lines.empty());
  EXPECT_EQ(input_lines.back(), "Input (window) system loop has completed.");
  EXPECT_EQ(logs.messages("ostrel_client::state"), std::vector<std::string>{"Bloom strength = 0.61"});
}

TEST_F(InputLoopDisplay, LogoEscapeEndsTheLoop) {
  LogCapture logs;
  const State& s = *state_;
  const std::string w = to_window();
  Driver driver(s, [&](Driver& d) {
    // Escape alone is only traced; released with the logo key held it quits.
    if (!d.run("xdotool key" + w + " Escape")) return;
    if (!d.wait_for("the KEY: Escape trace", [&] { return traced(logs, "KEY: Escape"); })) return;
    if (s.quit->load()) d.fail("Escape alone quit");
    if (!d.run("xdotool keydown" + w + " super key" + w + " Escape keyup" + w + " super")) return;
    d.wait_for("the quit flag", [&] { return s.quit->load(); });
  });
  auto result = input::input_loop(s, std::move(loop_));
  driver.join();
  EXPECT_TRUE(driver.failures().empty()) << ::testing::PrintToString(driver.failures());
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(drain(), std::vector{PacketKind::Shutdown});
  EXPECT_TRUE(s.quit->load());
}

}  // namespace
}  // namespace ostrel_client
