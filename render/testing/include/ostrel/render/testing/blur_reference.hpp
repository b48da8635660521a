// C++ reference of the two bloom passes over a whole image (row-major RGB),
// with the sampler's clamp-to-edge addressing.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "ostrel/render/params.hpp"

namespace ostrel_render::reference {

using Rgb = std::array<float, 3>;

// Pixels are row-major, `width * height` entries. `at_clamped` needs `width` and `height` of at
// least 1, because `std::clamp` requires its low bound not to exceed its high bound.
struct RgbImage {
  uint32_t width = 0, height = 0;
  std::vector<Rgb> pixels;

  // Clamp-to-edge lookup: with width 4, x = -3 reads column 0 and x = 6 reads column 3, so edge
  // pixels repeat outward.
  const Rgb& at_clamped(int x, int y) const {
    x = std::clamp(x, 0, static_cast<int>(width) - 1);
    y = std::clamp(y, 0, static_cast<int>(height) - 1);
    return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
  }
};

inline constexpr std::array<float, 6> kBlurWeights = {1.0f, 0.8225776f, 0.45783338f, 0.17242163f, 0.04393694f,
                                                     0.0075756805f};

// blur1's bright pass and compression of one tap.
inline Rgb bright_pass(const ParamsUBO& p, Rgb c) {
  // The factor depends on green alone. With green 6, strength 1 and level 0, mult = 0.5, so a
  // channel of 2 becomes 1 and then 1 / 2 = 0.5.
  float mult = c[1] / (c[1] + 6.0f);
  mult = mult * p.bloom_strength;
  mult = mult + p.blur_level;
  mult = std::clamp(mult, 0.0f, 1.0f);
  for (float& ch : c) {
    ch = ch * mult;
    ch = ch / (ch + 1.0f);
  }
  return c;
}

// Horizontal 11-tap pass. The centre tap enters with weight 1 and is not scaled by `bloom_cliff`.
// The taps at distance 1 to 5 on each side get `kBlurWeights[i] * bloom_cliff`. Every tap goes
// through `bright_pass` before it is weighted.
inline RgbImage blur1(const ParamsUBO& p, const RgbImage& in) {
  RgbImage out{in.width, in.height, std::vector<Rgb>(in.pixels.size())};
  for (int y = 0; y < static_cast<int>(in.height); ++y) {
    for (int x = 0; x < static_cast<int>(in.width); ++x) {
      Rgb r = bright_pass(p, in.at_clamped(x, y));
      for (int i = 1; i < 6; ++i) {
        const float w = kBlurWeights[i] * p.bloom_cliff;
        const Rgb a = bright_pass(p, in.at_clamped(x + i, y));
        const Rgb b = bright_pass(p, in.at_clamped(x - i, y));
        for (int c = 0; c < 3; ++c) r[c] = r[c] + a[c] * w;
        for (int c = 0; c < 3; ++c) r[c] = r[c] + b[c] * w;
      }
      // Only this pass caps channels at 65504, the largest finite half-float value; blur2's sums
      // are left uncapped.
      for (float& ch : r) ch = std::min(ch, 65504.0f);
      out.pixels[static_cast<size_t>(y) * in.width + x] = r;
    }
  }
  return out;
}

// Vertical pass over blur1's output: no bright pass is applied, and edge rows are clamped the same
// way.
inline RgbImage blur2(const ParamsUBO& p, const RgbImage& in) {
  RgbImage out{in.width, in.height, std::vector<Rgb>(in.pixels.size())};
  for (int y = 0; y < static_cast<int>(in.height); ++y) {
    for (int x = 0; x < static_cast<int>(in.width); ++x) {
      Rgb r = in.at_clamped(x, y);
      for (int i = 1; i < 6; ++i) {
        const float w = kBlurWeights[i] * p.bloom_cliff;
        const Rgb& a = in.at_clamped(x, y + i);
        const Rgb& b = in.at_clamped(x, y - i);
        for (int c = 0; c < 3; ++c) r[c] = r[c] + a[c] * w;
        for (int c = 0; c < 3; ++c) r[c] = r[c] + b[c] * w;
      }
      out.pixels[static_cast<size_t>(y) * in.width + x] = r;
    }
  }
  return out;
}

// The shading target after blur2's additive draw.
inline RgbImage bloom(const ParamsUBO& p, const RgbImage& shading) {
  // Horizontal then vertical. Both passes keep the input's size, so `added` lines up with the
  // shading image index by index.
  const RgbImage added = blur2(p, blur1(p, shading));
  RgbImage out = shading;
  for (size_t i = 0; i < out.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) out.pixels[i][c] = out.pixels[i][c] + added.pixels[i][c];
  return out;
}

}  // namespace ostrel_render::reference
