/*
 * Builds a view matrix from a pose: a rotation made from half-angle quaternions for yaw and pitch,
 * then translation entries that undo the pose's position.
 */
#include "ostrel/client/camera.hpp"

#include <cmath>

#include "ostrel/math/quat.hpp"

namespace ostrel_client {

Mat4f Camera::view_matrix(const Pose& pose) {
  using ostrel_math::Quatf;
  const Quatf yaw = Quatf::from_xyzw(0.0f, std::sin(pose.yaw / 2.0f), 0.0f, std::cos(pose.yaw / 2.0f));
  // The sine takes -pitch while the cosine takes pitch; cosine being even, this is a rotation by
  // -pitch about x.
  const Quatf pitch = Quatf::from_xyzw(std::sin(-pose.pitch / 2.0f), 0.0f, 0.0f, std::cos(pose.pitch / 2.0f));
  Mat4f m = Mat4f::from_quat(Quatf::product(pitch, yaw));
  for (size_t row = 0; row < 3; ++row) {
    m.m[12 + row] = -(m.m[row] * pose.x + m.m[4 + row] * pose.y + m.m[8 + row] * pose.z);
  }
  return m;
}

}  // namespace ostrel_client
