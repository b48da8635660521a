// C++ reference of the shading pass's arithmetic (fullscreen triangle plus
// the lighting shader), in single precision, step by step as the shader does
// it. Tests compare the device's pixels with it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "ostrel/render/params.hpp"

namespace ostrel_render::reference {

struct V3 {
  float x, y, z;
};
inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
// Component-wise product, not a dot product.
inline V3 operator*(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline V3 operator/(V3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(V3 a) { return std::sqrt(dot(a, a)); }
inline V3 normalize(V3 a) { return a / length(a); }

// What the shading shader reads at one pixel, after format conversion.
struct GSample {
  float depth;
  V3 albedo;
  V3 normal_encoded;  // n * 0.5 + 0.5, as stored
  float roughness, metallicity, ao, cavity;
};

// Maps the stored 0..1 range back to -1..1 and renormalises: (0.5, 0.5, 1) decodes to (0, 0, 1).
inline V3 decode_normal(V3 e) { return normalize((e - V3{0.5f, 0.5f, 0.5f}) * 2.0f); }

// Returns zero when V and L are nearly opposite or when `denom` is zero. With N = L = V, H equals
// N, dotNH is 1 and D = 1 / (pi * alphaSqr); at roughness 1 that is 1 / pi.
inline V3 specular_ggx(V3 N, V3 V, V3 L, float roughness, V3 F0) {
  V3 H = V + L;
  if (length(H) < 1e-5f) return {0, 0, 0};
  H = normalize(H);
  float dotLH = std::max(dot(L, H), 0.0f);
  if (dotLH > 0.9999f) dotLH = 0.9999f;
  const float dotNH = std::max(dot(N, H), 0.0f);
  const float dotNL = std::max(dot(N, L), 0.0f);
  const float dotNV = std::max(dot(N, V), 0.0f);
  const float alpha = roughness * roughness;
  const float alphaSqr = alpha * alpha;
  const float denom = dotNH * dotNH * (alphaSqr - 1.0f) + 1.0f;
  if (denom == 0.0f) return {0, 0, 0};
  const float D = alphaSqr / (3.1415927f * denom * denom);
  const float Fb = std::pow(1.0f - dotLH, 5.0f);
  const V3 F = V3{Fb, Fb, Fb} * (V3{1, 1, 1} - F0) + F0;
  // Since alpha is roughness squared, this equals (roughness + 1)^2 / 8. Roughness 1 gives k =
  // 0.5.
  const float k = (alpha + 2.0f * roughness + 1.0f) / 8.0f;
  const float G = dotNL / ((dotNL * (1.0f - k) + k) * (dotNV * (1.0f - k) + k));
  return F * (D * G / 4.0f);
}

// The 4x4 column-major product with (x, y, z, 1).
inline std::array<float, 4> mul(const std::array<float, 16>& m, std::array<float, 4> v) {
  std::array<float, 4> r{};
  for (int row = 0; row < 4; ++row) {
    r[row] = m[0 * 4 + row] * v[0] + m[1 * 4 + row] * v[1] + m[2 * 4 + row] * v[2] + m[3 * 4 + row] * v[3];
  }
  return r;
}

// The lit colour (before the 16-bit float store) at texture coordinate uv.
inline V3 shade(const ParamsUBO& p, const GSample& g, float u, float v, float depth_near, float depth_far) {
  // uv maps to -1..1, and depth is rescaled by (depth - near) / (far - near). The result's w is
  // never divided out; only xyz feed V.
  const std::array<float, 4> clip = {u * 2.0f - 1.0f, v * 2.0f - 1.0f, (g.depth - depth_near) / (depth_far - depth_near),
                                     1.0f};
  const std::array<float, 4> position = mul(p.inv_projection, clip);
  // V points from the reconstructed position toward the origin.
  const V3 V = normalize(V3{-position[0], -position[1], -position[2]});
  const V3 N = decode_normal(g.normal_encoded);
  // A fully metallic surface gets neither diffuse nor ambient light.
  const V3 diffuse = g.albedo * ((1.0f - g.metallicity) * g.ao);
  V3 color = V3{p.ambient, p.ambient, p.ambient} * diffuse;
  for (int i = 0; i < 2; ++i) {
    const V3 light{p.dlight_irradiances[i][0], p.dlight_irradiances[i][1], p.dlight_irradiances[i][2]};
    // A light whose irradiance is all zero is skipped entirely.
    if (light.x == 0.0f && light.y == 0.0f && light.z == 0.0f) continue;
    // Irradiance (3, 3, 3) gives a colour of about (0.577, 0.577, 0.577) and an intensity of 3.
    const V3 light_color = normalize(light);
    const float intensity = (light.x + light.y + light.z) / 3.0f;
    const V3 L{p.dlight_directions[i][0], p.dlight_directions[i][1], p.dlight_directions[i][2]};
    const float lambert = std::max(0.0f, dot(L, N));
    // Diffuse uses the raw irradiance, not the normalised colour.
    color = color + diffuse * light * lambert;
    // Blends from 0.04 toward albedo by metallicity; tinted by the light colour and cavity, this
    // becomes F0.
    const V3 base = V3{0.04f, 0.04f, 0.04f} * (1.0f - g.metallicity) + g.albedo * g.metallicity;
    const V3 specular = base * light_color * g.cavity;
    color = color + specular_ggx(N, V, L, g.roughness, specular) * intensity;
  }
  // The cap is applied before dividing by `white_level`, so the result can exceed 65504 /
  // `white_level` only if `white_level` is below 1.
  color = {std::min(color.x, 65504.0f), std::min(color.y, 65504.0f), std::min(color.z, 65504.0f)};
  return color / p.white_level;
}

}  // namespace ostrel_render::reference
