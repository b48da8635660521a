// 4x4 matrices in column-major order (element of row r, column c at index
// 4c + r), multiplying column vectors on their right. Translation lives in
// elements 12 to 14.
#pragma once

#include <array>

#include "ostrel/math/quat.hpp"
#include "ostrel/math/vec3.hpp"

namespace ostrel_math {

template <class F>
struct Mat4 {
  std::array<F, 16> m{};

  static Mat4 identity() {
    Mat4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = F(1);
    return r;
  }

  // Identity rotation with translation t.
  static Mat4 translation(const Vec3<F>& t) {
    Mat4 r = identity();
    r.m[12] = t.x;
    r.m[13] = t.y;
    r.m[14] = t.z;
    return r;
  }

  // The rotation matrix of q (rotates column vectors as q v q* does).
  static Mat4 from_quat(const Quat<F>& q) {
    const F x = q.x(), y = q.y(), z = q.z(), w = q.w();
    const F one = F(1), two = F(2);
    Mat4 r;
    r.m = {one - two * (y * y + z * z), two * (x * y + z * w),       two * (x * z - y * w),       F(0),
           two * (x * y - z * w),       one - two * (x * x + z * z), two * (y * z + x * w),       F(0),
           two * (x * z + y * w),       two * (y * z - x * w),       one - two * (x * x + y * y), F(0),
           F(0),                        F(0),                        F(0),                        one};
    return r;
  }

  F at(int row, int col) const { return m[static_cast<size_t>(4 * col + row)]; }

  friend bool operator==(const Mat4&, const Mat4&) = default;

  // The ordinary matrix product, each element summed over k = 0..3 in order.
  Mat4 operator*(const Mat4& b) const {
    Mat4 r;
    for (size_t c = 0; c < 4; ++c) {
      for (size_t row = 0; row < 4; ++row) {
        r.m[4 * c + row] = m[row] * b.m[4 * c] + m[4 + row] * b.m[4 * c + 1] + m[8 + row] * b.m[4 * c + 2] +
                           m[12 + row] * b.m[4 * c + 3];
      }
    }
    return r;
  }

  // First three components of M x (x, y, z, 1); no division by the fourth.
  Point3<F> transform_point(const Point3<F>& p) const {
    const F x = p.x(), y = p.y(), z = p.z();
    return Point3<F>(m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                     m[2] * x + m[6] * y + m[10] * z + m[14]);
  }

  // Element by element to single precision, order kept, rounded to nearest.
  Mat4<float> to_f32() const
    requires std::is_same_v<F, double>
  {
    Mat4<float> r;
    for (size_t i = 0; i < 16; ++i) r.m[i] = static_cast<float>(m[i]);
    return r;
  }
};

using Mat4f = Mat4<float>;
using Mat4d = Mat4<double>;

}  // namespace ostrel_math
