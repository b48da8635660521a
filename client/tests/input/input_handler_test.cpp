// The window-event handler on tables of key x modifiers x press/release.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "input/input_test_support.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/base/fatal.hpp"
#include "ostrel/client/input/input.hpp"

namespace ostrel_client {
namespace {

using namespace testing_support;
using input::handle_window_event;
using ostrel_render::testing::LogCapture;

// Log targets the handler writes to: kInput carries the "KEY: ..." trace records of blocked or
// unhandled keys, kState the records of changed render tuning.
constexpr const char* kInput = "ostrel_client::input";
constexpr const char* kState = "ostrel_client::state";

// Ctrl, alt or logo held turns a movement, tuning or field-of-view key into a traced no-op; shift
// alone never blocks, as the kShift rows expect the unmodified result.
bool blocking(const Modifiers& m) { return m.ctrl || m.alt || m.logo; }

// Builds the scoped-trace label, e.g. "shift+ctrl+" for {true, true, false, false} or "none" when
// nothing is held, so a failing table row names its modifier set.
std::string mods_text(const Modifiers& m) {
  std::string s;
  if (m.shift) s += "shift+";
  if (m.ctrl) s += "ctrl+";
  if (m.alt) s += "alt+";
  if (m.logo) s += "logo+";
  return s.empty() ? "none" : s;
}

// Covers no modifier, each single one, shift+ctrl (blocked by the ctrl alone), alt+logo and all
// four; Modifiers fields run shift, ctrl, alt, logo, the same order mods_text prints them in.
const Modifiers kModifierSets[] = {kNone,
                                   kShift,
                                   kCtrl,
                                   kAlt,
                                   kLogo,
                                   Modifiers{true, true, false, false},
                                   Modifiers{false, false, true, true},
                                   Modifiers{true, true, true, true}};

// Each test gets a fresh State from make_state; the ASSERT in SetUp ends the test before any send
// could dereference a null state.
class InputHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = make_state();
    ASSERT_TRUE(state_);
  }
  void send(const WindowEvent& e) { handle_window_event(*state_, e); }
  uint8_t keys() const { return state_->motion.read()->keys; }
  void set_keys(uint8_t k) { state_->motion.write()->keys = k; }

  std::shared_ptr<State> state_;
};

TEST_F(InputHandler, MovementKeysByModifiersPressedAndReleased) {
  struct Move {
    Key key;
    unsigned bit;
    const char* name;
  };
  // Two keys share each of bits 0 to 3, so W and Up both set bit 0, while Q, E, PageUp and
  // PageDown own bits 4 to 7.
  const Move moves[] = {{Key::W, 0, "W"},          {Key::Up, 0, "Up"},          {Key::S, 1, "S"},
                        {Key::Down, 1, "Down"},    {Key::A, 2, "A"},            {Key::Left, 2, "Left"},
                        {Key::D, 3, "D"},          {Key::Right, 3, "Right"},    {Key::Q, 4, "Q"},
                        {Key::E, 5, "E"},          {Key::PageUp, 6, "PageUp"}, {Key::PageDown, 7, "PageDown"}};
  for (const Move& m : moves) {
    // E.g. PageDown: 1u << 7 = 0x80, narrowed to uint8_t so it compares equal to keys().
    const auto bit = static_cast<uint8_t>(1u << m.bit);
    for (const Modifiers& mods : kModifierSets) {
      SCOPED_TRACE(std::string(m.name) + " with " + mods_text(mods));
      {
        // Press with no key held: the bit is set unless ctrl, alt or logo
        // blocks it, and then only the trace record is written.
        LogCapture logs;
        // Starting from an empty mask makes a blocked press show as 0 rather than as a bit left by
        // the previous row.
        set_keys(0);
        send(press(m.key, mods));
        EXPECT_EQ(keys(), blocking(mods) ? 0 : bit);
        const std::vector<std::string> traced{std::string("KEY: ") + m.name};
        EXPECT_EQ(logs.messages(kInput), blocking(mods) ? traced : std::vector<std::string>{});
        EXPECT_TRUE(logs.messages(kState).empty());
      }
      {
        // Release with every key held: only an unblocked release clears
        // the bit (released with logo held, it stays set); never traced.
        LogCapture logs;
        // With all eight bits set, an unblocked release of A (bit 2) leaves 0xff & ~0x04 = 0xfb.
        set_keys(0xff);
        send(release(m.key, mods));
        EXPECT_EQ(keys(), blocking(mods) ? 0xff : static_cast<uint8_t>(0xff & ~bit));
        EXPECT_TRUE(logs.records().empty());
      }
    }
  }
  // No movement key with any modifier raises quit, not even a release with logo held.
  EXPECT_FALSE(state_->quit->load());
}

// A release blocked by ctrl leaves the bit set, so W keeps walking (mask 0b1) until an unmodified
// release; the second press sets a bit that is already set.
TEST_F(InputHandler, HeldWThenReleasedWithCtrlKeepsWalking) {
  send(press(Key::W));
  send(release(Key::W, kCtrl));
  EXPECT_EQ(keys(), 0b1);
  send(press(Key::W));
  send(release(Key::W));
  EXPECT_EQ(keys(), 0);
}

TEST_F(InputHandler, TuningKeys) {
  struct Case {
    Key key;
    Modifiers mods;
    RenderTuning after;  // from the start values 0.6, 0.35, 0
    std::vector<std::string> state_messages;
    std::vector<std::string> input_messages;
  };
  // F10 and F9 step bloom strength up and down by 0.01, F12 and F11 the cliff, F8 and F7 the blur
  // level; F7 from 0 leaves 0, and blur changes write no state record. Expected values are the
  // exact float results, such as 0.59000003 for the step down from 0.6.
  const Case cases[] = {
      {Key::F10, kNone, {0.61f, 0.35f, 0.0f}, {"Bloom strength = 0.61"}, {}},
      {Key::F9, kNone, {0.59000003f, 0.35f, 0.0f}, {"Bloom strength = 0.59000003"}, {}},
      {Key::F12, kNone, {0.6f, 0.35999998f, 0.0f}, {"Bloom cliff = 0.35999998"}, {}},
      {Key::F11, kNone, {0.6f, 0.34f, 0.0f}, {"Bloom cliff = 0.34"}, {}},
      {Key::F8, kNone, {0.6f, 0.35f, 0.01f}, {}, {}},
      {Key::F7, kNone, {0.6f, 0.35f, 0.0f}, {}, {}},
      {Key::F10, kShift, {0.61f, 0.35f, 0.0f}, {"Bloom strength = 0.61"}, {}},
      {Key::F10, kCtrl, {0.6f, 0.35f, 0.0f}, {}, {"KEY: F10"}},
      {Key::F9, kAlt, {0.6f, 0.35f, 0.0f}, {}, {"KEY: F9"}},
      {Key::F12, kLogo, {0.6f, 0.35f, 0.0f}, {}, {"KEY: F12"}},
      {Key::F8, kCtrl, {0.6f, 0.35f, 0.0f}, {}, {"KEY: F8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(input::key_name(press(c.key).key) + " with " + mods_text(c.mods));
    *state_->effects.write() = RenderTuning{};
    LogCapture logs;
    send(press(c.key, c.mods));
    send(release(c.key, c.mods));  // a release does nothing
    EXPECT_EQ(*state_->effects.read(), c.after);
    EXPECT_EQ(logs.messages(kState), c.state_messages);
    EXPECT_EQ(logs.messages(kInput), c.input_messages);
    for (const auto& r : logs.records())
      EXPECT_EQ(r.level, r.target == kState ? ostrel::log::Level::Info : ostrel::log::Level::Trace);
  }
}

TEST_F(InputHandler, FieldOfViewStepsStopAtTheLimitsAndRecomputeThePlanes) {
  // A distinctive translation that a recomputation would overwrite, so the later checks show that
  // F3 and F4 leave the view matrix alone.
  const Mat4f marker = Mat4f::translation({1.0f, 2.0f, 3.0f});
  {
    auto c = state_->camera.write();
    c->view = marker;
    c->inverse_view = Mat4f::identity();
  }
  auto press_and_check = [&](Key key) {
    // Zeroing the planes before each press means the expected plane can only have come from a
    // recomputation by this press.
    state_->camera.write()->frustum.fill(FrustumPlane{});
    send(press(key));
    auto c = state_->camera.read();
    // Recomputed on every press, also at the limit; the view is untouched.
    EXPECT_EQ(c->frustum[0], (FrustumPlane{0.0f, 0.0f, 1.0f, -0.25f}));
    EXPECT_EQ(c->view, marker);
    return c->fov;
  };
  // F3 widens the field of view by half a degree, 0.008726646 rad, from the start value pi/3.
  EXPECT_EQ(press_and_check(Key::F3), 1.0471976f + 0.008726646f);
  float fov = 0.0f;
  int presses = 1;
  // Presses F3 until fov equals pi/2 exactly; the ASSERT bounds the loop in case that value is
  // never reached.
  while ((fov = press_and_check(Key::F3)) != 1.5707964f) {
    ASSERT_LT(++presses, 100);
  }
  EXPECT_EQ(presses + 1, 61);  // 60 half degrees from pi/3 to pi/2, the last one clamped
  // One more F3 at the upper limit keeps pi/2, and press_and_check still sees the planes
  // recomputed.
  EXPECT_EQ(press_and_check(Key::F3), 1.5707964f);
  // F4 narrows down to the lower limit pi/4; presses keeps counting from the earlier loop, hence
  // the larger bound of 300.
  while ((fov = press_and_check(Key::F4)) != 0.7853982f) {
    ASSERT_LT(++presses, 300);
  }
  EXPECT_EQ(press_and_check(Key::F4), 0.7853982f);
  // One step up from the lower limit starts from the clamped pi/4 itself.
  EXPECT_EQ(press_and_check(Key::F3), 0.7853982f + 0.008726646f);

  // Blocked: nothing changes, the key is traced.
  LogCapture logs;
  send(press(Key::F3, kAlt));
  send(press(Key::F4, kLogo));
  // Alt and logo block F3 and F4, so fov keeps the last stepped value.
  EXPECT_EQ(state_->camera.read()->fov, 0.7853982f + 0.008726646f);
  EXPECT_EQ(logs.messages(kInput), (std::vector<std::string>{"KEY: F3", "KEY: F4"}));
}

TEST_F(InputHandler, EscapeQuitsOnlyWhenReleasedWithLogo) {
  struct Case {
    bool pressed;
    Modifiers mods;
    bool quits;
    std::vector<std::string> traced;
  };
  // Escape quits only on a release with logo held, whatever else is held too; the all-four row
  // shows ctrl and alt do not block it here. Presses are traced even with logo, releases never.
  const Case cases[] = {
      {true, kNone, false, {"KEY: Escape"}},
      {false, kNone, false, {}},
      {true, kLogo, false, {"KEY: Escape"}},
      {false, kShift, false, {}},
      {false, kCtrl, false, {}},
      {false, kAlt, false, {}},
      {false, kLogo, true, {}},
      {false, Modifiers{true, true, true, true}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pressed ? "press" : "release") + " with " + mods_text(c.mods));
    // Each row gets its own State, since a row that quits would leave quit set for the next one.
    auto state = make_state();
    ASSERT_TRUE(state);
    LogCapture logs;
    handle_window_event(*state, key_event(Key::Escape, c.pressed, c.mods));
    EXPECT_EQ(state->quit->load(), c.quits);
    EXPECT_EQ(logs.messages(kInput), c.traced);
  }
}

TEST_F(InputHandler, OtherKeysAreTracedOnPressOnly) {
  LogCapture logs;
  // Key::Other is sent with keycode SDLK_z, so its trace reads "KEY: Z"; F1 and F5 change nothing
  // and are traced too, with or without ctrl.
  send(press(Key::Other));
  send(press(Key::Other, kShift));  // shift is never looked at
  send(release(Key::Other));
  send(release(Key::Other, kLogo));
  send(press(Key::F1));
  send(press(Key::F5, kCtrl));
  EXPECT_EQ(logs.messages(kInput), (std::vector<std::string>{"KEY: Z", "KEY: Z", "KEY: F1", "KEY: F5"}));
  EXPECT_EQ(keys(), 0);
  EXPECT_EQ(*state_->effects.read(), RenderTuning{});
  EXPECT_FALSE(state_->quit->load());
}

TEST_F(InputHandler, KeyEventsWithoutACodeAreIgnored) {
  LogCapture logs;
  for (const Modifiers& mods : kModifierSets) {
    for (bool pressed : {true, false}) {
      // An event whose keycode is SDLK_UNKNOWN must write no record and change no state, for every
      // modifier set, pressed or released.
      WindowEvent e = key_event(Key::Other, pressed, mods);
      e.key.keycode = SDLK_UNKNOWN;
      send(e);
    }
  }
  // Even one the window layer named Escape: without a code it is ignored.
  WindowEvent esc = release(Key::Escape, kLogo);
  esc.key.keycode = SDLK_UNKNOWN;
  send(esc);
  EXPECT_TRUE(logs.records().empty());
  EXPECT_FALSE(state_->quit->load());
  EXPECT_EQ(keys(), 0);
}

TEST_F(InputHandler, CloseAndResizeSetTheirFlags) {
  // Resize sets only the resized flag; quit stays false until the close request.
  send(window_event(WindowEvent::Kind::Resized));
  EXPECT_TRUE(state_->resized->load());
  EXPECT_FALSE(state_->quit->load());
  send(window_event(WindowEvent::Kind::CloseRequested));
  EXPECT_TRUE(state_->quit->load());
}

// key_name is expected to return SDL's key names, and for a code SDL cannot name its decimal
// value: 0x40000fff prints as 1073745919.
TEST(InputKeyNames, TheWindowLibrarysNames) {
  EXPECT_EQ(input::key_name(press(Key::Escape).key), "Escape");
  EXPECT_EQ(input::key_name(press(Key::F10).key), "F10");
  EXPECT_EQ(input::key_name(press(Key::PageDown).key), "PageDown");
  KeyEvent space;
  space.keycode = SDLK_SPACE;
  EXPECT_EQ(input::key_name(space), "Space");
  KeyEvent unnamed;
  unnamed.keycode = 0x40000fff;  // a scan-code key SDL has no name for
  EXPECT_EQ(input::key_name(unnamed), "1073745919");
}

// Any sequence of events leaves the program running with its values in
// range: no fatal error, no value out of its limits.
TEST_F(InputHandler, RandomEventSequencesNeverStopTheThread) {
  const Key keys_[] = {Key::Other, Key::Escape, Key::W,      Key::A,        Key::S,  Key::D,  Key::Q,
                       Key::E,     Key::Up,     Key::Down,   Key::Left,     Key::Right, Key::PageUp,
                       Key::PageDown, Key::F3,  Key::F4,     Key::F7,       Key::F8, Key::F9, Key::F10,
                       Key::F11,   Key::F12};
  // A fixed seed makes any failing sequence replay identically.
  std::mt19937 rng(17);
  // The events run on another thread; afterwards the test expects that thread to have completed
  // and fatal to hold no messages.
  FatalCapture fatal;
  const bool completed = run_on_thread([&] {
    for (int i = 0; i < 20000; ++i) {
      const unsigned r = rng();
      WindowEvent e;
      // One word in sixteen gives a resize, one a close request, the rest key events: bits 4 and
      // up pick the key, bits 10 to 13 the modifiers, bit 14 press or release, and bits 15 to 20
      // all zero (1 in 64) clear the keycode. E.g. r = 0x4433 is a PageDown press with shift and
      // no keycode.
      switch (r % 16) {
        case 0: e = window_event(WindowEvent::Kind::Resized); break;
        case 1: e = window_event(WindowEvent::Kind::CloseRequested); break;
        default: {
          const Key k = keys_[(r >> 4) % std::size(keys_)];
          const unsigned m = (r >> 10) & 0xf;
          e = key_event(k, ((r >> 14) & 1) != 0, Modifiers{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0});
          if (((r >> 15) & 0x3f) == 0) e.key.keycode = SDLK_UNKNOWN;
        }
      }
      handle_window_event(*state_, e);
    }
  });
  EXPECT_TRUE(completed);
  EXPECT_TRUE(fatal.messages().empty());
  // After 20000 events the tuning values must lie in [0, 1], fov in [pi/4, pi/2], pitch within
  // ±pi/2 and yaw strictly inside ±2 pi.
  const RenderTuning t = *state_->effects.read();
  for (float v : {t.bloom_strength, t.bloom_cliff, t.blur_level}) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
  const float fov = state_->camera.read()->fov;
  EXPECT_GE(fov, 0.7853982f);
  EXPECT_LE(fov, 1.5707964f);
  const Movement m = *state_->motion.read();
  EXPECT_LE(std::abs(m.pitch), 1.5707964f);
  EXPECT_LT(std::abs(m.yaw), 6.2831855f);
}

}  // namespace
}  // namespace ostrel_client
