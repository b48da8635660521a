// C++ reference of the post pass: the five tone mappers, the fallback for
// other values and the optional sRGB encoding.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace ostrel_render::reference {

inline float srgb_gamma(float linear) {
  if (linear <= 0.0031308f) return 12.92f * linear;
  return 1.055f * std::pow(linear, 0.41666666f) - 0.055f;
}

inline float hlg(float x) {
  float in_hlg;
  if (x <= 1.0f) {
    in_hlg = 0.5f * std::sqrt(x);
  } else {
    in_hlg = std::min(1.0f, 0.17883277f * std::log(x - 0.28466892f) + 0.5599107f);
  }
  if (in_hlg < 0.04045f) return in_hlg / 12.92f;
  return std::pow((in_hlg + 0.055f) / 1.055f, 2.4f);
}

inline constexpr std::array<std::array<float, 3>, 6> kFalseColors = {{
    {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 1}}};

// Palette index of a positive luminance: truncated stops from 0.18, modulo 6.
inline int falsecolor_index(float lum) {
  // Zero or negative luminance has no band (its colour is not fixed); the
  // tests never compare such pixels.
  if (!(lum > 0.0f)) return 0;
  const float level = std::log2(lum / 0.18f);
  const int truncated = static_cast<int>(level);
  int index = truncated % 6;
  if (index < 0) index += 6;
  return index;
}

inline std::array<float, 3> tonemap(int32_t tonemapper, std::array<float, 3> c) {
  switch (tonemapper) {
    case 0:
      for (float& ch : c) ch = std::clamp(ch, 0.0f, 1.0f);
      return c;
    case 2:
      for (float& ch : c) ch = 1.0f - std::exp(-ch * 1.0f);
      return c;
    case 3:
      for (float& ch : c) ch = hlg(ch);
      return c;
    case 4: {
      const float lum = 0.2126729f * c[0] + 0.7151522f * c[1] + 0.072175f * c[2];
      return kFalseColors[static_cast<size_t>(falsecolor_index(lum))];
    }
    default:  // 1 and every value outside 0 to 4
      for (float& ch : c) ch = ch / (ch + 1.0f);
      return c;
  }
}

inline std::array<float, 3> post(int32_t tonemapper, bool surface_needs_gamma, std::array<float, 3> scene) {
  std::array<float, 3> t = tonemap(tonemapper, scene);
  if (surface_needs_gamma)
    for (float& ch : t) ch = srgb_gamma(ch);
  return t;
}

}  // namespace ostrel_render::reference
