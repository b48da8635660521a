/*
 * Checks Vec3 and Point3 arithmetic with exact results, Mat4 built from quaternions and
 * translations, narrowing to single precision, and the debug text forms. Values expected exactly
 * are compared with EXPECT_EQ. Points that pass through a rotation built from sin and cos are
 * compared within 1e-15.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "ostrel/math/mat4.hpp"
#include "ostrel/math/vec3.hpp"

namespace ostrel_math {
namespace {

TEST(Vec3, ArithmeticAndProducts) {
  Vec3d a{1, 2, 3}, b{4, -5, 6};
  EXPECT_EQ(a + b, (Vec3d{5, -3, 9}));
  EXPECT_EQ(a - b, (Vec3d{-3, 7, -3}));
  EXPECT_EQ(-a, (Vec3d{-1, -2, -3}));
  EXPECT_EQ(a * 2.0, (Vec3d{2, 4, 6}));
  EXPECT_EQ(2.0 * a, (Vec3d{2, 4, 6}));
  EXPECT_EQ(a / 2.0, (Vec3d{0.5, 1, 1.5}));
  // 1*4 + 2*(-5) + 3*6 = 4 - 10 + 18 = 12.
  EXPECT_EQ(Vec3d::dot(a, b), 12.0);
  // Traced per component: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6, 1*(-5) - 2*4 = -13.
  EXPECT_EQ(Vec3d::cross(a, b), (Vec3d{27, 6, -13}));
  EXPECT_EQ(a.squared_magnitude(), 14.0);
  EXPECT_EQ((Vec3d{3, 4, 0}).magnitude(), 5.0);
  // 3/5 and 4/5 are correctly rounded divisions, so they equal the literals 0.6 and 0.8 bit for
  // bit.
  EXPECT_EQ((Vec3d{3, 4, 0}).normalized(), (Vec3d{0.6, 0.8, 0}));
}

TEST(Vec3, DotSumsLeftToRight) {
  // (1e16 + 1) + -1e16 is 0 in double precision; another grouping gives 1.
  EXPECT_EQ(Vec3d::dot({1e16, 1, -1e16}, {1, 1, 1}), 0.0);
}

TEST(Point3, DifferenceIsVectorAndSumIsPoint) {
  Point3d p(1, 2, 3), q(0.5, 0.5, 0.5);
  Vec3d d = p - q;
  EXPECT_EQ(d, (Vec3d{0.5, 1.5, 2.5}));
  Point3d r = q + d;
  EXPECT_EQ(r, p);
}

TEST(Vec3, ToF32RoundsHalfwayToEven) {
  // 1 + 2^-24 lies halfway between 1 and 1 + 2^-23: ties go to the even 1.
  // 1 + 3 * 2^-24 lies halfway between 1 + 2^-23 and 1 + 2^-22: ties go up.
  const double half = std::ldexp(1.0, -24);
  Vec3f v = Vec3d{1.0 + half, 1.0 + 3 * half, -(1.0 + half)}.to_f32();
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 1.0f + std::ldexp(1.0f, -22));
  EXPECT_EQ(v.z, -1.0f);
  EXPECT_EQ((Vec3d{0.1, 0, 0}.to_f32().x), 0.1f);
}

TEST(Mat4, FromQuatIdentityIsIdentity) { EXPECT_EQ(Mat4d::from_quat(Quatd::identity()), Mat4d::identity()); }

TEST(Mat4, FromQuatMatchesRotation) {
  // A quarter turn about +z takes +x to +y.
  auto m = Mat4d::from_quat(Quatd::from_axis_angle({0, 0, 1}, std::numbers::pi / 2));
  auto p = m.transform_point(Point3d(1, 0, 0));
  EXPECT_NEAR(p.x(), 0.0, 1e-15);
  EXPECT_NEAR(p.y(), 1.0, 1e-15);
  EXPECT_NEAR(p.z(), 0.0, 1e-15);
  EXPECT_EQ(m.m[15], 1.0);
  EXPECT_EQ(m.m[3], 0.0);
  EXPECT_EQ(m.m[12], 0.0);
}

TEST(Mat4, ProductAndTranslation) {
  auto rot = Mat4d::from_quat(Quatd::from_axis_angle({0, 1, 0}, std::numbers::pi));
  auto t = Mat4d::translation({-1, -2, -3});
  // R x T maps x to R (x - p).
  auto m = rot * t;
  // (2, 2, 3) translated by (-1, -2, -3) is (1, 0, 0), and a half turn about y negates x and z,
  // giving (-1, 0, 0).
  auto p = m.transform_point(Point3d(2, 2, 3));
  EXPECT_NEAR(p.x(), -1.0, 1e-15);
  EXPECT_NEAR(p.y(), 0.0, 1e-15);
  EXPECT_NEAR(p.z(), 0.0, 1e-15);
  EXPECT_EQ(Mat4d::identity() * rot, rot);
  // No division by the fourth component.
  Mat4d w = Mat4d::identity();
  w.m[15] = 2.0;
  // With a projective divide the result would be (0.5, 0.5, 0.5). m[15] only feeds the fourth row,
  // which transform_point never computes.
  auto q = w.transform_point(Point3d(1, 1, 1));
  EXPECT_EQ(q, Point3d(1, 1, 1));
}

TEST(Mat4, ToF32KeepsOrderAndRoundsToNearest) {
  Mat4d m;
  // Every element gets a distinct value, so comparing index by index against the narrowed double
  // would expose any reordering.
  for (size_t i = 0; i < 16; ++i) m.m[i] = 0.1 * double(i) + std::ldexp(1.0, -24);
  Mat4f f = m.to_f32();
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(f.m[i], static_cast<float>(m.m[i])) << i;
  // at(1, 3) reads index 4*3 + 1 = 13, so the column-major layout holds after narrowing.
  EXPECT_EQ(f.at(1, 3), f.m[13]);
}

struct TextCase {
  double x, y, z;
  const char* vec;
};

class DebugText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DebugText, VecAndPointForms) {
  const auto& c = GetParam();
  EXPECT_EQ(debug_text(Vec3d{c.x, c.y, c.z}), c.vec);
  EXPECT_EQ(debug_text(Point3d(c.x, c.y, c.z)), std::string("Point3(") + c.vec + ")");
}

// These cases cover -0.0 keeping its sign, 1e-5 and 1e17 written out without an exponent, inf and
// NaN without ".0", and values whose shortest round-trip digits are long.
INSTANTIATE_TEST_SUITE_P(
    Cases, DebugText,
    ::testing::Values(TextCase{1, 2, 3, "Vec3 { x: 1.0, y: 2.0, z: 3.0 }"},
                      TextCase{-0.0, 1e-5, 1e17, "Vec3 { x: -0.0, y: 0.00001, z: 100000000000000000.0 }"},
                      TextCase{0.1, -2.5, std::numeric_limits<double>::infinity(),
                               "Vec3 { x: 0.1, y: -2.5, z: inf }"},
                      TextCase{std::numeric_limits<double>::quiet_NaN(), 157967725987.26978, 0.01040265315315705,
                               "Vec3 { x: NaN, y: 157967725987.26978, z: 0.01040265315315705 }"}));

TEST(DebugText, SinglePrecisionShortest) {
  // The float overload prints the shortest digits of the float itself, not those of its widening
  // to double.
  EXPECT_EQ(plain_float_text(16.133219f), "16.133219");
  EXPECT_EQ(plain_float_text(0.0f), "0.0");
  EXPECT_EQ(debug_text(Vec3f{0.1f, 1.0f, -3.5f}), "Vec3 { x: 0.1, y: 1.0, z: -3.5 }");
}

}  // namespace
}  // namespace ostrel_math
