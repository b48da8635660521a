/*
 * Tracks a walking camera as a stored pose, a bitmask of held movement keys and the time of the
 * last update. extrapolate integrates the held keys from that time up to a given instant without
 * changing anything, and follows the terrain height. change_key first folds that extrapolation
 * into the stored pose and then flips one key's bit, so each stretch of motion uses the keys held
 * during it. set_key does this under the motion record's write lock.
 */
#include "ostrel/client/input/movement.hpp"

#include <chrono>
#include <cmath>

#include "ostrel/client/state/locked.hpp"
#include "ostrel/client/state/terrain.hpp"

namespace ostrel_client {

namespace {

// +1 when only `first` is held, -1 when only `second`, 0 for both or neither.
float direction(const Movement& m, MoveKey first, MoveKey second) {
  const bool a = m.held(first), b = m.held(second);
  if (a == b) return 0.0f;
  return a ? 1.0f : -1.0f;
}

}  // namespace

// Returns zero when `to` is not after `from`. Whole seconds and the remaining nanoseconds are
// converted separately, so 2.5e9 ns gives 2 + 0.5.
float seconds_between(MonoTime from, MonoTime to) {
  if (to <= from) return 0.0f;
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
  const int64_t whole = elapsed / 1'000'000'000;
  const int64_t nanos = elapsed % 1'000'000'000;
  return static_cast<float>(whole) + static_cast<float>(nanos) * 1e-9f;
}

Pose Movement::extrapolate(MonoTime now, const Terrain& terrain) const {
  const float dt = seconds_between(last_update, now);
  const float forward = direction(*this, MoveKey::Forward, MoveKey::Backward) * dt * WALK_SPEED;
  // The sideways pair counts towards +x (the camera's right) for E.
  const float side = direction(*this, MoveKey::StrafeRight, MoveKey::StrafeLeft) * dt * WALK_SPEED;
  const float turn = direction(*this, MoveKey::TurnLeft, MoveKey::TurnRight) * dt * TURN_SPEED;
  const float tilt = direction(*this, MoveKey::PitchUp, MoveKey::PitchDown) * dt * TURN_SPEED;

  const float s = std::sin(yaw);
  const float c = std::cos(yaw);
  Pose p;
  // Forward motion runs along (-sin yaw, cos yaw) and sideways motion along (cos yaw, sin yaw). At
  // yaw 0, forward changes only z and sideways changes only x.
  p.x = (x - forward * s) + side * c;
  p.z = side * s + (forward * c + z);
  // Height is not integrated; it is taken from the terrain at the new x and z.
  p.y = terrain.height(p.x, p.z);
  p.pitch = pitch + tilt;
  if (p.pitch > HALF_PI) {
    p.pitch = HALF_PI;
  } else if (p.pitch < -HALF_PI) {
    p.pitch = -HALF_PI;
  }
  // fmod keeps the sign of its input, so yaw stays in (-TWO_PI, TWO_PI) and a negative turn stays
  // negative.
  p.yaw = std::fmod(yaw + turn, TWO_PI);
  return p;
}

void Movement::change_key(MoveKey key, bool pressed, MonoTime now, const Terrain& terrain) {
  // Motion up to `now` is integrated with the keys held before this change.
  const Pose p = extrapolate(now, terrain);
  x = p.x;
  y = p.y;
  z = p.z;
  pitch = p.pitch;
  yaw = p.yaw;
  // An instant before the stored one keeps the stored one: time never runs
  // backwards in the record.
  if (now > last_update) last_update = now;
  // The key's enum value is its bit index in `keys`.
  const auto bit = static_cast<uint8_t>(1u << static_cast<unsigned>(key));
  keys = pressed ? static_cast<uint8_t>(keys | bit) : static_cast<uint8_t>(keys & ~bit);
}

void Movement::set_key(const Locked<Movement>& motion, const Terrain& terrain, MoveKey key, bool pressed) {
  auto m = motion.write();
  m->change_key(key, pressed, std::chrono::steady_clock::now(), terrain);
}

}  // namespace ostrel_client
