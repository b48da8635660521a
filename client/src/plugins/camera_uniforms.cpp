/*
 * Float math behind the camera record: a perspective projection from field of view and surface
 * size, a general 4x4 inverse, and copies from sky and tuning state into the camera uniforms and
 * the renderer parameter block. Matrices are flat 16-float arrays indexed as m[column * 4 + row],
 * as the product in view_direction shows.
 */
#include "ostrel/client/plugins/camera_uniforms.hpp"

#include <cmath>

namespace ostrel_client::camera_math {

// f is the cotangent of half the field of view. For fov = pi/2, f = 1, and a 1920x1080 surface
// gives g = 1 * 1920/1080 ≈ 1.78.
Mat4f projection(float fov, uint32_t width, uint32_t height) {
  const float f = 1.0f / std::tan(fov * 0.5f);
  const float g = f * (static_cast<float>(width) / static_cast<float>(height));
  Mat4f p;  // all zero
  p.m[0] = f;
  p.m[5] = g;
  // m[11] = 1 copies view-space z into clip w, and clip z becomes DEPTH_SCALE * z + DEPTH_OFFSET.
  p.m[10] = DEPTH_SCALE;
  p.m[11] = 1.0f;
  p.m[14] = DEPTH_OFFSET;
  return p;
}

// Cofactor expansion: each inv entry is a signed 3x3 minor, so together they form the adjugate,
// and dividing it by the determinant gives the inverse.
std::optional<Mat4f> inverse(const Mat4f& a) {
  const auto& m = a.m;
  Mat4f r;
  auto& inv = r.m;
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

  // The determinant is expanded along m[0..3], reusing the cofactors already stored in inv[0],
  // inv[4], inv[8] and inv[12].
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Singular or non-finite matrices give nullopt; fill_render_params then leaves the previous
  // inv_projection in place.
  if (det == 0.0f || !std::isfinite(det)) return std::nullopt;
  const float inv_det = 1.0f / det;
  for (float& v : inv) {
    v = v * inv_det;
    // A tiny nonzero determinant can still push entries to infinity, so each scaled entry is
    // checked as well.
    if (!std::isfinite(v)) return std::nullopt;
  }
  return r;
}

// The projection is rebuilt from the new fov and size before view_projection uses it, so the two
// never disagree.
void fill_uniforms(CameraUniforms& out, const CameraInputs& in) {
  out.eye_position = {in.eye_x, in.eye_y, in.eye_z, 1.0f};
  out.illuminance = in.illuminance;
  out.exposure = in.exposure;
  out.fov = in.fov;
  out.view = in.view;
  out.width = in.width;
  out.height = in.height;
  out.projection = projection(in.fov, in.width, in.height);
  // projection * view means a point is transformed by the view first.
  out.view_projection = out.projection * out.view;
}

// Reads exactly two suns, indices 0 and 1, from the orbit and narrows their positions and visible
// fractions to float.
SkyLight read_sky_light(const SkyState& sky) {
  SkyLight light;
  const OrbitalSystem& orbit = sky.orbit;
  light.suns[0].sky_position = orbit.sky_position(0).to_f32();
  light.suns[1].sky_position = orbit.sky_position(1).to_f32();
  for (size_t i = 0; i < 2; ++i) {
    light.suns[i].visible_fraction = static_cast<float>(orbit.visible_fraction(i));
    light.suns[i].light_color = orbit.light_color(i);
  }
  light.illuminance = lighting::illuminance(orbit);
  light.exposure = lighting::exposure(sky);
  return light;
}

// Normalises the sun position and multiplies it by the view matrix as a direction with w = 0, so
// the translation column contributes nothing.
std::array<float, 4> view_direction(const Mat4f& view, const Vec3f& sky_position) {
  const float length = sky_position.magnitude();
  const float x = sky_position.x / length;
  const float y = sky_position.y / length;
  const float z = sky_position.z / length;
  const auto& m = view.m;
  std::array<float, 4> d{};
  for (size_t row = 0; row < 4; ++row) {
    d[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row] * 0.0f;
  }
  return d;
}

// Each sun's irradiance is its light colour scaled by its visible fraction; a fraction of 0.5 on
// colour (1, 0.8, 0.6) gives (0.5, 0.4, 0.3, 0).
void fill_render_params(ostrel_render::ParamsUBO& params, const SkyLight& sky, const RenderTuning& tuning,
                        const Mat4f& view, const std::optional<Mat4f>& inv_projection) {
  for (size_t i = 0; i < 2; ++i) {
    const SunLight& sun = sky.suns[i];
    params.dlight_directions[i] = view_direction(view, sun.sky_position);
    params.dlight_irradiances[i] = {sun.light_color.x * sun.visible_fraction, sun.light_color.y * sun.visible_fraction,
                                    sun.light_color.z * sun.visible_fraction, 0.0f};
  }
  if (inv_projection) params.inv_projection = inv_projection->m;
  params.bloom_strength = tuning.bloom_strength;
  params.bloom_cliff = tuning.bloom_cliff;
  params.blur_level = tuning.blur_level;
  params.ambient = sky.illuminance;
  params.white_level = sky.exposure;
}

}  // namespace ostrel_client::camera_math
