// In-memory pictures the generator works on before block compression.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel_tools::texgen {

using Rgba8 = std::array<uint8_t, 4>;

// Four 8-bit channels per texel, rows top to bottom.
struct RgbaSurface {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<Rgba8> texels;

  RgbaSurface() = default;
  RgbaSurface(uint32_t w, uint32_t h) : width(w), height(h), texels(std::size_t{w} * h, Rgba8{0, 0, 0, 255}) {}
  Rgba8& at(uint32_t x, uint32_t y) { return texels[std::size_t{y} * width + x]; }
  const Rgba8& at(uint32_t x, uint32_t y) const { return texels[std::size_t{y} * width + x]; }
};

// One 8-bit channel per texel, rows top to bottom.
struct GraySurface {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> texels;

  GraySurface() = default;
  GraySurface(uint32_t w, uint32_t h) : width(w), height(h), texels(std::size_t{w} * h, 0) {}
  uint8_t& at(uint32_t x, uint32_t y) { return texels[std::size_t{y} * width + x]; }
  uint8_t at(uint32_t x, uint32_t y) const { return texels[std::size_t{y} * width + x]; }
};

// Floating-point working picture with a fixed number of channels.
struct FloatImage {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 0;
  std::vector<float> values;

  FloatImage() = default;
  FloatImage(uint32_t w, uint32_t h, uint32_t c) : width(w), height(h), channels(c), values(std::size_t{w} * h * c, 0.0f) {}
  float& at(uint32_t x, uint32_t y, uint32_t c) { return values[(std::size_t{y} * width + x) * channels + c]; }
  float at(uint32_t x, uint32_t y, uint32_t c) const { return values[(std::size_t{y} * width + x) * channels + c]; }
};

// The next mip level: a 2x2 box filter, each side halved (never below 1).
FloatImage downsample(const FloatImage& src);

// Number of levels of a full chain for a w x h picture (down to 1 x 1).
uint32_t full_mip_count(uint32_t width, uint32_t height);

// Linear [0, 1] to an sRGB-encoded byte, and a plain [0, 1] value to a byte.
uint8_t linear_to_srgb8(float v);
uint8_t unorm8(float v);

}  // namespace ostrel_tools::texgen
