#include "ostrel/math/approx.hpp"

#include <bit>
#include <cmath>

namespace ostrel_math {

namespace {

template <class F, class I, class U>
bool approx_impl(F a, F b, F epsilon, I ulps) {
  if (a == b) return true;
  // A NaN difference fails this comparison, as it should.
  if (std::fabs(a - b) <= epsilon) return true;
  // Wrapping arithmetic through the unsigned type: signed overflow would be
  // undefined, and the comparison wants the two's-complement results.
  const I d = static_cast<I>(static_cast<U>(std::bit_cast<I>(a)) - static_cast<U>(std::bit_cast<I>(b)));
  const I neg = static_cast<I>(U(0) - static_cast<U>(ulps));
  return neg <= d && d <= ulps;
}

}  // namespace

bool approx_eq(float a, float b, float epsilon, int32_t ulps) {
  return approx_impl<float, int32_t, uint32_t>(a, b, epsilon, ulps);
}

bool approx_eq(double a, double b, double epsilon, int64_t ulps) {
  return approx_impl<double, int64_t, uint64_t>(a, b, epsilon, ulps);
}

}  // namespace ostrel_math
