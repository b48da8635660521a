/*
 * Provides the unit-length check that Quat calls after each normalisation: the length is
 * recomputed from the components and compared with 1 by approx_eq, and a miss raises the fatal
 * report.
 */
#include "ostrel/math/quat.hpp"

#include <cmath>
#include <limits>

#include "ostrel/base/fatal.hpp"

namespace ostrel_math {

namespace {

template <class F, class I>
void check_impl(const Vec3<F>& v, F w) {
  const F n = std::sqrt(w * w + v.squared_magnitude());
  OSTREL_ASSERT(approx_eq(n, F(1), F(20) * std::numeric_limits<F>::epsilon(), I(20)),
                "assertion failed: (w * w + v.squared_magnitude()).sqrt().approx_eq(1.0, 20.0 * EPSILON, 20)");
}

}  // namespace

void check_unit_length(const Vec3f& v, float w) { check_impl<float, int32_t>(v, w); }
void check_unit_length(const Vec3d& v, double w) { check_impl<double, int64_t>(v, w); }

}  // namespace ostrel_math
