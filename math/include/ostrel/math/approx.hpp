// Tolerant float comparison: equal, within an absolute epsilon, or within a
// number of units in the last place. The quaternion unit-length invariant
// rests on it.
#pragma once

#include <cstdint>

namespace ostrel_math {

// True when a == b (IEEE: +0 equals -0, NaN equals nothing), or
// |a - b| <= epsilon, or the bit patterns taken as signed integers differ by
// at most `ulps` (wrapping difference). There is deliberately no sign test:
// values of opposite sign lie far apart as integers, and two NaNs with the
// same bits compare equal here.
bool approx_eq(float a, float b, float epsilon, int32_t ulps);
bool approx_eq(double a, double b, double epsilon, int64_t ulps);

}  // namespace ostrel_math
