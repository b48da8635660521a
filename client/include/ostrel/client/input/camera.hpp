// The player's camera held in State::camera: field of view, surface size,
// view matrix and its inverse, and six culling planes.
//
// Camera axes: the camera looks along its +z axis, +x to the right, y down as
// in the world. Single precision, operations in the order written.
#pragma once

#include <array>
#include <cstdint>

#include "ostrel/client/input/movement.hpp"
#include "ostrel/math/mat4.hpp"

namespace ostrel_client {

using ostrel_math::Mat4f;

// A plane n.p + d = 0 in world coordinates; p is inside when n.p + d >= 0.
struct FrustumPlane {
  float x = 0;
  float y = 0;
  float z = 0;
  float d = 0;
  bool operator==(const FrustumPlane&) const = default;
};

struct CameraState {
  // Distances of the near and far planes (the projection uses the same).
  static constexpr float NEAR_PLANE = 0.25f;
  static constexpr float FAR_PLANE = 10000.0f;
  // Limits of the field of view kept by the F3/F4 keys, and their step.
  static constexpr float MIN_FOV = 0.7853982f;  // pi/4
  static constexpr float MAX_FOV = 1.5707964f;  // pi/2
  static constexpr float FOV_STEP = 0.008726646f;  // half a degree

  // Horizontal field of view, radians.
  float fov = 1.0471976f;
  // Surface size in pixels.
  uint32_t width = 0;
  uint32_t height = 0;
  // World to camera, and camera to world.
  Mat4f view = Mat4f::identity();
  Mat4f inverse_view = Mat4f::identity();
  // Near, far, +x side, -x side, -y side, +y side (camera axes).
  std::array<FrustumPlane, 6> frustum{};

  // view and inverse_view of the pose, then update_frustum. The caller holds
  // the write lock.
  void set_pose(const Pose& pose);

  // The six planes from fov, width, height and inverse_view: the camera-space
  // planes (their normals turned as directions, their points as positions)
  // with d = -(normal . point). The vertical half angle is the horizontal
  // one scaled by the aspect, not the projection's exact one. A size of zero
  // gives planes that are not numbers (and cull nothing). The caller holds
  // the write lock.
  void update_frustum();

  // True when the point is inside all six planes, each widened by `margin`:
  // false at the first plane whose n.p + d lies below -margin; a value that
  // is not a number does not count as below. The caller holds a lock.
  bool contains_point(float x, float y, float z, float margin) const;

  // The field of view one key step further (+FOV_STEP up, -FOV_STEP down),
  // limited to [MIN_FOV, MAX_FOV].
  static float stepped_fov(float fov, bool wider);
};

struct Camera {
  // World to camera for a pose: the rotation of (pitch about -x) after (yaw
  // about +y), single precision, and the translation -R (x, y, z). The camera
  // looks along its +z axis, +x to the right, y down.
  static Mat4f view_matrix(const Pose& pose);
  // Camera to world: the transposed rotation Ry(-yaw) x Rx(pitch), built
  // from its own pair of turns (pitch about +x first, then -yaw about +y),
  // and the translation (x, y, z).
  static Mat4f inverse_view_matrix(const Pose& pose);
};

}  // namespace ostrel_client
