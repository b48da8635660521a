/*
 * Checks the sky seen from the home world, body 2: the body and observer frames and the quaternion
 * made from them, zenith angles, the visible fraction of a disc against the horizon, angular size,
 * irradiance, and star colour from colour temperature through chromaticity to linear sRGB. Frame
 * tests run at each instant in kInstants through system_at and compare matrices element by element
 * in a column-major layout with translation in m[12..14]. Colour tests check cct_to_xy against
 * independent double-precision coefficient sets and require each light colour's three components
 * to add up to the irradiance.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "ostrel/orbit/body.hpp"
#include "ostrel/orbit/system.hpp"
#include "test_support.hpp"

namespace ostrel_orbit {
namespace {

using ostrel_math::Mat4d;
using ostrel_math::Point3d;
using ostrel_math::Quatd;
using ostrel_math::Vec3d;
using testing::fatal_of;
using testing::system_at;

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

// P: (x, y, z) -> (z, -x, -y).
Mat4d axis_exchange() {
  Mat4d p;
  // Column-major: m[8] is column 2, row 0, so output x takes input z; m[1] sends -x to y and m[6]
  // sends -y to z.
  p.m[8] = 1.0;
  p.m[1] = -1.0;
  p.m[6] = -1.0;
  p.m[15] = 1.0;
  return p;
}

Mat4d rotation_part(Mat4d m) {
  // Elements 12 to 14 hold the translation, so zeroing them leaves only the rotation to compare
  // with a quaternion or to apply to a direction.
  m.m[12] = m.m[13] = m.m[14] = 0.0;
  return m;
}

void expect_mat_near(const Mat4d& a, const Mat4d& b, double tol) {
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

// Fixed instants at which the sky is read.
const UtcTime kInstants[] = {utc_time(2018, 1, 26, 8, 0, 0), utc_time(2018, 4, 16, 3, 47, 23, 500),
                             utc_time(2024, 6, 30, 21, 15, 2, 250), utc_time(2026, 12, 14, 12, 0, 0)};

class SkyAtInstant : public ::testing::TestWithParam<UtcTime> {};

TEST_P(SkyAtInstant, OrientationMatchesTheFrames) {
  const OrbitalSystem s = system_at(GetParam());
  // A quaternion carries only rotation, so the translation of the combined frames is dropped
  // before comparing.
  const Mat4d frames = rotation_part(s.observer_frame() * s.body_frame());
  expect_mat_near(Mat4d::from_quat(s.sky_orientation()), frames, 1e-12);
}

TEST_P(SkyAtInstant, BodyFrameCentresAndUprightsTheHomeWorld) {
  const OrbitalSystem s = system_at(GetParam());
  const Mat4d b = s.body_frame();
  const Point3d centre = b.transform_point(s.bodies[2].position);
  // R (p - p) up to the rounding of coordinates near 1e12 m.
  EXPECT_NEAR(centre.x(), 0.0, 1e-3);
  EXPECT_NEAR(centre.y(), 0.0, 1e-3);
  EXPECT_NEAR(centre.z(), 0.0, 1e-3);
  // Only the rotation is applied because the spin axis is a direction; mapping it to -y makes the
  // body frame's -y the home world's north.
  const Point3d axis = rotation_part(b).transform_point(Point3d(s.bodies[2].spin_axis));
  EXPECT_NEAR(axis.x(), 0.0, 1e-15);
  EXPECT_NEAR(axis.y(), -1.0, 1e-15);
  EXPECT_NEAR(axis.z(), 0.0, 1e-15);
}

TEST_P(SkyAtInstant, ZenithAndHorizon) {
  OrbitalSystem s = system_at(GetParam());
  const Mat4d m = s.observer_frame() * s.body_frame();
  // World position of an observer-frame point: R^T (target - t).
  auto world_of = [&](Vec3d target) {
    // Subtracting the translation and applying the transposed rotation inverts m, giving the world
    // point that lands at the given observer-frame point.
    const Vec3d d{target.x - m.m[12], target.y - m.m[13], target.z - m.m[14]};
    return Point3d(m.m[0] * d.x + m.m[1] * d.y + m.m[2] * d.z, m.m[4] * d.x + m.m[5] * d.y + m.m[6] * d.z,
                   m.m[8] * d.x + m.m[9] * d.y + m.m[10] * d.z);
  };
  // The observer's -y is the zenith, so a sun placed straight along it has zenith angle 0 and is
  // fully visible.
  s.bodies[0].position = world_of({0.0, -2e11, 0.0});
  EXPECT_NEAR(s.zenith_angle(0), 0.0, 1e-6);
  EXPECT_EQ(s.visible_fraction(0), 1.0);
  // y = 0 puts the sun on the horizon; its disc is small at over 2e11 m, so about half of it is
  // visible.
  s.bodies[0].position = world_of({2e11, 0.0, -1e11});
  EXPECT_NEAR(s.zenith_angle(0), kHalfPi, 1e-9);
  EXPECT_NEAR(s.visible_fraction(0), 0.5, 1e-4);
  s.bodies[0].position = world_of({0.0, 2e11, 0.0});
  EXPECT_NEAR(s.zenith_angle(0), kPi, 1e-6);
  EXPECT_EQ(s.visible_fraction(0), 0.0);
}

TEST_P(SkyAtInstant, QueriesAreStableAtOneInstant) {
  const OrbitalSystem s = system_at(GetParam());
  // Both queries read the same fixed time source, so repeating them at one instant gives identical
  // results.
  EXPECT_EQ(s.sky_position(1), s.sky_position(1));
  EXPECT_EQ(s.zenith_angle(0), s.zenith_angle(0));
  for (size_t i : {0u, 1u}) {
    const double z = s.zenith_angle(i);
    EXPECT_GE(z, 0.0);
    EXPECT_LE(z, kPi);
    const double f = s.visible_fraction(i);
    EXPECT_GE(f, 0.0);
    EXPECT_LE(f, 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Instants, SkyAtInstant, ::testing::ValuesIn(kInstants));

TEST(ObserverFrame, AtZeroLatitudeAndLongitudeIsTheAxisExchange) {
  OrbitalSystem s;
  s.latitude_deg = 0.0;
  s.longitude_deg = 0.0;
  const Mat4d o = s.observer_frame();
  // With zero latitude and longitude the observer rotation is exactly the axis exchange, and the
  // only offset is -6371000 along x.
  EXPECT_EQ(rotation_part(o), axis_exchange());
  EXPECT_EQ(o.m[12], -6371000.0);
  EXPECT_EQ(o.m[13], 0.0);
  EXPECT_EQ(o.m[14], 0.0);
}

TEST(ObserverFrame, ZenithIsThirtyDegreesFromTheBodyFramePlusX) {
  const OrbitalSystem s;
  const Mat4d o = rotation_part(s.observer_frame());
  // The body-frame direction (cos 30, -sin 30, 0) is the observer's -y.
  const double lat = 30.0 * kPi / 180.0;
  const Point3d up = o.transform_point(Point3d(std::cos(lat), -std::sin(lat), 0.0));
  EXPECT_NEAR(up.x(), 0.0, 1e-15);
  EXPECT_NEAR(up.y(), -1.0, 1e-15);
  EXPECT_NEAR(up.z(), 0.0, 1e-15);
}

TEST(SkyOrientation, FixedQuarterTurnsMakeTheAxisExchange) {
  const Quatd qa = Quatd::from_xyzw(-0.7071067811865475, -0.0, -0.0, 0.7071067811865476);
  const Quatd qb = Quatd::from_xyzw(0.0, 0.7071067811865475, 0.0, 0.7071067811865476);
  // A quarter turn about -x followed by a quarter turn about y composes to the same matrix as
  // axis_exchange.
  expect_mat_near(Mat4d::from_quat(Quatd::product(qa, qb)), axis_exchange(), 1e-15);
}

TEST(SkyOrientation, TurnsWithTheWallClockWhileTheStepClockStands) {
  const UtcTime t = utc_time(2026, 12, 14, 12, 0, 0);
  OrbitalSystem a = system_at(t);
  OrbitalSystem b = system_at(t + std::chrono::hours(1));
  // Equal step counts with differing orientations show that sky_orientation follows the time
  // source rather than the simulation state.
  EXPECT_EQ(a.step_count, b.step_count);
  EXPECT_NE(a.sky_orientation(), b.sky_orientation());
}

struct FractionCase {
  const char* name;
  double zenith, radius, expected;
};

class VisibleFraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(VisibleFraction, DiscAgainstTheHorizon) {
  const auto& c = GetParam();
  EXPECT_NEAR(visible_fraction_of(c.zenith, c.radius), c.expected, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleFraction,
    ::testing::Values(FractionCase{"centre_on_horizon", kHalfPi, 0.01, 0.5},
                      // z - r == pi/2 exactly: the segment formula, t = 0.
                      FractionCase{"top_touches_horizon", kHalfPi + 0.25, 0.25, 0.0},
                      // z + r == pi/2 exactly: the segment formula, t = pi.
                      FractionCase{"bottom_touches_horizon", kHalfPi - 0.25, 0.25, 1.0},
                      FractionCase{"wholly_below", 2.0, 0.1, 0.0},
                      FractionCase{"wholly_above", 1.0, 0.1, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisibleFraction, BoundaryCasesTakeTheSegmentFormula) {
  // These guards confirm the boundary cases really land on pi/2 in double arithmetic; otherwise
  // the test would not reach the boundary branch.
  ASSERT_EQ((kHalfPi + 0.25) - 0.25, kHalfPi);
  ASSERT_EQ((kHalfPi - 0.25) + 0.25, kHalfPi);
  EXPECT_EQ(visible_fraction_of(kHalfPi + 0.25, 0.25), 0.0);
}

TEST(AngularSize, HomeWorldAndDistances) {
  OrbitalSystem s;
  // The observer stands on the home world, so its own angular radius is a quarter turn.
  EXPECT_EQ(s.angular_radius(2), kHalfPi);
  s.bodies[2].position = Point3d(0, 0, 0);
  s.bodies[0].position = Point3d(0, 3e11, 4e11);
  const auto [ratio, d] = s.size_and_distance(0);
  // The 3-4-5 placement gives a distance of exactly 5e11, so the ratio and the arctangent can be
  // compared with EXPECT_EQ.
  EXPECT_EQ(d, 5e11);
  EXPECT_EQ(ratio, 1281111000.0 / 5e11);
  EXPECT_EQ(s.angular_radius(0), std::atan(1281111000.0 / 5e11));
}

TEST(Irradiance, PartExamples) {
  OrbitalSystem s;
  s.bodies[2].position = Point3d(0, 0, 0);
  s.bodies[0].position = Point3d(1.0e12, 0, 0);
  EXPECT_FLOAT_EQ(s.irradiance(0), 64.873695f);
  // Body 3 gives zero irradiance, unlike the suns.
  EXPECT_EQ(s.irradiance(3), 0.0f);
  // irradiance(i) agrees with irradiance_at evaluated at the body's distance from the home world.
  EXPECT_FLOAT_EQ(s.body(0).irradiance_at(1.0e12f), 64.873695f);
  EXPECT_TRUE(std::isfinite(s.irradiance(0)));
}

TEST(Irradiance, DividesByTheDistanceTwiceBitForBit) {
  // At 1.92e11 m the two readings of the formula part in the last bit:
  // dividing by the distance twice gives 0x44dbf9f9, dividing by its square
  // once would give 0x44dbf9f8.
  constexpr float kDistance = 1.92e11f;
  constexpr uint32_t kTwice = 0x44dbf9f9;
  OrbitalSystem s;
  s.bodies[2].position = Point3d(0, 0, 0);
  s.bodies[0].position = Point3d(kDistance, 0, 0);
  // bit_cast compares the exact float bits, so a rearranged formula that rounds differently fails.
  EXPECT_EQ(std::bit_cast<uint32_t>(s.body(0).irradiance_at(kDistance)), kTwice);
  EXPECT_EQ(std::bit_cast<uint32_t>(s.irradiance(0)), kTwice);
  const Vec3f c = s.light_color(0);
  EXPECT_NEAR(c.x + c.y + c.z, std::bit_cast<float>(kTwice), 1e-3f);
}

TEST(Irradiance, BuiltinSunsAreFiniteAndPositive) {
  const OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  for (size_t i : {0u, 1u}) {
    EXPECT_GT(s.irradiance(i), 0.0f);
    EXPECT_TRUE(std::isfinite(s.irradiance(i)));
    const Vec3f c = s.light_color(i);
    // The colour components are scaled so that their sum equals the irradiance, to within relative
    // float rounding.
    EXPECT_NEAR(c.x + c.y + c.z, s.irradiance(i), s.irradiance(i) * 1e-5f);
  }
}

// --- colour temperature ---

struct CctCase {
  // Defined colour temperatures run from 1667 to 25000 inclusive; 4 is Zebubni's temperature from
  // the constructor test.
  uint16_t temperature;
  bool defined;
};

class CctRange : public ::testing::TestWithParam<CctCase> {};

TEST_P(CctRange, Limits) {
  const auto c = cct_to_xy(GetParam().temperature);
  EXPECT_EQ(c.has_value(), GetParam().defined);
  if (c) {
    // The third component is always 1, so the result can go straight into xyy_to_xyz as a
    // chromaticity with Y = 1.
    EXPECT_EQ(c->z, 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CctRange,
                         ::testing::Values(CctCase{0, false}, CctCase{1666, false}, CctCase{1667, true},
                                           CctCase{25000, true}, CctCase{25001, false}, CctCase{65535, false},
                                           CctCase{288, false}, CctCase{440, false}, CctCase{4, false}));

// Kim et al. (2002) coefficient sets, evaluated independently in double.
double x_low(double t) { return -0.2661239e9 / (t * t * t) - 0.2343589e6 / (t * t) + 0.8776956e3 / t + 0.179910; }
// The x sets split at 4000 and the y sets at 2222 and 4000, as the SetCase table below assigns
// them.
double x_high(double t) { return -3.0258469e9 / (t * t * t) + 2.1070379e6 / (t * t) + 0.2226347e3 / t + 0.240390; }
double y_low(double x) { return -1.1063814 * x * x * x - 1.34811020 * x * x + 2.18555832 * x - 0.20219683; }
double y_mid(double x) { return -0.9549476 * x * x * x - 1.37418593 * x * x + 2.09137015 * x - 0.16748867; }
double y_high(double x) { return 3.0817580 * x * x * x - 5.87338670 * x * x + 3.75112997 * x - 0.37001483; }

struct SetCase {
  uint16_t temperature;
  double (*x)(double);
  double (*y)(double);
};

class CctSets : public ::testing::TestWithParam<SetCase> {};

TEST_P(CctSets, BoundariesPickTheirCoefficients) {
  const auto& c = GetParam();
  const auto xy = cct_to_xy(c.temperature);
  ASSERT_TRUE(xy.has_value());
  // The reference is evaluated in double, independently of the code under test.
  const double x = c.x(c.temperature);
  // The sets differ by 5e-6 or more at the boundaries; single-precision
  // evaluation stays within about 1e-7.
  EXPECT_NEAR(xy->x, x, 5e-7);
  EXPECT_NEAR(xy->y, c.y(x), 5e-7);
}

INSTANTIATE_TEST_SUITE_P(Cases, CctSets,
                         ::testing::Values(SetCase{1667, x_low, y_low}, SetCase{2221, x_low, y_low},
                                           SetCase{2222, x_low, y_mid}, SetCase{3999, x_low, y_mid},
                                           SetCase{4000, x_high, y_high}, SetCase{8590, x_high, y_high},
                                           SetCase{25000, x_high, y_high}));

struct ColourCase {
  const char* name;
  uint16_t temperature;
  float cx, cy;        // chromaticity
  float r, g, b;       // normalised colour
  float tolerance;
};

class StarColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(StarColour, ChromaticityAndNormalisedColour) {
  const auto& c = GetParam();
  const auto xy = cct_to_xy(c.temperature);
  ASSERT_TRUE(xy.has_value());
  EXPECT_NEAR(xy->x, c.cx, c.tolerance);
  EXPECT_NEAR(xy->y, c.cy, c.tolerance);
  CelestialBody body;
  body.temperature = c.temperature;
  body.luminosity = 1.0f;
  body.luminous_efficacy = 683.0f;
  // At this distance the irradiance is 1 / (4 pi) / d^2 = 1.
  const float d = std::sqrt(0.25f / 3.1415927f);
  const float irradiance = body.irradiance_at(d);
  const Vec3f rgb = body.light_color(d);
  EXPECT_NEAR(rgb.x / irradiance, c.r, c.tolerance);
  EXPECT_NEAR(rgb.y / irradiance, c.g, c.tolerance);
  EXPECT_NEAR(rgb.z / irradiance, c.b, c.tolerance);
  // Besides matching the normalised colour, the channels must still add up to the irradiance.
  EXPECT_NEAR(rgb.x + rgb.y + rgb.z, irradiance, 1e-5f * irradiance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StarColour,
    ::testing::Values(ColourCase{"songi", 8590, 0.290f, 0.299f, 0.286f, 0.309f, 0.405f, 1e-3f},
                      ColourCase{"sarbi", 3956, 0.383f, 0.378f, 0.497f, 0.321f, 0.182f, 1e-3f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StarColour, ComponentsAddUpToTheIrradiance) {
  CelestialBody body;
  body.luminosity = 6.4e27f;
  body.luminous_efficacy = 87.0f;
  // Stepping by 97 from 1667 ends at 24947; the next value, 25044, stops the loop and still fits
  // in uint16_t, so the cast cannot wrap.
  for (uint16_t t = 1667; t <= 25000; t = static_cast<uint16_t>(t + 97)) {
    body.temperature = t;
    const Vec3f c = body.light_color(1.0e12f);
    const float irr = body.irradiance_at(1.0e12f);
    EXPECT_NEAR(c.x + c.y + c.z, irr, irr * 1e-5f) << t;
  }
}

TEST(StarColour, CoolestBlueIsNegative) {
  CelestialBody body;
  body.temperature = 1667;
  body.luminosity = 1.0f;
  body.luminous_efficacy = 683.0f;
  // Irradiance 1 at this distance, so the colour is the normalised one.
  const float d = std::sqrt(0.25f / 3.1415927f);
  const Vec3f c = body.light_color(d);
  // At the coolest defined temperature the blue channel is negative and is not clamped.
  EXPECT_LT(c.z, 0.0f);
  EXPECT_NEAR(c.z / body.irradiance_at(d), -0.012f, 1e-3f);
}

TEST(StarColour, PlanetIsFatal) {
  const OrbitalSystem s;
  for (size_t i : {2u, 3u, 4u}) {
    // Bodies 2, 3 and 4 have no defined colour temperature, so asking for their light colour is
    // fatal, while sun 0 is not.
    auto report = fatal_of([&] { (void)s.light_color(i); });
    EXPECT_TRUE(report.has_value()) << i;
  }
  auto report = fatal_of([&] { (void)s.light_color(0); });
  EXPECT_FALSE(report.has_value());
}

TEST(ColourConversion, SmallAndNanY) {
  // With y = 0 the conversion keeps X and Z finite, dividing by 1e-10 instead, which the expected
  // X of 0.3 / 1e-10 shows.
  const Vec3f z = xyy_to_xyz({0.3f, 0.0f, 1.0f});
  EXPECT_TRUE(std::isfinite(z.x));
  EXPECT_TRUE(std::isfinite(z.z));
  EXPECT_FLOAT_EQ(z.x, 0.3f / 1e-10f);
  EXPECT_EQ(z.y, 1.0f);
  // A NaN y still yields a finite X but a NaN Z.
  const Vec3f n = xyy_to_xyz({0.3f, std::numeric_limits<float>::quiet_NaN(), 1.0f});
  EXPECT_TRUE(std::isfinite(n.x));
  EXPECT_TRUE(std::isnan(n.z));
}

TEST(ColourConversion, WhitePointMapsToEqualRgb) {
  // D65 at Y = 1 comes out near (1, 1, 1) in linear sRGB.
  const Vec3f rgb = xyz_to_linear_srgb(xyy_to_xyz({0.3127f, 0.3290f, 1.0f}));
  EXPECT_NEAR(rgb.x, 1.0f, 2e-3f);
  EXPECT_NEAR(rgb.y, 1.0f, 2e-3f);
  EXPECT_NEAR(rgb.z, 1.0f, 2e-3f);
  // A pure X input picks out the X coefficient of each output channel, compared bit for bit.
  const Vec3f first_row = xyz_to_linear_srgb({1.0f, 0.0f, 0.0f});
  EXPECT_EQ(first_row.x, 3.2406254f);
  EXPECT_EQ(first_row.y, -0.96893071f);
}

}  // namespace
}  // namespace ostrel_orbit
