// The player's motion record held in State::motion: the pose at the last
// movement-key change and the movement keys held since then. Readers
// integrate the current pose from it on demand.
#pragma once

#include <chrono>
#include <cstdint>

namespace ostrel_client {

using MonoTime = std::chrono::steady_clock::time_point;

// The player's viewpoint: y is the ground height under (x, z); angles in
// radians (positive pitch looks up, positive yaw turns from +z towards -x).
struct Pose {
  float x = 0;
  float y = 0;
  float z = 0;
  float pitch = 0;
  float yaw = 0;
  bool operator==(const Pose&) const = default;
};

struct Movement {
  // Monotonic instant of the last integration.
  MonoTime last_update;
  float x = 0;
  // Ground height under (x, z) at the last integration (y points down).
  float y = 0;
  float z = 0;
  float pitch = 0;
  float yaw = 0;
  // One bit per held movement key (bit 0 Forward ... bit 7 PitchDown).
  uint8_t keys = 0;
};

}  // namespace ostrel_client
