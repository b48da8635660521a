/*
 * Implements the desktop helpers with xdotool commands and screenshots of the whole X display.
 * Output rectangles follow from the fixed output size, and find_window locates a window by diffing
 * a shot against the settled picture from bare_desktop. keys only sends input after checking that
 * the X focus is still on weston's screen0 window; pointer sends without that check.
 * click_close_button takes the content box from find_window, may first drag the window down
 * through keys, and then clicks through pointer.
 */
#include "weston_desktop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "session_watch.hpp"

namespace ostrel_client::e2e::wayland {

namespace {

// The first line a shell command prints, if any.
std::optional<std::string> first_line_of(const std::string& command) {
  std::vector<std::string> lines = output_lines(command);
  if (lines.empty()) return std::nullopt;
  return std::move(lines.front());
}

// The X window of weston's first output ("Weston Compositor - screen0").
std::optional<std::string> first_output_window() {
  std::optional<std::string> found;
  // If several weston windows carry the screen0 name, the last one listed wins; if none does, the
  // result is empty.
  for (const std::string& id : output_lines("xdotool search --classname weston 2>/dev/null")) {
    if (first_line_of("xdotool getwindowname " + id + " 2>/dev/null") == "Weston Compositor - screen0") found = id;
  }
  return found;
}

}  // namespace

Rect output(uint32_t index) {
  // Outputs sit side by side with no gap: x is index * kOutputWidth, and every output starts at y
  // 0.
  return Rect{static_cast<int32_t>(index * kOutputWidth), 0, static_cast<int32_t>(kOutputWidth),
              static_cast<int32_t>(kOutputHeight)};
}

std::optional<Screenshot> desktop_shot(const std::filesystem::path& folder, const std::string& name) {
  std::string error;
  auto shot = ostrel_render::testing::take_screenshot(folder / (name + ".png"), error);
  // EXPECT rather than ASSERT records the failure but still returns, so each caller decides how to
  // stop on an empty result.
  EXPECT_TRUE(shot) << error;
  return shot;
}

std::optional<Screenshot> bare_desktop(const std::filesystem::path& folder) {
  std::optional<Screenshot> last = desktop_shot(folder, "bare-desktop");
  // Takes up to 20 more shots 500 ms apart, about ten seconds. If the first capture already
  // failed, the loop is skipped and the settle failure is added as well.
  for (int i = 0; last && i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto next = desktop_shot(folder, "bare-desktop");
    if (!next) return std::nullopt;
    // A change of picture size counts as not settled. Only the rows below each output's panel are
    // compared, with a tolerance of 0.
    bool same = next->width == last->width && next->height == last->height;
    for (uint32_t k = 0; same && k < kOutputCount; ++k) {
      const Rect below_panel{output(k).x, kPanelHeight, static_cast<int32_t>(kOutputWidth),
                             static_cast<int32_t>(kOutputHeight) - kPanelHeight};
      same = changed_pixels(*last, *next, below_panel, 0) == 0;
    }
    if (same) return next;
    // Each shot is compared with the one just before it, so the desktop only needs to agree with
    // itself over one half-second step.
    last = std::move(next);
  }
  ADD_FAILURE() << "the desktop did not settle";
  return std::nullopt;
}

Screenshot crop(const Screenshot& shot, Rect r) {
  // Clipping first keeps the row arithmetic below inside shot.rgb, which holds 3 bytes per pixel,
  // row by row.
  r = ostrel_render::testing::clip(r, shot.width, shot.height);
  Screenshot out;
  out.width = static_cast<uint32_t>(r.width);
  out.height = static_cast<uint32_t>(r.height);
  out.rgb.reserve(static_cast<size_t>(r.width) * r.height * 3);
  for (int32_t y = r.y; y < r.y + r.height; ++y) {
    const auto row = shot.rgb.begin() + (static_cast<ptrdiff_t>(y) * shot.width + r.x) * 3;
    out.rgb.insert(out.rgb.end(), row, row + static_cast<ptrdiff_t>(r.width) * 3);
  }
  return out;
}

std::optional<Rect> find_window(const Screenshot& bare, const Screenshot& shot, uint32_t width, uint32_t height) {
  if (bare.width != shot.width || bare.height != shot.height) return std::nullopt;
  // x0 starts past the right edge and x1, y1 at -1, so the first changed pixel sets all three. The
  // top edge is not tracked because the content is taken as the lowest `height` rows.
  int32_t x0 = static_cast<int32_t>(shot.width), x1 = -1, y1 = -1;
  for (uint32_t y = 0; y < shot.height; ++y) {
    // Skips the panel rows at the top of the display, where the clock changes.
    if (static_cast<int32_t>(y % kOutputHeight) < kPanelHeight) continue;
    for (uint32_t x = 0; x < shot.width; ++x) {
      const auto p = bare.at(x, y), q = shot.at(x, y);
      bool changed = false;
      for (size_t c = 0; c < 3; ++c) changed = changed || std::abs(int(p[c]) - int(q[c])) > 60;
      if (!changed) continue;
      x0 = std::min(x0, static_cast<int32_t>(x));
      x1 = std::max(x1, static_cast<int32_t>(x));
      y1 = std::max(y1, static_cast<int32_t>(y));
    }
  }
  // Example: with width 400, changed columns 120 to 519 give 400 and match; y1 = 399 with height
  // 240 gives content starting at y 160. An empty box, a wrong width, or a box shorter than
  // `height` gives none.
  if (x1 < 0 || x1 - x0 + 1 != static_cast<int32_t>(width) || y1 + 1 < static_cast<int32_t>(height)) {
    return std::nullopt;
  }
  return Rect{x0, y1 + 1 - static_cast<int32_t>(height), static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

bool keys(const std::string& action) {
  // The X focus stays where the fixture put it: moving it while a Wayland
  // window has weston's keyboard focus can leave weston without any (see
  // scripts/xvfb-fixture.sh), and every later key would go nowhere.
  const auto window = first_output_window();
  if (!window) {
    ADD_FAILURE() << "weston's first output has no window on the display";
    return false;
  }
  const std::optional<std::string> focused = first_line_of("xdotool getwindowfocus 2>/dev/null");
  // Comparing the optionals also fails when no focused window could be read.
  if (focused != window) {
    ADD_FAILURE() << "the X focus is on " << focused.value_or("no window") << ", not on weston's first output "
                  << *window << " (the fixture gives it the focus once, and nothing may move it)";
    return false;
  }
  return run("xdotool " + action);
}

bool pointer(const std::string& action) { return run("xdotool " + action); }

bool park_pointer() {
  // The target is the bottom-right pixel of the last output: x = kOutputCount * kOutputWidth - 1,
  // y = kOutputHeight - 1. The move's result is returned after the wait.
  const bool moved = pointer("mousemove " + std::to_string(kOutputCount * kOutputWidth - 1) + " " +
                             std::to_string(kOutputHeight - 1));
  // weston draws the pointer at its next repaint.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return moved;
}

bool click_close_button(const Rect& content) {
  Rect at = content;
  // The top of the title bar, which sits kTitleBarHeight above the content.
  const int32_t title_top = at.y - kTitleBarHeight;
  // The bar must start at least 8 pixels below the panel to be clickable. `down` is the distance
  // that gets it there, and the drag goes from the window centre in two steps with super held.
  if (title_top < kPanelHeight + 8) {
    const int32_t cx = at.x + at.width / 2, cy = at.y + at.height / 2, down = kPanelHeight + 8 - title_top;
    const std::string drag = "mousemove " + std::to_string(cx) + " " + std::to_string(cy) +
                             " keydown super mousedown 1 mousemove " + std::to_string(cx) + " " +
                             std::to_string(cy + down / 2) + " mousemove " + std::to_string(cx) + " " +
                             std::to_string(cy + down) + " mouseup 1 keyup super";
    // The drag goes through keys, so the focus check also guards it.
    if (!keys(drag)) return false;
    // The window is assumed to have moved by exactly `down`.
    at.y += down;
  }
  // The close button is the rightmost of the title bar's buttons.
  return pointer("mousemove " + std::to_string(at.x + at.width - 14) + " " +
                 std::to_string(at.y - kTitleBarHeight / 2) + " click 1");
}

}  // namespace ostrel_client::e2e::wayland
