// What the nested compositor shows: its output read from the X display it
// runs in (`import -window root`, kept as a PNG for a person to look at) as
// 8-bit RGB, and the pixels of one colour in it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_render::testing {

struct DesktopShot {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, rows from the top
  std::array<uint8_t, 3> at(uint32_t x, uint32_t y) const;
};

// The whole X display into `png` (its folder is made), read back; none with
// `error` set when a tool fails or the pixels cannot be read.
std::optional<DesktopShot> take_desktop_shot(const std::filesystem::path& png, std::string& error);

// Where the pixels within `tolerance` of `colour` (per channel) lie: their
// number and bounding box (x0, y0 inclusive; x1, y1 exclusive).
struct ColourArea {
  size_t count = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
ColourArea find_colour(const DesktopShot& shot, std::array<uint8_t, 3> colour, int tolerance);

}  // namespace ostrel_render::testing
