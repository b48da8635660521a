// Unit quaternions (vector part v = x, y, z, then scalar part w), single and
// double precision.
//
// Invariant: unit length. Every constructor and every product divides by the
// norm and then checks the length with approx_eq (20 x machine epsilon, 20
// ulps); a violation is a fatal error of the calling thread. After the
// division only non-finite components or a zero norm can fail the check.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

#include "ostrel/math/approx.hpp"
#include "ostrel/math/vec3.hpp"

namespace ostrel_math {

// The unit-length check, kept in quat.cpp so that its fatal report names
// that file.
void check_unit_length(const Vec3f& v, float w);
void check_unit_length(const Vec3d& v, double w);

template <class F>
class Quat {
 public:
  // The identity rotation (0, 0, 0, 1).
  Quat() : v_{F(0), F(0), F(0)}, w_(F(1)) {}
  static Quat identity() { return Quat(); }

  // (x, y, z, w) divided by its length, then checked.
  static Quat from_xyzw(F x, F y, F z, F w) { return normalized(x, y, z, w); }

  // Rotation by `angle` radians about the unit `axis`.
  static Quat from_axis_angle(const Vec3<F>& axis, F angle) {
    F h = angle * F(0.5);
    Vec3<F> v = axis * std::sin(h);
    return normalized(v.x, v.y, v.z, std::cos(h));
  }

  // The shortest rotation taking unit vector a onto unit vector b: the
  // identity when they match within 10 ulps or 10 x machine epsilon per
  // component, none when they are opposite (no unique rotation) or when an
  // input is not finite.
  static std::optional<Quat> from_unit_vectors(const Vec3<F>& a, const Vec3<F>& b);

  // Hamilton product a (x) b: rotating by it rotates by b first, then by a.
  static Quat product(const Quat& a, const Quat& b) {
    F x1 = a.x(), y1 = a.y(), z1 = a.z(), w1 = a.w();
    F x2 = b.x(), y2 = b.y(), z2 = b.z(), w2 = b.w();
    F x = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
    F y = w1 * y2 + y1 * w2 + z1 * x2 - x1 * z2;
    F z = w1 * z2 + z1 * w2 + x1 * y2 - y1 * x2;
    F w = w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2;
    return normalized(x, y, z, w);
  }

  const Vec3<F>& v() const { return v_; }
  F x() const { return v_.x; }
  F y() const { return v_.y; }
  F z() const { return v_.z; }
  F w() const { return w_; }

  friend bool operator==(const Quat&, const Quat&) = default;

 private:
  Quat(Vec3<F> v, F w) : v_(v), w_(w) {}

  static Quat normalized(F x, F y, F z, F w) {
    F n = std::sqrt(x * x + y * y + z * z + w * w);
    Quat q(Vec3<F>{x / n, y / n, z / n}, w / n);
    check_unit_length(q.v_, q.w_);
    return q;
  }

  Vec3<F> v_;
  F w_;
};

template <class F>
std::optional<Quat<F>> Quat<F>::from_unit_vectors(const Vec3<F>& a, const Vec3<F>& b) {
  // Non-finite input has no rotation; without this guard it would reach the
  // unit-length invariant and stop the thread.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) || !std::isfinite(b.x) ||
      !std::isfinite(b.y) || !std::isfinite(b.z)) {
    return std::nullopt;
  }
  using Bits = std::conditional_t<std::is_same_v<F, float>, int32_t, int64_t>;
  const F eps = std::numeric_limits<F>::epsilon() * F(10);
  const Bits ulps = 10;
  if (approx_eq(a.x, b.x, eps, ulps) && approx_eq(a.y, b.y, eps, ulps) && approx_eq(a.z, b.z, eps, ulps)) {
    return Quat();
  }
  if (approx_eq(a.x, -b.x, eps, ulps) && approx_eq(a.y, -b.y, eps, ulps) && approx_eq(a.z, -b.z, eps, ulps)) {
    return std::nullopt;
  }
  F d = Vec3<F>::dot(a, b);
  if (d == F(-1)) return std::nullopt;
  F s = std::sqrt((d + F(1)) * F(2));
  Vec3<F> v = Vec3<F>::cross(a, b) / s;
  return normalized(v.x, v.y, v.z, s * F(0.5));
}

using Quatf = Quat<float>;
using Quatd = Quat<double>;

}  // namespace ostrel_math
