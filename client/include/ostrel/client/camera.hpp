// The player's camera held in State::camera: field of view, surface size,
// view matrix and its inverse, and six culling planes.
#pragma once

#include <array>
#include <cstdint>

#include "ostrel/client/movement.hpp"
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
};

struct Camera {
  // World to camera for a pose: the rotation of (pitch about -x) after (yaw
  // about +y), single precision, and the translation -R (x, y, z). The camera
  // looks along its +z axis, +x to the right, y down.
  static Mat4f view_matrix(const Pose& pose);
};

}  // namespace ostrel_client
