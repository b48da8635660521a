// Key codes, modifiers and window systems as the window layer names them.
#include <gtest/gtest.h>

#include <SDL.h>

#include "ostrel/render/window.hpp"

namespace ostrel_render {
namespace {

// Each check below feeds an SDL constant to the window layer's translation functions and compares
// the result with the window layer's own value.
TEST(WindowKeys, KeyCodesAndModifiers) {
  EXPECT_EQ(key_from_keycode(SDLK_ESCAPE), Key::Escape);
  EXPECT_EQ(key_from_keycode(SDLK_w), Key::W);
  EXPECT_EQ(key_from_keycode(SDLK_PAGEDOWN), Key::PageDown);
  EXPECT_EQ(key_from_keycode(SDLK_F10), Key::F10);
  // A key the window layer does not name, such as Z here, falls back to Key::Other.
  EXPECT_EQ(key_from_keycode(SDLK_z), Key::Other);
  // Left and right variants both count; right shift alone sets only the first field, and num lock
  // adds nothing.
  EXPECT_EQ(modifiers_from_sdl(KMOD_LCTRL | KMOD_RALT | KMOD_LGUI), (Modifiers{false, true, true, true}));
  EXPECT_EQ(modifiers_from_sdl(KMOD_RSHIFT | KMOD_NUM), (Modifiers{true, false, false, false}));
  EXPECT_EQ(modifiers_from_sdl(KMOD_NONE), Modifiers{});
  EXPECT_EQ(window_system_from_driver("x11"), WindowSystem::X11);
  EXPECT_EQ(window_system_from_driver("wayland"), WindowSystem::Wayland);
  // A driver name other than x11 or wayland gives WindowSystem::Other.
  EXPECT_EQ(window_system_from_driver("offscreen"), WindowSystem::Other);
}

}  // namespace
}  // namespace ostrel_render
