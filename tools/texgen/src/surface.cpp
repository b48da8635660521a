/*
 * Provides box-filter mip downsampling, mip level counting, and float-to-8-bit conversion in
 * either sRGB or linear form.
 */
#include "ostrel/texgen/surface.hpp"

#include <algorithm>
#include <cmath>

namespace ostrel_tools::texgen {

FloatImage downsample(const FloatImage& src) {
  // Halves each side but never goes below 1. With odd sizes the last source row or column is
  // clamped, so a 1x4 source becomes 1x2 with x0 = x1 = 0.
  FloatImage dst(std::max(1u, src.width / 2), std::max(1u, src.height / 2), src.channels);
  for (uint32_t y = 0; y < dst.height; ++y)
    for (uint32_t x = 0; x < dst.width; ++x) {
      uint32_t x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
      uint32_t y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
      for (uint32_t c = 0; c < src.channels; ++c)
        dst.at(x, y, c) = (src.at(x0, y0, c) + src.at(x1, y0, c) + src.at(x0, y1, c) + src.at(x1, y1, c)) * 0.25f;
    }
  return dst;
}

uint32_t full_mip_count(uint32_t width, uint32_t height) {
  uint32_t n = 1;
  // Counts halvings of the longer side down to 1, so 512 gives 10 and 16 gives 5.
  for (uint32_t s = std::max(width, height); s > 1; s /= 2) ++n;
  return n;
}

uint8_t linear_to_srgb8(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  // The sRGB transfer curve is linear near black and a power curve elsewhere. A linear 0.5 comes
  // out as about 188.
  float s = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
  return static_cast<uint8_t>(std::lround(s * 255.0f));
}

uint8_t unorm8(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace ostrel_tools::texgen
