// The real ostrel-client on a Wayland desktop: the program as a child
// process with WAYLAND_DISPLAY and no DISPLAY, on a nested weston (x11 back
// end, two outputs side by side) that the test fixture starts in a private
// Xvfb, with the render tests' Vulkan environment (validation layer on and
// silent) and the scripted test server as its peer. What the desktop shows
// is read from that Xvfb and compared with a picture of the bare desktop;
// keys and clicks go in through it, and weston hands them to the window it
// has focused.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "client_process.hpp"
#include "server_thread.hpp"
#include "session_watch.hpp"
#include "weston_desktop.hpp"

namespace ostrel_client::e2e::wayland {
namespace {

using namespace std::chrono_literals;

// A bright day: the sky black in the suns' glare, the lawn lit.
constexpr const char* kDay = "2024-06-01 00:50:00";

// The first frame of the whole scene takes a while on the software
// rasteriser of a busy machine (tens of seconds for a 640 x 480 output).
constexpr std::chrono::seconds kFramePatience{240};

// A small window, 400 x 240: the whole scene comes at a frame or two a
// second on the software rasteriser.
constexpr uint32_t kWidth = 400;
constexpr uint32_t kHeight = 240;

// The client's environment: the Wayland socket and runtime folder of the
// test's environment, no X display, and no back end forced.
const std::map<std::string, std::string> kWaylandOnly = {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};

// The title at the top left of the window: "The Veshmir" in half-transparent
// brown letters (about (120, 70, 10) over the dark sky).
bool title_drawn(const Screenshot& window) {
  size_t brown = 0;
  const Rect title = ostrel_render::testing::clip(Rect{0, 0, 200, 40}, window.width, window.height);
  for (int32_t y = title.y; y < title.y + title.height; ++y) {
    for (int32_t x = title.x; x < title.x + title.width; ++x) {
      const auto p = window.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      if (p[0] > 80 && p[0] > p[1] + 20 && p[1] >= p[2]) ++brown;
    }
  }
  return brown > 300;
}

// The scene as the client draws it from its first frame on (`window` a
// picture of the window's content alone): the title at the top left, the
// chat panel at the lower left, blue over the lawn beside it. (The
// statistics column follows only after 60 frames.)
void expect_scene(const Screenshot& window, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(title_drawn(window)) << "title";
  const auto panel = window.mean(window.fraction(0.05, 0.83, 0.37, 0.95));
  const auto lawn = window.mean(window.fraction(0.55, 0.83, 0.95, 0.95));
  EXPECT_TRUE(panel[2] > panel[1] && panel[2] > lawn[2] + 10)
      << "chat panel (" << panel[0] << ", " << panel[1] << ", " << panel[2] << ") over lawn (" << lawn[0] << ", "
      << lawn[1] << ", " << lawn[2] << ")";
}

class WaylandClient : public ::testing::Test {
 protected:
  void TearDown() override { show_client_output(client_, HasFailure()); }

  // The bare desktop, then the client started on it with `config`.
  void start(const std::string& config) {
    ASSERT_TRUE(park_pointer());
    bare_ = bare_desktop(client_.folder());
    ASSERT_TRUE(bare_);
    ASSERT_TRUE(client_.start({config, kDay, kWaylandOnly}));
    ASSERT_TRUE(client_.wait_for_out("Press and release <LOGO>-Esc to quit (or close the window)\n"));
  }

  // Takes pictures of the desktop until `ready` holds for one (frames come
  // slowly on the software rasteriser); the last one, or none at the
  // time-out with a failure added.
  std::optional<Screenshot> shot_when(const std::string& name, const std::function<bool(const Screenshot&)>& ready,
                                      std::chrono::seconds timeout = kFramePatience) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto s = desktop_shot(client_.folder(), name);
      if (!s) return std::nullopt;
      if (ready(*s)) return s;
      if (std::chrono::steady_clock::now() >= until || !client_.running()) {
        ADD_FAILURE() << name << ": the awaited picture did not come";
        return std::nullopt;
      }
      std::this_thread::sleep_for(500ms);
    }
  }

  // Waits until a `width` x `height` window with the scene's title in it
  // stands on the desktop; where its content is.
  std::optional<Rect> wait_for_window(const std::string& name, uint32_t width, uint32_t height) {
    std::optional<Rect> found;
    auto shot = shot_when(name, [&](const Screenshot& s) {
      found = find_window(*bare_, s, width, height);
      return found && title_drawn(crop(s, *found));
    });
    if (!shot) return std::nullopt;
    shot_ = std::move(shot);
    return found;
  }

  void quit_with_logo_escape(ServerThread& server) {
    ASSERT_TRUE(keys("keydown super key Escape keyup super"));
    EXPECT_EQ(client_.wait_exit(), 0);
    EXPECT_TRUE(server.wait_for_shutdown());
  }

  ClientProcess client_{std::string("wayland-") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::optional<Screenshot> bare_;
  std::optional<Screenshot> shot_;
};

TEST_F(WaylandClient, ItsWindowShowsTheSceneTakesKeysAndQuitsOnLogoEscape) {
  ServerThread server;
  start(session_config(server, kWidth, kHeight));
  ASSERT_TRUE(server.wait_for_handshake(kPatience));

  const auto window = wait_for_window("shown", kWidth, kHeight);
  ASSERT_TRUE(window) << "no " << kWidth << " x " << kHeight << " window on the desktop of " << display_name();
  // The window stands on the desktop: what changed against the bare desktop
  // is a box of the window's width over its content, and the content is the
  // scene, not the desktop showing through.
  EXPECT_GT(changed_pixels(*bare_, *shot_, *window), kWidth * kHeight / 2);
  expect_scene(crop(*shot_, *window), "the first frames");

  // F10 raises the bloom strength by 0.01.
  ASSERT_TRUE(keys("key F10"));
  EXPECT_TRUE(client_.wait_for_err("INFO: Bloom strength = 0.61\n"));

  // W held (the compositor's key repeat comes on after a while) walks: the
  // lit ground ahead moves. (The sanitizer tree runs on the real clock,
  // which may well be night there.)
  if (!OSTREL_E2E_SANITIZED) {
    const Screenshot before = crop(*shot_, *window);
    ASSERT_TRUE(keys("keydown w sleep 1.5 keyup w"));
    const Rect near_ground = before.fraction(0.0, 0.55, 1.0, 0.8);
    EXPECT_TRUE(shot_when("walked", [&](const Screenshot& s) {
      return changed_pixels(before, crop(s, *window), near_ground, 12) > 500;
    }));
  }

  quit_with_logo_escape(server);
  const std::string err = client_.err();
  EXPECT_EQ(err.find("error: "), std::string::npos) << err;
  expect_no_render_complaints(client_);
}

// weston sends no close request of its own to a Wayland window; the player
// closes it with the close button of its title bar, which the decorations
// turn into the same close event.
TEST_F(WaylandClient, TheWindowsCloseButtonQuits) {
  ServerThread server;
  start(session_config(server, kWidth, kHeight));
  const auto window = wait_for_window("shown", kWidth, kHeight);
  ASSERT_TRUE(window);
  ASSERT_TRUE(server.wait_for_key_agreement(kPatience));
  ASSERT_TRUE(click_close_button(*window));
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_TRUE(server.wait_for_shutdown());
  expect_no_render_complaints(client_);
}

// The compositor maximises the window (weston's logo+shift+M): the window
// takes the output's free area, the swapchain is rebuilt at that size and
// the scene is laid out again in it.
TEST_F(WaylandClient, AResizeFromTheCompositorRebuildsTheSwapchain) {
  ServerThread server;
  start(session_config(server, kWidth, kHeight));
  ASSERT_TRUE(wait_for_window("shown", kWidth, kHeight));
  ASSERT_TRUE(keys("key super+shift+m"));
  constexpr uint32_t kMaxWidth = kOutputWidth;
  constexpr uint32_t kMaxHeight = kOutputHeight - kPanelHeight - kTitleBarHeight;
  const auto maximised = wait_for_window("maximised", kMaxWidth, kMaxHeight);
  ASSERT_TRUE(maximised) << "no " << kMaxWidth << " x " << kMaxHeight << " window";
  expect_scene(crop(*shot_, *maximised), "maximised");
  quit_with_logo_escape(server);
  expect_no_render_complaints(client_);
}

// Fullscreen on the monitor at screen_number 1: the second output shows the
// scene edge to edge, the first stays the bare desktop.
TEST_F(WaylandClient, FullscreenOnTheSecondMonitor) {
  ServerThread server;
  std::string fullscreen = session_config(server, kWidth, kHeight);
  const std::string table = "[window]\n";
  fullscreen.insert(fullscreen.find(table) + table.size(), "fullscreen = true\nscreen_number = 1\n");
  start(fullscreen);
  const Rect second = output(1);
  auto shot = shot_when("fullscreen", [&](const Screenshot& s) {
    return title_drawn(crop(s, second));
  });
  ASSERT_TRUE(shot);
  const Screenshot scene = crop(*shot, second);
  expect_scene(scene, "fullscreen");
  // Edge to edge, the panel covered too.
  EXPECT_GT(changed_pixels(crop(*bare_, second), scene, Rect{0, 0, second.width, second.height}),
            static_cast<size_t>(second.width * second.height / 2));
  const Rect first_below_panel{0, kPanelHeight, static_cast<int32_t>(kOutputWidth),
                               static_cast<int32_t>(kOutputHeight) - kPanelHeight};
  EXPECT_EQ(changed_pixels(*bare_, *shot, first_below_panel, 60), 0u) << "the first output changed";
  quit_with_logo_escape(server);
  expect_no_render_complaints(client_);
}

}  // namespace
}  // namespace ostrel_client::e2e::wayland
