// The player's motion record held in State::motion: the pose at the last
// movement-key change and the movement keys held since then. Readers
// integrate the current pose from it on demand: between two key changes the
// velocity is constant, so the integration is exact and needs no per-tick
// state.
//
// Single precision throughout, operations in the order written (the build
// forbids contraction): the pose is part of the program's behaviour.
#pragma once

#include <chrono>
#include <cstdint>

namespace ostrel_client {

template <class T>
class Locked;
class Terrain;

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

// The bit numbers of Movement::keys.
enum class MoveKey : uint8_t {
  Forward = 0,      // W, Up
  Backward = 1,     // S, Down
  TurnLeft = 2,     // A, Left
  TurnRight = 3,    // D, Right
  StrafeLeft = 4,   // Q
  StrafeRight = 5,  // E
  PitchUp = 6,      // PageUp
  PitchDown = 7,    // PageDown
};

struct Movement {
  // Walking speed, world units per second (forward, backward, sideways).
  static constexpr float WALK_SPEED = 15.0f;
  // Turning and pitching speed, radians per second.
  static constexpr float TURN_SPEED = 1.6f;
  static constexpr float HALF_PI = 1.5707964f;
  static constexpr float TWO_PI = 6.2831855f;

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

  bool held(MoveKey key) const { return (keys >> static_cast<unsigned>(key) & 1u) != 0; }

  // The pose the record gives at `now`: the held keys acting for the time
  // since last_update, walking along the stored yaw (not the turned one),
  // y the terrain height at the new (x, z), pitch limited to [-pi/2, pi/2],
  // yaw wrapped by fmodf (keeping the sign of yaw + turn). An instant before
  // last_update counts as no time at all. The record is not changed.
  Pose extrapolate(MonoTime now, const Terrain& terrain) const;

  // Integrates up to `now` with the keys held so far, stores the pose and the
  // instant, then sets (pressed) or clears the key's bit. The caller holds
  // the write lock.
  void change_key(MoveKey key, bool pressed, MonoTime now, const Terrain& terrain);

  // change_key at the current monotonic instant, read under the write lock
  // of `motion`, which is held for the whole integration (the terrain
  // lookup included).
  static void set_key(const Locked<Movement>& motion, const Terrain& terrain, MoveKey key, bool pressed);
};

// dt of the integration: the whole seconds as f32 plus the nanoseconds as
// f32 times 1e-9; zero when `to` lies before `from`.
float seconds_between(MonoTime from, MonoTime to);

}  // namespace ostrel_client
