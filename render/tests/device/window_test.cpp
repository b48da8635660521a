// The window layer on X11 (Xvfb): creation hidden, show and hide, the
// monitor list, and resize, close and key events through the poll, driven
// from outside by xdotool.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ostrel/render/window.hpp"
#include "x11_close.hpp"

namespace ostrel_render {
namespace {

// Each test gets a fresh EventLoop; a failed ASSERT in SetUp stops gtest from running the test
// body, so loop_ is never used null.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loop = EventLoop::create();
    ASSERT_TRUE(loop.ok()) << loop.error().display();
    loop_ = std::move(loop).value();
  }

  // Returns nullptr after a non-fatal failure, so each caller follows with ASSERT_TRUE on the
  // result to stop the test there.
  WindowRef make(const WindowOptions& o) {
    auto w = loop_->create_window(o);
    // The ternary calls error() only on a failed result; a successful one streams an empty string.
    EXPECT_TRUE(w.ok()) << (w.ok() ? "" : w.error().display());
    return w.ok() ? std::move(w).value() : nullptr;
  }

  // Polls until `done` says so, keeping every event; gives up after about
  // five seconds (the events come from another process).
  std::vector<WindowEvent> poll_until(const std::function<bool(const std::vector<WindowEvent>&)>& done) {
    std::vector<WindowEvent> events;
    // The limit is 500 rounds with a 10 ms pause each, about five seconds. `done` is checked
    // before every poll, and whatever was collected is returned even if it never agreed, so
    // callers check the contents.
    for (int i = 0; i < 500 && !done(events); ++i) {
      loop_->poll([&](const WindowEvent& e) { events.push_back(e); });
      // There is no pause once the condition holds, so a satisfied wait returns at once.
      if (!done(events)) SDL_Delay(10);
    }
    return events;
  }

  // A nonzero status from std::system fails the test, with the command in the message; that status
  // covers both a failed command and xdotool being absent.
  static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

  std::unique_ptr<EventLoop> loop_;
};

TEST_F(WindowTest, TheX11BackEndIsTakenWhenForced) {
  // These values hold only when the loop runs on the X11 back end under Xvfb.
  EXPECT_EQ(loop_->system(), WindowSystem::X11);
  EXPECT_EQ(loop_->driver_name(), "x11");
}

TEST_F(WindowTest, MonitorsListTheXvfbScreen) {
  auto monitors = loop_->monitors();
  ASSERT_FALSE(monitors.empty());
  // The expected sizes are those of the Xvfb screen the tests run on.
  EXPECT_EQ(monitors[0].width, 1280u);
  EXPECT_EQ(monitors[0].height, 1024u);
}

TEST_F(WindowTest, CreatedHiddenThenShownAndHidden) {
  WindowOptions o;
  o.title = "Ostrel Client";
  o.max_width = 3840;
  o.max_height = 2160;
  o.size = std::make_pair(640u, 480u);
  WindowRef w = make(o);
  ASSERT_TRUE(w);
  // A window is hidden from creation until show() is called.
  EXPECT_FALSE(w->visible());
  // Physical pixels equal the requested size here, since the size stays under the maxima.
  EXPECT_EQ(w->size_in_pixels(), std::make_pair(640u, 480u));
  // The title is read back through the raw SDL handle, not through the wrapper.
  EXPECT_STREQ(SDL_GetWindowTitle(w->sdl_window()), "Ostrel Client");
  w->show();
  EXPECT_TRUE(w->visible());
  w->hide();
  EXPECT_FALSE(w->visible());
}

TEST_F(WindowTest, SizesFromTheOptions) {
  WindowOptions plain;
  WindowRef a = make(plain);
  ASSERT_TRUE(a);
  // With no size given, the window takes the library's default constants.
  EXPECT_EQ(a->size_in_pixels(), std::make_pair(kDefaultWindowWidth, kDefaultWindowHeight));

  // A monitor outside the list: an ordinary window of the default size,
  // whatever size was given.
  WindowOptions missing_monitor;
  missing_monitor.fullscreen_monitor = 7;
  missing_monitor.size = std::make_pair(300u, 200u);
  missing_monitor.decorations = false;
  WindowRef b = make(missing_monitor);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size_in_pixels(), std::make_pair(kDefaultWindowWidth, kDefaultWindowHeight));
  // decorations = false is applied even when the fullscreen request falls back to an ordinary
  // window.
  EXPECT_NE(SDL_GetWindowFlags(b->sdl_window()) & SDL_WINDOW_BORDERLESS, 0u);

  WindowOptions capped;
  // Each axis is clamped to its own maximum: 5000x5000 with maxima 1200x900 gives 1200x900.
  capped.size = std::make_pair(5000u, 5000u);
  capped.max_width = 1200;
  capped.max_height = 900;
  WindowRef c = make(capped);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->size_in_pixels(), std::make_pair(1200u, 900u));

  WindowOptions fullscreen;
  // Monitor 0 is in the list, so the window is made fullscreen; its size is not checked.
  fullscreen.fullscreen_monitor = 0;
  fullscreen.decorations = false;
  WindowRef d = make(fullscreen);
  ASSERT_TRUE(d);
  EXPECT_NE(SDL_GetWindowFlags(d->sdl_window()) & SDL_WINDOW_FULLSCREEN, 0u);
}

// Dropped files and texts reach nobody; SDL gives their text to the poller,
// which must free it (the sanitizer tree's leak check catches a leak here).
TEST_F(WindowTest, DroppedFilesAndTextsAreReleasedAndNotDelivered) {
  WindowOptions o;
  o.title = "drops";
  o.size = std::make_pair(320u, 200u);
  WindowRef w = make(o);
  ASSERT_TRUE(w);
  // The predicate never holds, so this polls the whole five seconds to drain the creation events
  // before the drops are pushed.
  poll_until([](const auto&) { return false; });  // settle the creation events
  for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT}) {
    SDL_Event e{};
    e.drop.type = type;
    // SDL_strdup allocates the text that the event carries; the poller is the one that must
    // SDL_free it.
    e.drop.file = SDL_strdup("/tmp/dropped by the test");
    // SDL_PushEvent returns 1 only when the event was queued, not filtered or rejected.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  std::vector<WindowEvent> delivered;
  // A single poll is enough, since both events are already in the queue.
  loop_->poll([&](const WindowEvent& e) { delivered.push_back(e); });
  EXPECT_TRUE(delivered.empty());
}

TEST_F(WindowTest, ResizeCloseAndKeysArriveThroughThePoll) {
  WindowOptions o;
  o.title = "events";
  o.size = std::make_pair(640u, 480u);
  WindowRef w = make(o);
  ASSERT_TRUE(w);
  w->show();
  // xdotool takes the X11 window id in decimal.
  const std::string id = std::to_string(w->native_handles().x11_window);
  poll_until([](const auto&) { return false; });  // settle the map events

  run("xdotool windowsize " + id + " 500 300");
  auto resized = poll_until([](const std::vector<WindowEvent>& ev) {
    for (const auto& e : ev)
      if (e.kind == WindowEvent::Kind::Resized && e.width == 500 && e.height == 300) return true;
    return false;
  });
  ASSERT_FALSE(resized.empty());
  EXPECT_EQ(resized.back().kind, WindowEvent::Kind::Resized);
  EXPECT_EQ(w->size_in_pixels(), std::make_pair(500u, 300u));

  // The synchronous focus makes the following keystrokes reach this window.
  run("xdotool windowfocus --sync " + id);
  // --clearmodifiers releases any held modifiers around the key, so the w press and release arrive
  // with none (checked below).
  run("xdotool key --window " + id + " --clearmodifiers w");
  // (Not an F key: ctrl+alt+Fn is a console switch in the X keymap.)
  run("xdotool windowfocus --sync " + id);
  run("xdotool key ctrl+alt+super+q");
  // Super is held across the Escape press and release; the Escape release is what ends the wait
  // below.
  run("xdotool keydown super key Escape keyup super");
  auto keys = poll_until([](const std::vector<WindowEvent>& ev) {
    for (const auto& e : ev)
      if (e.kind == WindowEvent::Kind::Key && e.key.key == Key::Escape && !e.key.pressed) return true;
    return false;
  });
  const KeyEvent* w_down = nullptr;
  const KeyEvent* w_up = nullptr;
  const KeyEvent* q_down = nullptr;
  const KeyEvent* esc_up = nullptr;
  for (const auto& e : keys) {
    if (e.kind != WindowEvent::Kind::Key) continue;
    // Only the last W press and the last W release seen are kept.
    if (e.key.key == Key::W) (e.key.pressed ? w_down : w_up) = &e.key;
    if (e.key.key == Key::Q && e.key.pressed) q_down = &e.key;
    if (e.key.key == Key::Escape && !e.key.pressed) esc_up = &e.key;
  }
  ASSERT_NE(w_down, nullptr);
  ASSERT_NE(w_up, nullptr);
  EXPECT_EQ(w_down->modifiers, Modifiers{});
  ASSERT_NE(q_down, nullptr);
  // The first flag is false and the other three are true: the ctrl+alt+super chord with nothing
  // else held.
  EXPECT_EQ(q_down->modifiers, (Modifiers{false, true, true, true}));
  ASSERT_NE(esc_up, nullptr);
  EXPECT_TRUE(esc_up->modifiers.logo);
  // The ctrl from the earlier chord is released by then, so only logo (super) is set.
  EXPECT_FALSE(esc_up->modifiers.ctrl);

  // This goes through the helper because xdotool cannot send a WM_DELETE_WINDOW request.
  ASSERT_TRUE(testing::send_x11_close_request(w->native_handles().x11_window));
  auto closed = poll_until([](const std::vector<WindowEvent>& ev) {
    for (const auto& e : ev)
      if (e.kind == WindowEvent::Kind::CloseRequested) return true;
    return false;
  });
  ASSERT_FALSE(closed.empty());
  EXPECT_EQ(closed.back().kind, WindowEvent::Kind::CloseRequested);
}

}  // namespace
}  // namespace ostrel_render
