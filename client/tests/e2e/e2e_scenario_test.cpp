// One whole session of the real ostrel-client, every kind of thread at work
// on the shared State at once: the main thread's input loop (movement keys
// held, function keys that change the field of view and the render tuning,
// a window resize), the graphics thread's frame loop with its plug-ins, the
// network thread (handshake, heartbeats both ways, two OrbitSim checkpoints)
// and a timer thread (the Heartbeat it delivers 10 s after the server's),
// ended by logo+Escape. In the ThreadSanitizer tree this is the run that
// shows the threads share the State without a race and take its locks in
// one order; there the client's standard error must hold no report of the
// sanitizer's. The wall clock is the real one (libfaketime is not used
// here), so the checkpoints are stamped with the step due now.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client_process.hpp"
#include "ostrel/render/testing/screenshot.hpp"
#include "server_thread.hpp"
#include "session_watch.hpp"

namespace ostrel_client::e2e {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWidth = 480;
constexpr uint32_t kHeight = 300;
constexpr uint32_t kResizedWidth = 640;
constexpr uint32_t kResizedHeight = 400;

// The sanitizer's reports in a program's standard error: each from its
// "WARNING: ThreadSanitizer" line to the closing rule, and any other line
// that names the sanitizer (its summary, a failure of its own).
std::vector<std::string> sanitizer_reports(const std::string& err) {
  std::vector<std::string> reports;
  std::istringstream lines(err);
  std::string report;
  bool in_report = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("WARNING: ThreadSanitizer") != std::string::npos) {
      in_report = true;
      report.clear();
    }
    if (in_report) {
      report += line + "\n";
      if (line.rfind("==================", 0) == 0) {
        reports.push_back(report);
        in_report = false;
      }
    } else if (line.find("ThreadSanitizer:") != std::string::npos) {
      reports.push_back(line + "\n");
    }
  }
  if (in_report) reports.push_back(report);
  return reports;
}

class ClientScenario : public ::testing::Test {
 protected:
  void TearDown() override { show_client_output(client_, HasFailure()); }

  // The window's area on the display as it is now; saved as <name>.png.
  std::optional<Screenshot> shot(const std::string& name, uint32_t width, uint32_t height) {
    return window_shot(window_, width, height, client_.folder(), name);
  }

  // Bright pixels of the version text, anchored at the window's lower right
  // corner, in a window of the given size.
  size_t version_text_pixels(const Screenshot& s, uint32_t width, uint32_t height) {
    const Rect corner{static_cast<int32_t>(width) - 120, static_cast<int32_t>(height) - 22, 120, 22};
    return s.count_at_least(corner, 120);
  }

  // Waits until standard error holds `text` at least `times` times.
  bool wait_for_records(const std::string& text, size_t times) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (client_.count_in_err(text) < times) {
      if (std::chrono::steady_clock::now() >= until || !client_.running()) return client_.count_in_err(text) >= times;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  ClientProcess client_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  unsigned long window_ = 0;
};

TEST_F(ClientScenario, KeysResizeHeartbeatsCheckpointsAndQuitWithoutARace) {
  ServerThread server;
  ASSERT_TRUE(client_.start({session_config(server, kWidth, kHeight), std::nullopt, {}}));
  ASSERT_TRUE(client_.wait_for_out("Press and release <LOGO>-Esc to quit (or close the window)\n"));
  const auto window = client_.window();
  ASSERT_TRUE(window) << "no window on " << display_name();
  window_ = *window;

  // Handshake; the client's first Heartbeat follows the key agreement, and
  // the server acknowledges it.
  ASSERT_TRUE(server.wait_for_handshake(kPatience));
  // The server's Heartbeat: answered at once with a HeartbeatAck, and 10 s
  // later a timer thread delivers the client's next Heartbeat.
  const auto server_heartbeat_at = std::chrono::steady_clock::now();
  server.with_server([](ostrel_net::testing::ScriptedServer& s) {
    for (const auto& r : s.received()) {
      if (r.kind() == kind_of(Kind::Heartbeat)) {
        ASSERT_TRUE(s.send_heartbeat_ack(r.sequence_number));
        break;
      }
    }
    ASSERT_TRUE(s.send_heartbeat());
  });
  EXPECT_TRUE(server.wait_until([](const ServerThread& s) { return s.count(kind_of(Kind::HeartbeatAck)) >= 1; },
                                kPatience));

  // The first checkpoint, while the timer thread sleeps.
  const auto first = checkpoint_due_now();
  server.with_server([&](ostrel_net::testing::ScriptedServer& s) { ASSERT_TRUE(s.send_orbit_sim(first)); });
  ASSERT_TRUE(client_.wait_for_err("INFO: Synchronized orbit sim\n"));

  // Movement keys held (forward while turning), then the field of view and
  // every tuning value stepped, each while frames are drawn.
  ASSERT_TRUE(xdotool(window_, "keydown w keydown d sleep 0.8 keyup d keydown q sleep 0.5 keyup q keyup w"));
  ASSERT_TRUE(xdotool(window_, "key F3 key F4 key F3 key F7 key F8 key F8 key F9 key F10 key F10 key F11 key F12"));
  EXPECT_TRUE(wait_for_records("INFO: Bloom strength = ", 3));
  EXPECT_TRUE(wait_for_records("INFO: Bloom cliff = ", 2));
  ASSERT_TRUE(xdotool(window_, "keydown PageUp sleep 0.3 keyup PageUp keydown s sleep 0.3 keyup s"));

  // A resize: the renderer rebuilds its swapchain and the overlay follows
  // the new extent (the version text at the lower right corner moves out to
  // the new corner).
  ASSERT_TRUE(run("xdotool windowsize " + std::to_string(window_) + " " + std::to_string(kResizedWidth) + " " +
                  std::to_string(kResizedHeight)));
  std::optional<Screenshot> resized;
  for (const auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
    resized = shot("resized", kResizedWidth, kResizedHeight);
    if (!resized || version_text_pixels(*resized, kResizedWidth, kResizedHeight) > 10) break;
    std::this_thread::sleep_for(300ms);
  }
  ASSERT_TRUE(resized);
  EXPECT_GT(version_text_pixels(*resized, kResizedWidth, kResizedHeight), 10u)
      << "the version text did not follow the window to its new corner";
  // Keys reach the resized window too.
  ASSERT_TRUE(xdotool(window_, "keydown a sleep 0.3 keyup a key F10"));
  EXPECT_TRUE(wait_for_records("INFO: Bloom strength = ", 4));

  // The second checkpoint, a few steps ahead of the first.
  const auto second = checkpoint_due_now(2s);
  server.with_server([&](ostrel_net::testing::ScriptedServer& s) { ASSERT_TRUE(s.send_orbit_sim(second)); });
  EXPECT_TRUE(wait_for_records("INFO: Synchronized orbit sim\n", 2)) << "the second checkpoint was not applied";

  // The timer thread's Heartbeat, no sooner than 10 s after the server's.
  ASSERT_TRUE(server.wait_until([](const ServerThread& s) { return s.count(kind_of(Kind::Heartbeat)) >= 2; },
                                kPatience));
  EXPECT_GE(std::chrono::steady_clock::now() - server_heartbeat_at, 10s);

  // Logo+Escape: an orderly stop, Shutdown sent, status 0.
  ASSERT_TRUE(xdotool(window_, "keydown super key Escape keyup super"));
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_TRUE(server.wait_for_shutdown());

  const std::string err = client_.err();
  EXPECT_EQ(err.find("error: "), std::string::npos);
  EXPECT_EQ(err.find("] ERROR: "), std::string::npos);
  expect_no_render_complaints(client_);
  const auto reports = sanitizer_reports(err);
  EXPECT_TRUE(reports.empty()) << reports.size() << " sanitizer report(s):\n"
                               << [&] {
                                    std::string all;
                                    for (const auto& r : reports) all += r;
                                    return all;
                                  }();
}

}  // namespace
}  // namespace ostrel_client::e2e
