// Helpers of the input tests: window events as the window layer delivers
// them (and, from the shared-state helpers, a State from the generated
// assets).
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "ostrel/client/state/state.hpp"
#include "ostrel/render/window.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client::testing_support {

using ostrel_render::Key;
using ostrel_render::KeyEvent;
using ostrel_render::Modifiers;
using ostrel_render::WindowEvent;

// The SDL key code of a key the program knows.
inline int32_t keycode_of(Key key) {
  // Maps each Key to the keycode the window layer reports; Key::Other becomes SDLK_z, which is why
  // traces of Other read "KEY: Z".
  switch (key) {
    case Key::Escape: return SDLK_ESCAPE;
    case Key::W: return SDLK_w;
    case Key::A: return SDLK_a;
    case Key::S: return SDLK_s;
    case Key::D: return SDLK_d;
    case Key::Q: return SDLK_q;
    case Key::E: return SDLK_e;
    case Key::Up: return SDLK_UP;
    case Key::Down: return SDLK_DOWN;
    case Key::Left: return SDLK_LEFT;
    case Key::Right: return SDLK_RIGHT;
    case Key::PageUp: return SDLK_PAGEUP;
    case Key::PageDown: return SDLK_PAGEDOWN;
    case Key::F1: return SDLK_F1;
    case Key::F2: return SDLK_F2;
    case Key::F3: return SDLK_F3;
    case Key::F4: return SDLK_F4;
    case Key::F5: return SDLK_F5;
    case Key::F6: return SDLK_F6;
    case Key::F7: return SDLK_F7;
    case Key::F8: return SDLK_F8;
    case Key::F9: return SDLK_F9;
    case Key::F10: return SDLK_F10;
    case Key::F11: return SDLK_F11;
    case Key::F12: return SDLK_F12;
    case Key::Other: return SDLK_z;
  }
  // Any Key value the switch does not list also gets SDLK_z.
  return SDLK_z;
}

// Sets both the Key and its matching keycode; tests that need a key event without a code overwrite
// keycode afterwards.
inline WindowEvent key_event(Key key, bool pressed, Modifiers mods = {}) {
  WindowEvent e;
  e.kind = WindowEvent::Kind::Key;
  e.key.key = key;
  e.key.keycode = keycode_of(key);
  e.key.pressed = pressed;
  e.key.modifiers = mods;
  return e;
}

inline WindowEvent press(Key key, Modifiers mods = {}) { return key_event(key, true, mods); }
inline WindowEvent release(Key key, Modifiers mods = {}) { return key_event(key, false, mods); }

// A non-key event with only its kind set, as sent for Resized and CloseRequested.
inline WindowEvent window_event(WindowEvent::Kind kind) {
  WindowEvent e;
  e.kind = kind;
  return e;
}

// Each constant sets one field in the order shift, ctrl, alt, logo; kNone sets none.
inline constexpr Modifiers kNone{};
inline constexpr Modifiers kShift{true, false, false, false};
inline constexpr Modifiers kCtrl{false, true, false, false};
inline constexpr Modifiers kAlt{false, false, true, false};
inline constexpr Modifiers kLogo{false, false, false, true};

}  // namespace ostrel_client::testing_support
