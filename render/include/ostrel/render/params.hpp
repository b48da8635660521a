// The per-frame render parameters read by the built-in full-screen shaders:
// one std140 uniform block of 152 bytes at set 1, binding 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ostrel_render {

struct ParamsUBO {
  // Inverse of the camera projection, column-major, 16 bytes between columns.
  std::array<float, 16> inv_projection;
  // x, y, z: unit direction towards each light in view space; w unused (0).
  std::array<std::array<float, 4>, 2> dlight_directions;
  // x, y, z: linear RGB irradiance of each light; all zero switches it off.
  std::array<std::array<float, 4>, 2> dlight_irradiances;
  float bloom_strength;
  float bloom_cliff;
  float blur_level;
  float ambient;
  // Exposure divisor of the shaded colour; must be positive.
  float white_level;
  // Tone-mapping operator: 0 clamp, 1 Reinhard, 2 exposure,
  // 3 hybrid log-gamma, 4 false colour, anything else Reinhard.
  int32_t tonemapper;

  // The record the renderer starts with: identity projection, both lights
  // off, bloom 0.65 / cliff 0.7, no blur level, ambient 0.001, white level
  // 0.1 and Reinhard.
  static ParamsUBO initial();
};

// The layout is shared with the shaders byte for byte.
static_assert(std::is_standard_layout_v<ParamsUBO>);
static_assert(std::is_trivially_copyable_v<ParamsUBO>);
static_assert(sizeof(ParamsUBO) == 152);
static_assert(alignof(ParamsUBO) == 4);
static_assert(offsetof(ParamsUBO, inv_projection) == 0);
static_assert(offsetof(ParamsUBO, dlight_directions) == 64);
static_assert(offsetof(ParamsUBO, dlight_irradiances) == 96);
static_assert(offsetof(ParamsUBO, bloom_strength) == 128);
static_assert(offsetof(ParamsUBO, bloom_cliff) == 132);
static_assert(offsetof(ParamsUBO, blur_level) == 136);
static_assert(offsetof(ParamsUBO, ambient) == 140);
static_assert(offsetof(ParamsUBO, white_level) == 144);
static_assert(offsetof(ParamsUBO, tonemapper) == 148);

inline ParamsUBO ParamsUBO::initial() {
  ParamsUBO p{};
  p.inv_projection = {1.0f, 0.0f, 0.0f, 0.0f,  //
                      0.0f, 1.0f, 0.0f, 0.0f,  //
                      0.0f, 0.0f, 1.0f, 0.0f,  //
                      0.0f, 0.0f, 0.0f, 1.0f};
  p.dlight_directions = {};
  p.dlight_irradiances = {};
  p.bloom_strength = 0.65f;
  p.bloom_cliff = 0.7f;
  p.blur_level = 0.0f;
  p.ambient = 0.001f;
  p.white_level = 0.1f;
  p.tonemapper = 1;
  return p;
}

}  // namespace ostrel_render
