// The nested weston of the Wayland end-to-end tests as a player sees it:
// its outputs laid side by side on the X display it runs in (the test
// fixture lays them out), pictures of the whole display, where the client's
// window stands on them (found against a picture of the bare desktop), and
// the player's keys and clicks, which reach weston through that X display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "ostrel/render/testing/screenshot.hpp"

namespace ostrel_client::e2e::wayland {

using ostrel_render::testing::Rect;
using ostrel_render::testing::Screenshot;

// weston's outputs (set by the test fixture) and the height of the panel its
// desktop shell draws at the top of each; the panel's clock changes every
// minute, so the panel rows are never compared.
inline constexpr uint32_t kOutputWidth = OSTREL_WESTON_OUTPUT_WIDTH;
inline constexpr uint32_t kOutputHeight = OSTREL_WESTON_OUTPUT_HEIGHT;
inline constexpr uint32_t kOutputCount = OSTREL_WESTON_OUTPUT_COUNT;
inline constexpr int32_t kPanelHeight = 32;
// The title bar the window's decorations put above its content.
inline constexpr int32_t kTitleBarHeight = 24;

// Output `index` on the display.
Rect output(uint32_t index);

// The whole display, saved as <folder>/<name>.png; none with a test failure
// added when the capture fails.
std::optional<Screenshot> desktop_shot(const std::filesystem::path& folder, const std::string& name);

// The desktop once it has settled (a window that just closed fades out):
// two pictures half a second apart that agree below the panels. Saved as
// <folder>/bare-desktop.png; none with a test failure added when the
// capture fails or the desktop does not settle within ten seconds.
std::optional<Screenshot> bare_desktop(const std::filesystem::path& folder);

// The part `r` of a picture (clipped to it), as a picture of its own.
Screenshot crop(const Screenshot& shot, Rect r);

// Where the content of a `width` x `height` window stands on `shot`: the
// box of pixels that differ from `bare` by more than 60 in a channel
// (below the panels; the shadow of the decorations differs less) must be
// `width` wide; the content is its lowest `height` rows (the title bar sits
// above). None when there is no such box.
std::optional<Rect> find_window(const Screenshot& bare, const Screenshot& shot, uint32_t width, uint32_t height);

// Keys as a player types them: xdotool types through the X server (XTEST)
// into weston's first output window, which the fixture gave the X focus, so
// that weston sees the modifiers the server holds ("key F10", "keydown super
// key Escape keyup super"). weston hands them to the Wayland window it has
// focused. False, with a failure added, when the X focus is elsewhere.
bool keys(const std::string& action);

// Pointer actions of xdotool through the X server ("mousemove 10 20 click 1").
bool pointer(const std::string& action);

// weston draws the pointer into its outputs, and a window under it changes
// the pointer's picture: the pointer goes to the last pixel of the last
// output, where almost all of it lies off the desktop. (New windows then
// open on that output.)
bool park_pointer();

// Clicks the close button of the window's title bar (`content` as found by
// find_window). The desktop shell's panel lies over the top of each output:
// a title bar partly under it is first dragged down with weston's move
// binding (logo and the left button).
bool click_close_button(const Rect& content);

}  // namespace ostrel_client::e2e::wayland
