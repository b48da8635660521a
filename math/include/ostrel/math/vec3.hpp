// Three-component vectors and points, single and double precision.
//
// Every operation keeps the evaluation order written here: the orbit code's
// results are compared bit for bit, and the build never contracts to FMA.
#pragma once

#include <cmath>
#include <string>
#include <type_traits>

namespace ostrel_math {

template <class F>
struct Vec3 {
  F x{};
  F y{};
  F z{};

  friend bool operator==(const Vec3&, const Vec3&) = default;

  Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  Vec3 operator-() const { return {-x, -y, -z}; }
  Vec3 operator*(F s) const { return {x * s, y * s, z * s}; }
  Vec3 operator/(F s) const { return {x / s, y / s, z / s}; }
  Vec3& operator+=(const Vec3& o) { return *this = *this + o; }
  Vec3& operator-=(const Vec3& o) { return *this = *this - o; }

  // (ax*bx + ay*by) + az*bz
  static F dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  F squared_magnitude() const { return x * x + y * y + z * z; }
  F magnitude() const { return std::sqrt(squared_magnitude()); }
  Vec3 normalized() const {
    F m = magnitude();
    return {x / m, y / m, z / m};
  }

  // Narrowing to single precision, each component rounded to nearest.
  Vec3<float> to_f32() const
    requires std::is_same_v<F, double>
  {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  }
};

template <class F>
Vec3<F> operator*(F s, const Vec3<F>& v) {
  return {s * v.x, s * v.y, s * v.z};
}

// A position. A type of its own: point - point is a vector, point + vector
// is a point.
template <class F>
struct Point3 {
  Vec3<F> coords{};

  Point3() = default;
  explicit Point3(Vec3<F> v) : coords(v) {}
  Point3(F x, F y, F z) : coords{x, y, z} {}

  F x() const { return coords.x; }
  F y() const { return coords.y; }
  F z() const { return coords.z; }

  friend bool operator==(const Point3&, const Point3&) = default;

  Vec3<F> operator-(const Point3& o) const { return coords - o.coords; }
  Point3 operator+(const Vec3<F>& v) const { return Point3(coords + v); }
  Point3 operator-(const Vec3<F>& v) const { return Point3(coords - v); }
  Point3& operator+=(const Vec3<F>& v) { return *this = *this + v; }

  Point3<float> to_f32() const
    requires std::is_same_v<F, double>
  {
    return Point3<float>(coords.to_f32());
  }
};

using Vec3f = Vec3<float>;
using Vec3d = Vec3<double>;
using Point3f = Point3<float>;
using Point3d = Point3<double>;

// Plain decimal text of a float: shortest digits that read back to the same
// value, at least one digit after the point, never an exponent ("1.0",
// "0.00001", "NaN", "inf", "-inf").
std::string plain_float_text(double v);
std::string plain_float_text(float v);

// "Vec3 { x: 1.0, y: 2.0, z: 3.0 }"
std::string debug_text(const Vec3f& v);
std::string debug_text(const Vec3d& v);
// "Point3(Vec3 { x: 1.0, y: 2.0, z: 3.0 })"
std::string debug_text(const Point3f& p);
std::string debug_text(const Point3d& p);

}  // namespace ostrel_math
