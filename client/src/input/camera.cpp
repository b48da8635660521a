/*
 * Turns a camera pose of position, yaw and pitch into view and inverse view matrices, and keeps
 * six world-space frustum planes for culling points. set_pose has to write inverse_view before
 * update_frustum runs, because the planes are built by carrying camera-space planes through that
 * matrix. The side planes depend on fov, width and height, so a change to any of them needs
 * another call to update_frustum. stepped_fov moves the field of view by one step within fixed
 * limits.
 */
#include "ostrel/client/input/camera.hpp"

#include <cmath>

#include "ostrel/math/quat.hpp"

namespace ostrel_client {

namespace {

struct Vec4 {
  float x, y, z, w;
};

// m x v, each row summed over the columns in order.
Vec4 transform(const Mat4f& m, const Vec4& v) {
  Vec4 r{};
  float* out[4] = {&r.x, &r.y, &r.z, &r.w};
  for (size_t row = 0; row < 4; ++row) {
    *out[row] = m.m[row] * v.x + m.m[4 + row] * v.y + m.m[8 + row] * v.z + m.m[12 + row] * v.w;
  }
  return r;
}

// A camera-space plane through `point` with `normal`, in world coordinates.
FrustumPlane world_plane(const Mat4f& inverse_view, const Vec4& normal, const Vec4& point) {
  const Vec4 n = transform(inverse_view, normal);
  const Vec4 p = transform(inverse_view, point);
  // Chooses d so that the transformed point lies on the plane, giving n·p + d = 0. For example,
  // normal (0,0,1) through z = NEAR under the identity gives d = -NEAR.
  const float d = -((n.x * p.x + n.y * p.y) + n.z * p.z);
  return FrustumPlane{n.x, n.y, n.z, d};
}

}  // namespace

// The rotation is pitch applied after yaw, with pitch negated about x. The translation column is
// minus the rotated position, so the camera's position maps to the origin.
Mat4f Camera::view_matrix(const Pose& pose) {
  using ostrel_math::Quatf;
  const Quatf yaw = Quatf::from_xyzw(0.0f, std::sin(pose.yaw / 2.0f), 0.0f, std::cos(pose.yaw / 2.0f));
  const Quatf pitch = Quatf::from_xyzw(std::sin(-pose.pitch / 2.0f), 0.0f, 0.0f, std::cos(pose.pitch / 2.0f));
  Mat4f m = Mat4f::from_quat(Quatf::product(pitch, yaw));
  for (size_t row = 0; row < 3; ++row) {
    m.m[12 + row] = -(m.m[row] * pose.x + m.m[4 + row] * pose.y + m.m[8 + row] * pose.z);
  }
  return m;
}

// Undoes view_matrix by applying the opposite rotations in reverse order. The translation column
// is the position itself.
Mat4f Camera::inverse_view_matrix(const Pose& pose) {
  using ostrel_math::Quatf;
  const Quatf yaw = Quatf::from_xyzw(0.0f, std::sin(-pose.yaw / 2.0f), 0.0f, std::cos(-pose.yaw / 2.0f));
  const Quatf pitch = Quatf::from_xyzw(std::sin(pose.pitch / 2.0f), 0.0f, 0.0f, std::cos(pose.pitch / 2.0f));
  Mat4f m = Mat4f::from_quat(Quatf::product(yaw, pitch));
  m.m[12] = pose.x;
  m.m[13] = pose.y;
  m.m[14] = pose.z;
  return m;
}

void CameraState::set_pose(const Pose& pose) {
  view = Camera::view_matrix(pose);
  inverse_view = Camera::inverse_view_matrix(pose);
  update_frustum();
}

void CameraState::update_frustum() {
  // a is half the horizontal angle and b is half of fov divided by aspect. For example, fov 1.6 at
  // 1600x900 gives aspect about 1.78 and b = 0.45.
  const float a = fov / 2.0f;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float b = (fov / aspect) / 2.0f;
  const float ca = std::cos(a), sa = std::sin(a);
  const float cb = std::cos(b), sb = std::sin(b);
  const Vec4 eye{0.0f, 0.0f, 0.0f, 1.0f};
  // A positive distance means inside. The near plane faces +z and the far plane faces -z, and the
  // four side planes pass through the eye.
  frustum[0] = world_plane(inverse_view, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, NEAR_PLANE, 1.0f});
  frustum[1] = world_plane(inverse_view, {0.0f, 0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, FAR_PLANE, 1.0f});
  frustum[2] = world_plane(inverse_view, {-ca, 0.0f, sa, 0.0f}, eye);
  frustum[3] = world_plane(inverse_view, {ca, 0.0f, sa, 0.0f}, eye);
  frustum[4] = world_plane(inverse_view, {0.0f, cb, sb, 0.0f}, eye);
  frustum[5] = world_plane(inverse_view, {0.0f, -cb, sb, 0.0f}, eye);
}

// A point is rejected as soon as any plane puts it more than `margin` on its negative side. With
// margin 1, a point 0.5 behind the near plane still counts as inside.
bool CameraState::contains_point(float x, float y, float z, float margin) const {
  for (const FrustumPlane& p : frustum) {
    const float distance = ((p.x * x + p.y * y) + p.z * z) + p.d;
    if (distance < -margin) return false;
  }
  return true;
}

float CameraState::stepped_fov(float fov, bool wider) {
  // Moves by one FOV_STEP and clamps to [MIN_FOV, MAX_FOV], so further presses at a limit leave
  // the value there.
  float f = fov + (wider ? FOV_STEP : -FOV_STEP);
  if (f > MAX_FOV) {
    f = MAX_FOV;
  } else if (f < MIN_FOV) {
    f = MIN_FOV;
  }
  return f;
}

}  // namespace ostrel_client
