// Screenshots for the device tests: the X root window taken with
// `import -window root` (cropped to a window when asked) into a PNG that is
// kept for a person to look at, read back as 8-bit RGB pixels, and region
// statistics over pixel rectangles.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_render::testing {

// A pixel rectangle: the top-left corner and the size.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// An RGB image, three bytes a pixel, rows from the top.
struct Screenshot {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;
  // The PNG it was taken into (empty when it was read from elsewhere).
  std::filesystem::path png;

  std::array<uint8_t, 3> at(uint32_t x, uint32_t y) const;
  // The brightest of the pixel's three channels.
  uint8_t max_channel(uint32_t x, uint32_t y) const;

  // The pixel rectangle fx0 <= x / width < fx1, fy0 <= y / height < fy1.
  Rect fraction(double fx0, double fy0, double fx1, double fy1) const;
  // Mean red, green and blue over the rectangle clipped to the image, 0 to
  // 255; zeros when nothing of it is inside.
  std::array<double, 3> mean(Rect r) const;
  // Pixels of the rectangle (clipped) whose brightest channel is at least
  // `level`.
  size_t count_at_least(Rect r, uint8_t level) const;
};

// The rectangle clipped to a width x height image (empty when outside).
Rect clip(Rect r, uint32_t width, uint32_t height);

// Takes the root window into `png` (its folder is made when missing), cropped
// to `window` when given, and reads it back. None with `error` set when
// `import` or `convert` fails, the pixels cannot be read, or a cropped
// capture does not have the window's size.
std::optional<Screenshot> take_screenshot(const std::filesystem::path& png, std::string& error,
                                          const std::optional<Rect>& window = std::nullopt);

// Reads a binary PPM (P6, maximum 255). None with `error` set otherwise.
std::optional<Screenshot> read_ppm(const std::filesystem::path& path, std::string& error);

// The rightmost and lowest columns/rows of the rectangle holding a pixel
// whose brightest channel is at least `level`, none when there is none.
std::optional<int32_t> rightmost_at_least(const Screenshot& image, Rect r, uint8_t level);
std::optional<int32_t> lowest_at_least(const Screenshot& image, Rect r, uint8_t level);

}  // namespace ostrel_render::testing
