/*
 * Builds the debug texts of vectors and points from the plain text of each component.
 * ostrel::float_display supplies the digits, and this code only adds a missing fractional part.
 */
#include <cmath>
#include <string>

#include "ostrel/base/text.hpp"
#include "ostrel/math/vec3.hpp"

namespace ostrel_math {

namespace {

template <class F>
std::string plain_impl(F v) {
  std::string s = ostrel::float_display(v);
  // A finite value whose text has no point gains ".0" ("1.0", "100000000000000000.0" in the
  // tests), while "inf" and "NaN" are left alone because they are not finite.
  if (std::isfinite(v) && s.find('.') == std::string::npos) s += ".0";
  return s;
}

template <class F>
std::string vec_impl(const Vec3<F>& v) {
  return "Vec3 { x: " + plain_impl(v.x) + ", y: " + plain_impl(v.y) + ", z: " + plain_impl(v.z) + " }";
}

}  // namespace

std::string plain_float_text(double v) { return plain_impl(v); }
std::string plain_float_text(float v) { return plain_impl(v); }
std::string debug_text(const Vec3f& v) { return vec_impl(v); }
std::string debug_text(const Vec3d& v) { return vec_impl(v); }
std::string debug_text(const Point3f& p) { return "Point3(" + vec_impl(p.coords) + ")"; }
std::string debug_text(const Point3d& p) { return "Point3(" + vec_impl(p.coords) + ")"; }

}  // namespace ostrel_math
