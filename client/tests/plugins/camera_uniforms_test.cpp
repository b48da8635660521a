/*
 * Exercises the camera's matrix and uniform builders. projection makes a perspective matrix from a
 * field of view and a surface size, inverse undoes it or gives an empty optional, and
 * fill_uniforms stores both with the view and the eye in CameraUniforms. The light side follows:
 * view_direction turns a world direction into camera space, and fill_render_params writes suns,
 * tuning and the inverse projection into the renderer's ParamsUBO. read_sky_light gathers the suns
 * and the exposure from a SkyState. Matrices are indexed m[column * 4 + row], as the depth test's
 * use of m[10], m[14] and m[11] shows.
 */
#include "ostrel/client/plugins/camera_uniforms.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ostrel/client/input/camera.hpp"
#include "ostrel/orbit/time.hpp"

namespace ostrel_client {
namespace {

using namespace camera_math;

// tan may differ from other libraries by a unit in the last place.
::testing::AssertionResult within_ulps(float a, float b, int ulps = 2) {
  // Read as a signed integer, neighbouring floats of the same sign differ by exactly one, so the
  // integer gap counts the representable values between a and b; 1.0f and the next float up differ
  // by 1.
  const int32_t ia = std::bit_cast<int32_t>(a), ib = std::bit_cast<int32_t>(b);
  if (std::abs(ia - ib) <= ulps) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a << " and " << b << " differ by " << std::abs(ia - ib) << " ulps";
}

// Checks all sixteen elements through at(row, column) against one absolute tolerance and names the
// failing position.
void expect_near(const Mat4f& a, const Mat4f& b, float tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.at(r, c), b.at(r, c), tolerance) << "row " << r << ", column " << c;
}

TEST(CameraProjection, SixtyDegreesOn1280x720) {
  const Mat4f p = projection(1.0471976f, 1280, 720);
  // m[0] is the x scale, 1 / tan(fov / 2): half of 60 degrees gives 1 / tan(30°) = 1.7320509.
  EXPECT_TRUE(within_ulps(p.m[0], 1.7320509f));
  // m[5] is the x scale times width / height: 1.7320509 × 1280 / 720 = 3.0792017.
  EXPECT_TRUE(within_ulps(p.m[5], 3.0792017f));
  // The two depth terms, bit for bit.
  EXPECT_EQ(std::bit_cast<uint32_t>(p.m[10]), 0x3F8000D2u);
  EXPECT_EQ(std::bit_cast<uint32_t>(p.m[14]), 0xBE8000D2u);
  EXPECT_EQ(p.m[11], 1.0f);
  for (size_t i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13, 15}) EXPECT_EQ(p.m[i], 0.0f) << i;
  // g follows the aspect ratio of the sizes as given.
  EXPECT_EQ(projection(1.0471976f, 1920, 1080).m[5], p.m[5]);
  // A square surface makes width / height 1, so the y scale equals the x scale.
  EXPECT_EQ(projection(1.0471976f, 720, 720).m[5], p.m[0]);
}

TEST(CameraProjection, DepthRunsFromNearToFar) {
  const Mat4f p = projection(1.0f, 800, 600);
  for (auto [z, depth] : {std::pair{0.25f, 0.0f}, std::pair{10000.0f, 1.0f}}) {
    // Dividing clip z by w gives depth(z) = m[10] + m[14] / z. Depth 0 at 0.25 and 1 at 10000
    // force m[14] = -0.25 × m[10] and m[10] = 10000 / 9999.75.
    const float clip_z = p.m[10] * z + p.m[14];
    const float clip_w = p.m[11] * z;
    EXPECT_NEAR(clip_z / clip_w, depth, 1e-6f) << z;
  }
}

TEST(CameraProjection, InverseByColumns) {
  const Mat4f p = projection(1.0471976f, 1280, 720);
  const std::optional<Mat4f> inv = inverse(p);
  ASSERT_TRUE(inv.has_value());
  Mat4f expected;
  // The z/w block [[m10, m14], [1, 0]] inverts to [[0, 1], [1 / m14, -m10 / m14]]. With m14 =
  // -0.25 × m10, that puts about -3.9999 in m[11], 1 in m[14] and exactly 4 in m[15], while the x
  // and y scales simply invert.
  expected.m = {1.0f / p.m[0], 0, 0, 0, 0, 1.0f / p.m[5], 0, 0, 0, 0, 0, -3.9999f, 0, 0, 1, 4};
  expect_near(*inv, expected, 2e-4f);
  expect_near(*inv * p, Mat4f::identity(), 1e-5f);
}

TEST(CameraProjection, InverseOfAGeneralMatrix) {
  const Mat4f v = Camera::view_matrix(Pose{1, 2, 3, 0.2f, 0.3f});
  // Projection times a translated, rotated view fills most of the matrix, so the inverse is
  // checked in both orders instead of against known values.
  const Mat4f m = projection(0.9f, 640, 480) * v;
  const std::optional<Mat4f> inv = inverse(m);
  ASSERT_TRUE(inv.has_value());
  expect_near(*inv * m, Mat4f::identity(), 1e-5f);
  expect_near(m * *inv, Mat4f::identity(), 1e-5f);
}

TEST(CameraProjection, ZeroSizedSurfaceHasNoInverse) {
  // A zero width or height, like a default-constructed Mat4f, makes inverse return an empty
  // optional.
  EXPECT_FALSE(inverse(projection(1.0f, 0, 600)).has_value());
  EXPECT_FALSE(inverse(projection(1.0f, 800, 0)).has_value());
  EXPECT_FALSE(inverse(Mat4f{}).has_value());
}

TEST(CameraUniformsFill, AllNineFields) {
  CameraInputs in;
  in.fov = 1.0471976f;
  in.width = 1280;
  in.height = 720;
  in.view = Camera::view_matrix(Pose{1, 2, 3, 0.2f, 0.3f});
  in.eye_x = 4.5f;
  in.eye_y = 16.25f;
  in.eye_z = -7.0f;
  in.illuminance = 12.5f;
  in.exposure = 74.25f;
  CameraUniforms u{};
  fill_uniforms(u, in);
  // The eye is stored as a point, with w set to 1.
  EXPECT_EQ(u.eye_position, (std::array<float, 4>{4.5f, 16.25f, -7.0f, 1.0f}));
  EXPECT_EQ(u.illuminance, 12.5f);
  EXPECT_EQ(u.exposure, 74.25f);
  EXPECT_EQ(u.fov, 1.0471976f);
  EXPECT_EQ(u.width, 1280u);
  EXPECT_EQ(u.height, 720u);
  EXPECT_EQ(u.view, in.view);
  EXPECT_EQ(u.projection, projection(in.fov, 1280, 720));
  // Projection multiplies on the left, so the view acts on a point first.
  EXPECT_EQ(u.view_projection, u.projection * in.view);
}

TEST(CameraRenderParams, SunDirectionsTurnIntoCameraSpace) {
  // A sun straight overhead (-y, far away) seen by a camera pitched up by
  // 90 degrees lies straight ahead (+z); with no pitch it is straight up.
  const Vec3f overhead{0.0f, -1.5e11f, 0.0f};
  // The pose's fourth value pitches the camera; 1.5707964 turns the overhead -y direction onto +z,
  // with w 0 as for any direction.
  const auto ahead = view_direction(Camera::view_matrix(Pose{0, 0, 0, 1.5707964f, 0}), overhead);
  EXPECT_NEAR(ahead[0], 0.0f, 1e-6f);
  EXPECT_NEAR(ahead[1], 0.0f, 1e-6f);
  EXPECT_NEAR(ahead[2], 1.0f, 1e-6f);
  EXPECT_EQ(ahead[3], 0.0f);
  const auto up = view_direction(Mat4f::identity(), overhead);
  // With the identity view only the length changes: 1.5e11 along -y becomes a unit vector.
  EXPECT_EQ(up, (std::array<float, 4>{0.0f, -1.0f, 0.0f, 0.0f}));
  // The translation of the view does not move a direction.
  const auto moved = view_direction(Camera::view_matrix(Pose{100, -50, 7, 0, 0}), Vec3f{3, 0, 4});
  // (3, 0, 4) has length 5, hence (0.6, 0, 0.8); w 0 keeps the view's translation out.
  EXPECT_EQ(moved, (std::array<float, 4>{0.6f, 0.0f, 0.8f, 0.0f}));
}

// Sets two members to values fill_render_params would not write, so a test can tell the members it
// overwrites from those it keeps.
ostrel_render::ParamsUBO sentinel_params() {
  ostrel_render::ParamsUBO p = ostrel_render::ParamsUBO::initial();
  p.tonemapper = 3;
  p.inv_projection.fill(7.0f);
  return p;
}

TEST(CameraRenderParams, EveryMemberButTheToneMapper) {
  SkyLight sky;
  sky.suns[0] = SunLight{Vec3f{0, -2, 0}, 0.5f, Vec3f{0.25f, 0.5f, 1.0f}};
  // Below the horizon: no light, yet its direction is written.
  sky.suns[1] = SunLight{Vec3f{0, 3, 0}, 0.0f, Vec3f{0.5f, 0.25f, 0.25f}};
  sky.illuminance = 11.0f;
  sky.exposure = 66.0f;
  const RenderTuning tuning{0.65999997f, 0.36f, 0.01f};
  const Mat4f inv = *inverse(projection(1.0f, 640, 480));

  ostrel_render::ParamsUBO p = sentinel_params();
  fill_render_params(p, sky, tuning, Mat4f::identity(), inv);
  EXPECT_EQ(p.inv_projection, inv.m);
  EXPECT_EQ(p.dlight_directions[0], (std::array<float, 4>{0, -1, 0, 0}));
  EXPECT_EQ(p.dlight_directions[1], (std::array<float, 4>{0, 1, 0, 0}));
  // Irradiance is visible fraction times light colour: 0.5 × (0.25, 0.5, 1) = (0.125, 0.25, 0.5),
  // with w 0.
  EXPECT_EQ(p.dlight_irradiances[0], (std::array<float, 4>{0.125f, 0.25f, 0.5f, 0.0f}));
  EXPECT_EQ(p.dlight_irradiances[1], (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(p.bloom_strength, 0.65999997f);
  EXPECT_EQ(p.bloom_cliff, 0.36f);
  EXPECT_EQ(p.blur_level, 0.01f);
  EXPECT_EQ(p.ambient, 11.0f);
  EXPECT_EQ(p.white_level, 66.0f);
  EXPECT_EQ(p.tonemapper, 3);

  // Without an inverse (a zero-sized surface) the previous one stays.
  ostrel_render::ParamsUBO kept = sentinel_params();
  fill_render_params(kept, sky, tuning, Mat4f::identity(), std::nullopt);
  EXPECT_EQ(kept.inv_projection, sentinel_params().inv_projection);
}

TEST(CameraRenderParams, SkyLightFromTheOrbitAndTheOverrides) {
  SkyState sky = SkyState::from_builtin_checkpoint(ForceExposure::None);
  // A fixed clock makes every orbit query below see the same instant.
  sky.orbit.set_time_source([] { return ostrel_orbit::utc_time(2024, 6, 1, 12, 0, 0); });
  const SkyLight light = read_sky_light(sky);
  for (size_t i = 0; i < 2; ++i) {
    // Each sun copies the orbit's position narrowed to float, its visible fraction and its light
    // colour for index i.
    EXPECT_EQ(light.suns[i].sky_position, sky.orbit.sky_position(i).to_f32()) << i;
    EXPECT_EQ(light.suns[i].visible_fraction, static_cast<float>(sky.orbit.visible_fraction(i))) << i;
    EXPECT_EQ(light.suns[i].light_color, sky.orbit.light_color(i)) << i;
  }
  EXPECT_EQ(light.illuminance, lighting::illuminance(sky.orbit));
  EXPECT_EQ(light.exposure, lighting::exposure(sky));

  sky.force_exposure = ForceExposure::Day;
  // Forcing replaces the computed exposure with 100 by day and 0.0005 by night, but leaves
  // illuminance as computed.
  EXPECT_EQ(read_sky_light(sky).exposure, 100.0f);
  sky.force_exposure = ForceExposure::Night;
  EXPECT_EQ(read_sky_light(sky).exposure, 0.0005f);
  EXPECT_EQ(read_sky_light(sky).illuminance, light.illuminance);
}

}  // namespace
}  // namespace ostrel_client
