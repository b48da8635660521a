/*
 * Implements tileable hashed value noise. hash32 scrambles integers, and the lattice functions
 * turn grid coordinates plus a seed into values in [0, 1]. value_noise2/3 blend the corner values
 * with a smooth fade, and fbm2/fbm3 add octaves at halving amplitude and doubling frequency, then
 * divide by the total weight so the result stays in [0, 1]. Only the 2D path wraps its lattice at
 * a period, which is what makes textures built from it tile.
 */
#include "ostrel/texgen/noise.hpp"

#include <cmath>

namespace ostrel_tools::texgen {
namespace {

// Cubic fade with zero slope at 0 and 1, so neighbouring cells join without visible creases.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
float lerp(float a, float b, float t) { return a + (b - a) * t; }
// Wraps to [0, period), also for negative v. For example, -1 with period 8 gives 7.
int32_t wrap(int32_t v, int32_t period) {
  int32_t m = v % period;
  return m < 0 ? m + period : m;
}

}  // namespace

uint32_t hash32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

float lattice2(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = hash32(static_cast<uint32_t>(x) * 0x9E3779B1U ^ hash32(static_cast<uint32_t>(y) + seed * 0x85EBCA77U));
  // The top 24 bits divided by 2^24 - 1 give a value in [0, 1], with both ends reachable.
  return static_cast<float>(h >> 8) / 16777215.0f;
}

float lattice3(int32_t x, int32_t y, int32_t z, uint32_t seed) {
  uint32_t h = hash32(static_cast<uint32_t>(x) * 0x9E3779B1U ^
                      hash32(static_cast<uint32_t>(y) * 0xC2B2AE3DU ^ hash32(static_cast<uint32_t>(z) + seed * 0x85EBCA77U)));
  return static_cast<float>(h >> 8) / 16777215.0f;
}

float value_noise2(float x, float y, int32_t period, uint32_t seed) {
  float fx = std::floor(x), fy = std::floor(y);
  int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  float tx = smooth(x - fx), ty = smooth(y - fy);
  // Wrapping the lattice indices makes column `period` reuse column 0, so the noise repeats every
  // period units.
  int32_t x0 = wrap(ix, period), x1 = wrap(ix + 1, period), y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
  float a = lerp(lattice2(x0, y0, seed), lattice2(x1, y0, seed), tx);
  float b = lerp(lattice2(x0, y1, seed), lattice2(x1, y1, seed), tx);
  return lerp(a, b, ty);
}

float value_noise3(float x, float y, float z, uint32_t seed) {
  float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy), iz = static_cast<int32_t>(fz);
  float tx = smooth(x - fx), ty = smooth(y - fy), tz = smooth(z - fz);
  float c[2][2];
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      c[dz][dy] = lerp(lattice3(ix, iy + dy, iz + dz, seed), lattice3(ix + 1, iy + dy, iz + dz, seed), tx);
  // Trilinear blend of the eight corners: x first, then y, then z. There is no wrapping, so 3D
  // noise does not tile.
  return lerp(lerp(c[0][0], c[0][1], ty), lerp(c[1][0], c[1][1], ty), tz);
}

// Octave o uses period base_period·2^o and seed + o·1013, so each octave is a different field. For
// base 8 with 4 octaves, the periods are 8, 16, 32, 64, the weights are 1, 0.5, 0.25, 0.125, and
// the total weight is 1.875. u and v in [0, 1) cover exactly one period.
float fbm2(float u, float v, int32_t base_period, int octaves, uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  int32_t period = base_period;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise2(u * static_cast<float>(period), v * static_cast<float>(period), period,
                              seed + static_cast<uint32_t>(o) * 1013U);
    norm += amp;
    amp *= 0.5f;
    period *= 2;
  }
  return sum / norm;
}

// Same octave scheme as fbm2, but the frequency starts at 1 and nothing is wrapped.
float fbm3(float x, float y, float z, int octaves, uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f, f = 1.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise3(x * f, y * f, z * f, seed + static_cast<uint32_t>(o) * 1013U);
    norm += amp;
    amp *= 0.5f;
    f *= 2.0f;
  }
  return sum / norm;
}

}  // namespace ostrel_tools::texgen
