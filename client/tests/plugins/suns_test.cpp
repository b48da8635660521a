// The suns plug-in's device-free parts: the sun rotations, the radiance
// arithmetic and the whole uniform block from a system at a fixed instant.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "ostrel/client/plugins/suns.hpp"
#include "ostrel/client/plugins/suns_uniforms.hpp"
#include "ostrel/orbit/time.hpp"

namespace ostrel_client {
namespace {

using ostrel_math::Mat4f;
using ostrel_math::Vec3f;
using ostrel_orbit::OrbitalSystem;

Mat4f diagonal(float a, float b, float c) {
  Mat4f m;
  m.m[0] = a;
  m.m[5] = b;
  m.m[10] = c;
  m.m[15] = 1.0f;
  return m;
}

TEST(SunRotation, AlongTheReferenceAxisIsTheIdentity) {
  EXPECT_EQ(suns::rotation_towards({0.0f, 0.0f, 1.0f}), Mat4f::identity());
  // Only the direction counts, not the distance.
  EXPECT_EQ(suns::rotation_towards({0.0f, 0.0f, 1.5e11f}), Mat4f::identity());
}

TEST(SunRotation, AgainstTheReferenceAxisIsThePointReflection) {
  EXPECT_EQ(suns::rotation_towards({0.0f, 0.0f, -1.0f}), diagonal(-1.0f, -1.0f, -1.0f));
  EXPECT_EQ(suns::rotation_towards({0.0f, 0.0f, -2.0e11f}), diagonal(-1.0f, -1.0f, -1.0f));
  // Within the tolerance of the rotation between unit vectors.
  EXPECT_EQ(suns::rotation_towards({1e-7f, -1e-7f, -1.0f}), diagonal(-1.0f, -1.0f, -1.0f));
}

TEST(SunRotation, TurnsTheReferenceAxisOntoTheSun) {
  const std::vector<Vec3f> directions = {
      {1.0f, 0.0f, 0.0f},      {0.0f, -1.0f, 0.0f},       {1.0f, 2.0f, 3.0f},   {-4.0e11f, -1.0e11f, 2.0e10f},
      {0.3f, -0.2f, -0.93f},   {0.0f, 0.6f, 0.8f},        {-1.0f, 1.0f, -1.0f},
      // Close to -z the half-way vector of the rotation is short and single
      // precision keeps fewer of its digits (below).
      {1e-3f, 0.0f, -1.0f},
  };
  for (const Vec3f& p : directions) {
    const Mat4f m = suns::rotation_towards(p);
    const Vec3f d = p / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const float tolerance = d.z < -0.99f ? 1e-4f : 2e-6f;
    EXPECT_NEAR(m.at(0, 2), d.x, tolerance) << p.x << " " << p.y << " " << p.z;
    EXPECT_NEAR(m.at(1, 2), d.y, tolerance);
    EXPECT_NEAR(m.at(2, 2), d.z, tolerance);
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        float dot = 0;
        for (int r = 0; r < 3; ++r) dot += m.at(r, a) * m.at(r, b);
        EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 2e-6f);
      }
    }
    // A proper rotation (no mirror), nothing in the fourth row and column.
    const float det = m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(2, 1) * m.at(1, 2)) -
                      m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(2, 0) * m.at(1, 2)) +
                      m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(2, 0) * m.at(1, 1));
    EXPECT_NEAR(det, 1.0f, 4e-6f);
    for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m.m[i], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
  }
}

// The radiance computed independently: each step exactly in double
// precision, rounded to single precision after each step (which gives the
// correctly rounded single-precision step).
float reference_step(float c, float solid_angle, float efficacy) {
  const float divided = static_cast<float>(double(c) / double(solid_angle));
  const float scaled = static_cast<float>(double(divided) * double(efficacy));
  return static_cast<float>(double(scaled) * double(0.74f));
}

TEST(SunRadiance, SolidAngleInDoublePrecisionThenRounded) {
  int differs_from_single = 0;
  for (double r : {0.0047, 0.0046504, 0.0031, 0.0089, 0.02}) {
    const float expected = static_cast<float>((1.0 - std::cos(r)) * 6.283185307179586);
    EXPECT_EQ(suns::disc_solid_angle(r), expected) << r;
    // About pi r^2 for a small disc.
    EXPECT_NEAR(suns::disc_solid_angle(r), 3.141592653589793 * r * r, 1e-3 * 3.14 * r * r);
    const float rf = static_cast<float>(r);
    if ((1.0f - std::cos(rf)) * 6.2831855f != expected) ++differs_from_single;
  }
  // Single precision would lose most digits of 1 - cos r for these discs.
  EXPECT_GT(differs_from_single, 0);
}

TEST(SunRadiance, DivideThenEfficacyThenPointSevenFourInSinglePrecision) {
  struct Case {
    Vec3f color;
    float solid_angle, efficacy;
  } cases[] = {
      {{285.37f, 308.11f, 404.02f}, 6.9403e-5f, 93.1f},
      {{0.31f, 0.21f, 0.12f}, 2.5e-5f, 88.8f},
      {{1.0f / 3.0f, 0.7f, 1e-3f}, 3.3e-4f, 41.7f},
      {{123.456f, -0.5f, 7.89e3f}, 1.1e-4f, 97.3f},
  };
  int order_matters = 0, factor_matters = 0;
  for (const Case& c : cases) {
    const std::array<float, 4> r = suns::radiance(c.color, c.solid_angle, c.efficacy);
    const float comps[3] = {c.color.x, c.color.y, c.color.z};
    for (int k = 0; k < 3; ++k) {
      const float expected = reference_step(comps[k], c.solid_angle, c.efficacy);
      EXPECT_EQ(r[k], expected) << k;
      if (comps[k] * c.efficacy * 0.74f / c.solid_angle != expected) ++order_matters;
      if (comps[k] / c.solid_angle * c.efficacy * 0.75f != expected) ++factor_matters;
    }
    EXPECT_EQ(r[3], 0.0f);
  }
  EXPECT_GT(order_matters, 0);
  EXPECT_EQ(factor_matters, 12);
}

// The block at two instants of the built-in system: at the first sun 0 is
// 41 degrees up and sun 1 33 degrees down, at the second sun 0 is 70 degrees
// down and sun 1 high.
OrbitalSystem system_at(ostrel_orbit::UtcTime t) {
  OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  s.set_time_source([t] { return t; });
  return s;
}

TEST(SunsUniformsBlock, FromTheOrbitalSystemAtAFixedInstant) {
  for (const auto t : {ostrel_orbit::utc_time(2024, 3, 1, 12, 0, 0), ostrel_orbit::utc_time(2024, 3, 1, 0, 0, 0)}) {
    const OrbitalSystem system = system_at(t);
    const SunsUniforms u = suns::uniforms_of(system);
    EXPECT_EQ(system.visible_fraction(0) == 0.0, system.visible_fraction(1) > 0.0);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(u.sun_rotations[i], SunsPlugin::sun_matrix(system, i));
      EXPECT_EQ(u.sun_rotations[i], suns::rotation_towards(system.sky_position(i).to_f32()));
      const std::array<float, 4> expected = suns::radiance(
          system.light_color(i), suns::disc_solid_angle(system.angular_radius(i)), system.body(i).luminous_efficacy);
      EXPECT_EQ(u.sun_radiances[i], expected);
      // Radiance and size are there whether or not the sun is up.
      EXPECT_GT(u.sun_radiances[i][0], 0.0f);
      EXPECT_EQ(u.sun_radiances[i][3], 0.0f);
      const float tan_radius = static_cast<float>(std::tan(system.angular_radius(i)));
      EXPECT_NEAR(u.sun_tan_radii[i], tan_radius, tan_radius * 1.2e-7f);
      EXPECT_GT(u.sun_tan_radii[i], 0.0f);
    }
    // The per-frame write: the same block, through the shared lock.
    const Locked<SkyState> orbit("State::orbit", SkyState{system, false, ForceExposure::None});
    std::byte mapped[sizeof(SunsUniforms)]{};
    suns::write_uniforms(orbit, mapped);
    SunsUniforms block;
    std::memcpy(&block, mapped, sizeof block);
    EXPECT_EQ(block.sun_rotations, u.sun_rotations);
    EXPECT_EQ(block.sun_radiances, u.sun_radiances);
    EXPECT_EQ(block.sun_tan_radii, u.sun_tan_radii);
  }
}

}  // namespace
}  // namespace ostrel_client
