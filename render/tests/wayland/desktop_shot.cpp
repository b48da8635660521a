/*
 * Photographs the whole X display by running `import` into a PNG, which is kept, then runs
 * `convert` to write a binary PPM. It reads that PPM back as 8-bit RGB and deletes it. find_colour
 * then scans the pixels for one colour within a per-channel tolerance and reports their count and
 * bounding box.
 */
#include "desktop_shot.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace ostrel_render::testing {

namespace fs = std::filesystem;

std::array<uint8_t, 3> DesktopShot::at(uint32_t x, uint32_t y) const {
  // Row-major index: in a 4-pixel-wide shot, pixel (2, 1) starts at byte (1 * 4 + 2) * 3 = 18. The
  // caller must keep x below width and y below height.
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<DesktopShot> take_desktop_shot(const fs::path& png, std::string& error) {
  std::error_code ec;
  fs::create_directories(png.parent_path(), ec);
  fs::path ppm = png;
  ppm.replace_extension(".ppm");
  const std::string take = "import -window root '" + png.string() + "'";
  const std::string convert = "convert '" + png.string() + "' -depth 8 'ppm:" + ppm.string() + "'";
  for (const std::string& command : {take, convert}) {
    // A non-zero exit status from either command stops the function, so a failed capture is never
    // converted or read.
    if (std::system(command.c_str()) != 0) {
      error = "failed: " + command;
      return std::nullopt;
    }
  }
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  uint32_t width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // Only the single whitespace after the maximum value is skipped; skipping more would swallow
  // pixel bytes.
  in.get();  // the one whitespace byte before the pixels
  if (!in || magic != "P6" || max != 255 || width == 0 || height == 0) {
    error = "not an 8-bit binary PPM: " + ppm.string();
    return std::nullopt;
  }
  DesktopShot shot{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  // The PPM is removed before the read is checked, so a short file is not left behind either.
  fs::remove(ppm, ec);
  if (!in) {
    error = "short pixel data in " + ppm.string();
    return std::nullopt;
  }
  return shot;
}

ColourArea find_colour(const DesktopShot& shot, std::array<uint8_t, 3> colour, int tolerance) {
  ColourArea a;
  // Starting the minima at the far edge lets the first match set them. With no match, the whole
  // area is reset to zeros.
  a.x0 = static_cast<int32_t>(shot.width);
  a.y0 = static_cast<int32_t>(shot.height);
  for (uint32_t y = 0; y < shot.height; ++y) {
    for (uint32_t x = 0; x < shot.width; ++x) {
      const auto p = shot.at(x, y);
      bool near = true;
      for (size_t k = 0; k < 3; ++k) near = near && std::abs(int(p[k]) - int(colour[k])) <= tolerance;
      if (!near) continue;
      ++a.count;
      a.x0 = std::min(a.x0, static_cast<int32_t>(x));
      a.y0 = std::min(a.y0, static_cast<int32_t>(y));
      a.x1 = std::max(a.x1, static_cast<int32_t>(x) + 1);
      a.y1 = std::max(a.y1, static_cast<int32_t>(y) + 1);
    }
  }
  if (a.count == 0) a = ColourArea{};
  return a;
}

}  // namespace ostrel_render::testing
