/*
 * Tests the quaternion constructors and product against hand-worked values and rotation matrices,
 * and tests the unit-length invariant through the fatal handler. fatal_of installs a recording
 * handler around a guarded thread body, so a fatal report is captured instead of ending the test,
 * and then restores the previous handler.
 */
#include "ostrel/math/quat.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "ostrel/base/fatal.hpp"
#include "ostrel/math/mat4.hpp"

namespace ostrel_math {
namespace {

// sqrt(2)/2, which is both z and w of a quarter turn about z.
constexpr double kHalfSqrt2 = 0.70710678118654752440;

// Runs `body` as a guarded thread body and returns the fatal report, if any.
template <class F>
std::optional<ostrel::FatalInfo> fatal_of(F&& body) {
  std::optional<ostrel::FatalInfo> seen;
  // The current handler is taken here and put back below, so the recorder, which refers to the
  // local seen, is installed only while body runs.
  ostrel::FatalHandler previous = ostrel::take_fatal_handler();
  ostrel::set_fatal_handler([&](const ostrel::FatalInfo& info) { seen = info; });
  bool finished = ostrel::run_thread_guarded(std::forward<F>(body));
  ostrel::set_fatal_handler(previous);
  // A body that did not finish must coincide with a captured report.
  EXPECT_EQ(finished, !seen.has_value());
  return seen;
}

template <class F>
void expect_quat_near(const Quat<F>& q, F x, F y, F z, F w, F tol) {
  EXPECT_NEAR(q.x(), x, tol);
  EXPECT_NEAR(q.y(), y, tol);
  EXPECT_NEAR(q.z(), z, tol);
  EXPECT_NEAR(q.w(), w, tol);
}

TEST(QuatFromUnitVectors, EqualVectorsGiveIdentity) {
  auto q = Quatd::from_unit_vectors({1, 0, 0}, {1, 0, 0});
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(*q, Quatd::identity());
  // Within 10 ulps still counts as equal.
  auto qf = Quatf::from_unit_vectors({1, 0, 0}, {std::nextafter(1.0f, 0.0f), 1e-7f, 0});
  ASSERT_TRUE(qf.has_value());
  EXPECT_EQ(*qf, Quatf::identity());
}

TEST(QuatFromUnitVectors, OppositeVectorsGiveNone) {
  EXPECT_FALSE(Quatd::from_unit_vectors({1, 0, 0}, {-1, 0, 0}).has_value());
  EXPECT_FALSE(Quatf::from_unit_vectors({0, 0, 1}, {0, 0, -1}).has_value());
  // Opposite within the tolerance.
  EXPECT_FALSE(Quatd::from_unit_vectors({0, 1, 0}, {0, -1, 1e-16}).has_value());
}

TEST(QuatFromUnitVectors, QuarterTurn) {
  // With a = x and b = y the dot product is 0 and s = sqrt(2). The cross product (0, 0, 1) divided
  // by s gives z = 1/sqrt(2), and w = s/2 is the same value.
  auto q = Quatd::from_unit_vectors({1, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(q.has_value());
  expect_quat_near(*q, 0.0, 0.0, kHalfSqrt2, kHalfSqrt2, 1e-15);
  auto qf = Quatf::from_unit_vectors({1, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(qf.has_value());
  expect_quat_near(*qf, 0.0f, 0.0f, float(kHalfSqrt2), float(kHalfSqrt2), 1e-7f);
  // The rotation takes a onto b.
  auto m = Mat4d::from_quat(*q);
  auto p = m.transform_point(Point3d(1, 0, 0));
  EXPECT_NEAR(p.x(), 0.0, 1e-15);
  EXPECT_NEAR(p.y(), 1.0, 1e-15);
  EXPECT_NEAR(p.z(), 0.0, 1e-15);
}

TEST(QuatFromUnitVectors, NonFiniteInputGivesNoneWithoutFatal) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const float nanf = std::numeric_limits<float>::quiet_NaN();
  // The calls run under fatal_of, so a NaN reaching the unit-length check would appear as a report
  // instead of ending the test run.
  auto report = fatal_of([&] {
    EXPECT_FALSE(Quatd::from_unit_vectors({nan, 0, 0}, {0, 1, 0}).has_value());
    EXPECT_FALSE(Quatd::from_unit_vectors({1, 0, 0}, {0, inf, 0}).has_value());
    EXPECT_FALSE(Quatd::from_unit_vectors({nan, nan, nan}, {nan, nan, nan}).has_value());
    EXPECT_FALSE(Quatf::from_unit_vectors({0, 0, 1}, {nanf, 0, 0}).has_value());
  });
  EXPECT_FALSE(report.has_value());
}

TEST(QuatFromAxisAngle, QuarterTurnAboutY) {
  auto q = Quatd::from_axis_angle({0, 1, 0}, std::numbers::pi / 2);
  expect_quat_near(q, 0.0, std::sin(std::numbers::pi / 4), 0.0, std::cos(std::numbers::pi / 4), 1e-16);
  auto zero = Quatd::from_axis_angle({0, 1, 0}, 0.0);
  // sin(0) = 0 and cos(0) = 1, so the normalised result is exactly (0, 0, 0, 1) and exact equality
  // holds.
  EXPECT_EQ(zero, Quatd::identity());
}

TEST(QuatProduct, IdentityAndDoubling) {
  auto q = Quatd::from_axis_angle({0, 0, 1}, 0.3);
  auto p = Quatd::product(Quatd::identity(), q);
  expect_quat_near(p, q.x(), q.y(), q.z(), q.w(), 1e-16);
  auto twice = Quatd::product(q, q);
  auto expected = Quatd::from_axis_angle({0, 0, 1}, 0.6);
  expect_quat_near(twice, expected.x(), expected.y(), expected.z(), expected.w(), 1e-15);

  auto qf = Quatf::from_axis_angle({1, 0, 0}, 0.5f);
  auto twicef = Quatf::product(qf, qf);
  auto expectedf = Quatf::from_axis_angle({1, 0, 0}, 1.0f);
  expect_quat_near(twicef, expectedf.x(), expectedf.y(), expectedf.z(), expectedf.w(), 1e-6f);
}

TEST(QuatProduct, RotatesByRightOperandFirst) {
  // a (x) b applied to a vector equals applying b, then a.
  auto a = Quatd::from_axis_angle({0, 0, 1}, std::numbers::pi / 2);
  auto b = Quatd::from_axis_angle({1, 0, 0}, std::numbers::pi / 2);
  auto ab = Mat4d::from_quat(Quatd::product(a, b));
  auto seq = Mat4d::from_quat(a) * Mat4d::from_quat(b);
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(ab.m[i], seq.m[i], 1e-15) << i;
}

TEST(QuatProduct, RenormalisesSlightlyOffUnitInput) {
  // from_xyzw divides by the length first, so a long input is accepted.
  auto q = Quatd::from_xyzw(0, 0, 3, 4);
  // (0, 0, 3, 4) has length 5, so the stored components are 3/5 and 4/5.
  expect_quat_near(q, 0.0, 0.0, 0.6, 0.8, 1e-16);
  auto p = Quatd::product(q, q);
  double n = std::sqrt(p.w() * p.w() + p.v().squared_magnitude());
  // 4.5e-15 is just above the invariant's 20 x epsilon (about 4.4e-15).
  EXPECT_NEAR(n, 1.0, 4.5e-15);
}

struct InvariantCase {
  const char* name;
  double x, y, z, w;
};

class QuatInvariant : public ::testing::TestWithParam<InvariantCase> {};

TEST_P(QuatInvariant, BrokenLengthIsFatal) {
  const auto& c = GetParam();
  // Each case fails at the check. A zero input divides 0 by 0 into NaN, a NaN stays NaN, and an
  // infinite component gives inf / inf = NaN.
  auto report = fatal_of([&] { (void)Quatd::from_xyzw(c.x, c.y, c.z, c.w); });
  ASSERT_TRUE(report.has_value());
  // The report carries the assertion text and a file name containing "quat", which depends on the
  // check living in quat.cpp.
  EXPECT_EQ(report->message.rfind("assertion failed: (w * w +", 0), 0u) << report->message;
  EXPECT_NE(report->file.find("quat"), std::string::npos) << report->file;
  auto reportf = fatal_of([&] {
    (void)Quatf::from_xyzw(float(c.x), float(c.y), float(c.z), float(c.w));
  });
  EXPECT_TRUE(reportf.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuatInvariant,
    ::testing::Values(InvariantCase{"zero", 0, 0, 0, 0},
                      InvariantCase{"nan", std::numeric_limits<double>::quiet_NaN(), 0, 0, 1},
                      InvariantCase{"infinite", 0, std::numeric_limits<double>::infinity(), 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuatInvariant, AxisAngleWithNanAngleIsFatal) {
  // A NaN angle makes sin and cos NaN, so normalising cannot rescue the result and the check
  // fires.
  auto report = fatal_of([] { (void)Quatd::from_axis_angle({0, 1, 0}, std::nan("")); });
  EXPECT_TRUE(report.has_value());
}

}  // namespace
}  // namespace ostrel_math
