// The camera record every scene pipeline reads (set 0, binding 0) and the
// pure arithmetic behind it and behind the render parameters: projection,
// its inverse, the record's fields, the suns' view-space light. Single
// precision, operations in the order written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "ostrel/client/state/lighting.hpp"
#include "ostrel/client/input/render_tuning.hpp"
#include "ostrel/math/mat4.hpp"
#include "ostrel/math/vec3.hpp"
#include "ostrel/render/params.hpp"

namespace ostrel_client {

using ostrel_math::Mat4f;
using ostrel_math::Vec3f;

// The GPU-visible camera block (std140, 228 bytes, matrices column-major);
// client/shaders/include/camera.glsl declares the same block.
struct CameraUniforms {
  Mat4f view_projection;  // projection x view
  Mat4f view;             // world to camera
  Mat4f projection;
  // (x, ground height, z, 1) of the pose at the frame's instant.
  std::array<float, 4> eye_position;
  float illuminance;
  float exposure;
  uint32_t width;
  uint32_t height;
  float fov;  // horizontal, radians
};

static_assert(std::is_standard_layout_v<CameraUniforms>);
static_assert(std::is_trivially_copyable_v<CameraUniforms>);
static_assert(sizeof(Mat4f) == 64);
static_assert(sizeof(CameraUniforms) == 228);
static_assert(alignof(CameraUniforms) == 4);
static_assert(offsetof(CameraUniforms, view_projection) == 0);
static_assert(offsetof(CameraUniforms, view) == 64);
static_assert(offsetof(CameraUniforms, projection) == 128);
static_assert(offsetof(CameraUniforms, eye_position) == 192);
static_assert(offsetof(CameraUniforms, illuminance) == 208);
static_assert(offsetof(CameraUniforms, exposure) == 212);
static_assert(offsetof(CameraUniforms, width) == 216);
static_assert(offsetof(CameraUniforms, height) == 220);
static_assert(offsetof(CameraUniforms, fov) == 224);

namespace camera_math {

// far / (far - near) and -near x far / (far - near) for near 0.25 and far
// 10000, as f32 (bit patterns 0x3F8000D2 and 0xBE8000D2): camera depth z
// maps to 0 at the near distance and 1 at the far one.
inline constexpr float DEPTH_SCALE = 1.0000250339508057f;
inline constexpr float DEPTH_OFFSET = -0.2500062584877014f;

// The projection of a horizontal field of view on a width x height surface:
// columns (f, 0, 0, 0), (0, g, 0, 0), (0, 0, DEPTH_SCALE, 1),
// (0, 0, DEPTH_OFFSET, 0) with f = 1 / tan(fov x 0.5) and
// g = f x (width / height), the sizes divided as f32. Clip w is camera z.
Mat4f projection(float fov, uint32_t width, uint32_t height);

// The general 4 x 4 inverse (cofactors over the determinant); none when the
// matrix is singular or the result is not finite (a zero-sized surface).
std::optional<Mat4f> inverse(const Mat4f& m);

// What the camera record is made of, as read from the shared state.
struct CameraInputs {
  float fov = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  Mat4f view = Mat4f::identity();
  // The pose's x and z at the frame's instant and the ground height there.
  float eye_x = 0;
  float eye_y = 0;
  float eye_z = 0;
  float illuminance = 0;
  float exposure = 0;
};

// Fills all nine fields: eye position, illuminance, exposure, fov, view,
// width, height, then the projection, then projection x view.
void fill_uniforms(CameraUniforms& out, const CameraInputs& in);

// One sun as the render parameters need it.
struct SunLight {
  Vec3f sky_position;  // observer frame, metres, as f32
  float visible_fraction = 0;
  Vec3f light_color;
};

// The sky's contribution to one frame's render parameters.
struct SkyLight {
  std::array<SunLight, 2> suns;
  float illuminance = 0;
  float exposure = 0;
};

// Reads suns 0 and 1 and the two lighting values from the sky, in the
// order the frame update reads them. The caller holds the orbit's lock.
SkyLight read_sky_light(const SkyState& sky);

// The light direction towards a sun in camera space: the sky position
// divided by its length, turned by `view` as a direction (w = 0).
std::array<float, 4> view_direction(const Mat4f& view, const Vec3f& sky_position);

// Writes every render parameter but the tone mapper: the suns' view-space
// directions and irradiances (colour x visible fraction), the tuning values,
// ambient (the illuminance) and the white level (the exposure), and the
// inverse projection when there is one (otherwise the previous one stays).
void fill_render_params(ostrel_render::ParamsUBO& params, const SkyLight& sky, const RenderTuning& tuning,
                        const Mat4f& view, const std::optional<Mat4f>& inv_projection);

}  // namespace camera_math
}  // namespace ostrel_client
