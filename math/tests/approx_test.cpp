/*
 * Table-driven checks of approx_eq in both precisions. Each case gives the two values, the
 * absolute epsilon, the ulp bound and the expected answer, and each case is checked in both
 * argument orders. Together the cases reach every exit of approx_eq: exact equality, the epsilon
 * test, the bit-distance test and the wraparound of the bit difference.
 */
#include "ostrel/math/approx.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ostrel_math {
namespace {

struct F32Case {
  const char* name;
  float a, b, epsilon;
  int32_t ulps;
  bool expected;
};

// denorm_min has bit pattern 1, the smallest positive value, so it and its negation sit at
// opposite ends of the signed integer range.
const float kMinSub = std::numeric_limits<float>::denorm_min();
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

class ApproxF32 : public ::testing::TestWithParam<F32Case> {};

TEST_P(ApproxF32, Answers) {
  const auto& c = GetParam();
  EXPECT_EQ(approx_eq(c.a, c.b, c.epsilon, c.ulps), c.expected) << c.name;
  // The relation is symmetric for every case here.
  EXPECT_EQ(approx_eq(c.b, c.a, c.epsilon, c.ulps), c.expected) << c.name;
}

// In subnormals_opposite_sign_eps0 the patterns 1 and INT32_MIN + 1 differ by 2^31, which wraps to
// INT32_MIN and falls outside [-10, 10], so only the epsilon variant passes. Infinity's bits are
// those of max plus one, hence inf_vs_max_1ulp. In opposite_ones_wrap_to_min the sign bit alone
// separates 1 and -1, so the difference wraps to INT32_MIN in both orders, and even a bound of
// INT32_MAX only spans INT32_MIN + 1 to INT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApproxF32,
    ::testing::Values(
        F32Case{"zero_vs_negative_zero", 0.0f, -0.0f, 0.0f, 0, true},
        F32Case{"next_above_one_1ulp", 1.0f, std::nextafter(1.0f, 2.0f), 0.0f, 1, true},
        F32Case{"two_ulps_apart_ulps1", 1.0f, std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f), 0.0f, 1, false},
        F32Case{"two_ulps_apart_ulps2", 1.0f, std::nextafter(std::nextafter(1.0f, 2.0f), 2.0f), 0.0f, 2, true},
        F32Case{"subnormals_opposite_sign_eps0", kMinSub, -kMinSub, 0.0f, 10, false},
        F32Case{"subnormals_opposite_sign_eps", kMinSub, -kMinSub, 1e-30f, 0, true},
        F32Case{"inf_inf", kInf, kInf, 0.0f, 0, true},
        F32Case{"inf_vs_max_1ulp", kInf, std::numeric_limits<float>::max(), 0.0f, 1, true},
        F32Case{"inf_vs_max_0ulp", kInf, std::numeric_limits<float>::max(), 0.0f, 0, false},
        F32Case{"inf_vs_neg_inf", kInf, -kInf, 0.0f, 1000, false},
        F32Case{"nan_same_bits", kNaN, kNaN, 0.0f, 0, true},
        F32Case{"nan_vs_one", kNaN, 1.0f, 1.0f, 999999, false},
        F32Case{"nan_vs_zero", kNaN, 0.0f, 1.0f, 999999, false},
        F32Case{"within_epsilon", 1.0f, 1.5f, 0.5f, 0, true},
        F32Case{"outside_epsilon", 1.0f, 1.5f, 0.25f, 0, false},
        F32Case{"opposite_signs_small_ulps", 1.0f, -1.0f, 0.0f, 100, false},
        F32Case{"opposite_ones_wrap_to_min", 1.0f, -1.0f, 0.0f, std::numeric_limits<int32_t>::max(), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct F64Case {
  const char* name;
  double a, b, epsilon;
  int64_t ulps;
  bool expected;
};

class ApproxF64 : public ::testing::TestWithParam<F64Case> {};

TEST_P(ApproxF64, Answers) {
  const auto& c = GetParam();
  EXPECT_EQ(approx_eq(c.a, c.b, c.epsilon, c.ulps), c.expected) << c.name;
  EXPECT_EQ(approx_eq(c.b, c.a, c.epsilon, c.ulps), c.expected) << c.name;
}

const double kMinSubD = std::numeric_limits<double>::denorm_min();
const double kInfD = std::numeric_limits<double>::infinity();
const double kNaND = std::numeric_limits<double>::quiet_NaN();

// In unit_check_tolerance, 1 + 4e-15 lies about 18 ulps above 1, inside both the 20-ulp bound and
// 20 x epsilon (about 4.4e-15), the limits the quaternion check uses.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApproxF64,
    ::testing::Values(
        F64Case{"zero_vs_negative_zero", 0.0, -0.0, 0.0, 0, true},
        F64Case{"next_above_one_1ulp", 1.0, std::nextafter(1.0, 2.0), 0.0, 1, true},
        F64Case{"two_ulps_apart_ulps1", 1.0, std::nextafter(std::nextafter(1.0, 2.0), 2.0), 0.0, 1, false},
        F64Case{"subnormals_opposite_sign_eps0", kMinSubD, -kMinSubD, 0.0, 10, false},
        F64Case{"subnormals_opposite_sign_eps", kMinSubD, -kMinSubD, 1e-30, 0, true},
        F64Case{"inf_inf", kInfD, kInfD, 0.0, 0, true},
        F64Case{"inf_vs_max_1ulp", kInfD, std::numeric_limits<double>::max(), 0.0, 1, true},
        F64Case{"nan_same_bits", kNaND, kNaND, 0.0, 0, true},
        F64Case{"nan_vs_one", kNaND, 1.0, 1.0, 999999, false},
        F64Case{"unit_check_tolerance", 1.0, 1.0 + 4.0e-15, 20.0 * std::numeric_limits<double>::epsilon(), 20, true},
        F64Case{"opposite_ones_wrap_to_min", 1.0, -1.0, 0.0, std::numeric_limits<int64_t>::max(), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel_math
