#include "ostrel/client/input/movement.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <thread>
#include <vector>

#include "ostrel/client/state/locked.hpp"
#include "ostrel/client/state/terrain.hpp"
#include "ostrel/math/approx.hpp"

namespace ostrel_client {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Results of sin, cos and fmod of such results may differ by a unit in the
// last place between mathematics libraries.
::testing::AssertionResult within_2_ulp(float actual, float expected) {
  if (ostrel_math::approx_eq(actual, expected, 0.0f, 2)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " is not within 2 ulp of " << expected;
}

// A terrain whose sample at (column, row) is 8 x column + row, so that every
// point has its own height.
const Terrain& sloped_terrain() {
  static const Terrain terrain = [] {
    std::vector<uint8_t> data(Terrain::GRID_BYTES);
    for (uint32_t row = 0; row < Terrain::GRID_SIZE; ++row) {
      for (uint32_t col = 0; col < Terrain::GRID_SIZE; ++col) {
        const uint16_t v = static_cast<uint16_t>(8 * col + row);
        const size_t at = 2 * (size_t{col} + size_t{row} * Terrain::GRID_SIZE);
        data[at] = static_cast<uint8_t>(v & 0xff);
        data[at + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
    return Terrain(std::move(data));
  }();
  return terrain;
}

// An arbitrary instant for the tests that pass every instant themselves.
const MonoTime kT0 = MonoTime{} + seconds(1000);

Movement holding(std::initializer_list<MoveKey> keys, float yaw = 0.0f) {
  Movement m;
  m.last_update = kT0;
  m.yaw = yaw;
  for (MoveKey k : keys) m.keys = static_cast<uint8_t>(m.keys | (1u << static_cast<unsigned>(k)));
  return m;
}

TEST(MovementTime, SecondsBetweenInstants) {
  struct Case {
    nanoseconds elapsed;
    float seconds;
  };
  const Case cases[] = {
      {seconds(10), 10.0f},
      {seconds(0), 0.0f},
      {nanoseconds(1), 1e-9f},
      {milliseconds(2250), 2.0f + 250000000.0f * 1e-9f},
      {nanoseconds(3'999'999'999), 3.0f + 999999999.0f * 1e-9f},
      {nanoseconds(-5), 0.0f},  // an earlier instant is no time at all
  };
  for (const Case& c : cases) EXPECT_EQ(seconds_between(kT0, kT0 + c.elapsed), c.seconds) << c.elapsed.count();
}

TEST(MovementExtrapolate, NoKeyKeepsThePoseOnTheGround) {
  Movement m = holding({});
  m.x = 3.0f;
  m.z = -7.0f;
  m.pitch = 0.25f;
  m.yaw = -1.0f;
  const Pose p = m.extrapolate(kT0 + seconds(30), sloped_terrain());
  EXPECT_EQ(p.x, 3.0f);
  EXPECT_EQ(p.z, -7.0f);
  EXPECT_EQ(p.pitch, 0.25f);
  EXPECT_EQ(p.yaw, -1.0f);
  // The stored y (0 before the first key event) is not used: the ground
  // height at the position is.
  EXPECT_EQ(p.y, sloped_terrain().height(3.0f, -7.0f));
  EXPECT_NE(p.y, 0.0f);
}

TEST(MovementExtrapolate, EachKeyOverTwoSeconds) {
  struct Case {
    const char* name;
    std::initializer_list<MoveKey> keys;
    float x, z, pitch, yaw;
  };
  const Case cases[] = {
      {"W walks towards +z", {MoveKey::Forward}, 0.0f, 30.0f, 0.0f, 0.0f},
      {"S walks towards -z", {MoveKey::Backward}, 0.0f, -30.0f, 0.0f, 0.0f},
      {"Q steps towards -x", {MoveKey::StrafeLeft}, -30.0f, 0.0f, 0.0f, 0.0f},
      {"E steps towards +x", {MoveKey::StrafeRight}, 30.0f, 0.0f, 0.0f, 0.0f},
      {"A turns left", {MoveKey::TurnLeft}, 0.0f, 0.0f, 0.0f, 3.2f},
      {"D turns right", {MoveKey::TurnRight}, 0.0f, 0.0f, 0.0f, -3.2f},
      {"PageUp looks up", {MoveKey::PitchUp}, 0.0f, 0.0f, 1.5707964f, 0.0f},  // 3.2 limited
      {"PageDown looks down", {MoveKey::PitchDown}, 0.0f, 0.0f, -1.5707964f, 0.0f},
      {"W and S cancel", {MoveKey::Forward, MoveKey::Backward}, 0.0f, 0.0f, 0.0f, 0.0f},
      {"Q and E cancel", {MoveKey::StrafeLeft, MoveKey::StrafeRight}, 0.0f, 0.0f, 0.0f, 0.0f},
      {"A and D cancel", {MoveKey::TurnLeft, MoveKey::TurnRight}, 0.0f, 0.0f, 0.0f, 0.0f},
      {"PageUp and PageDown cancel", {MoveKey::PitchUp, MoveKey::PitchDown}, 0.0f, 0.0f, 0.0f, 0.0f},
      {"all eight cancel", {MoveKey::Forward, MoveKey::Backward, MoveKey::TurnLeft, MoveKey::TurnRight,
                            MoveKey::StrafeLeft, MoveKey::StrafeRight, MoveKey::PitchUp, MoveKey::PitchDown},
       0.0f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pose p = holding(c.keys).extrapolate(kT0 + seconds(2), sloped_terrain());
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.z, c.z);
    EXPECT_EQ(p.pitch, c.pitch);
    EXPECT_EQ(p.yaw, c.yaw);
    EXPECT_EQ(p.y, sloped_terrain().height(c.x, c.z));
  }
}

TEST(MovementExtrapolate, WalksAlongTheStoredYawWhileTurning) {
  // W and A for one second from yaw 1: the walk follows yaw 1, not the
  // turned view (sin 1 = 0.84147098, cos 1 = 0.54030231).
  const Pose p = holding({MoveKey::Forward, MoveKey::TurnLeft}, 1.0f).extrapolate(kT0 + seconds(1), sloped_terrain());
  EXPECT_TRUE(within_2_ulp(p.x, -15.0f * 0.84147098f));
  EXPECT_TRUE(within_2_ulp(p.z, 15.0f * 0.54030231f));
  EXPECT_EQ(p.yaw, 1.0f + 1.6f);
  // E at yaw pi/2 (looking along -x) steps to the camera's right,
  // (cos yaw, 0, sin yaw) = (0, 0, 1).
  const Pose side = holding({MoveKey::StrafeRight}, 1.5707964f).extrapolate(kT0 + seconds(1), sloped_terrain());
  EXPECT_NEAR(side.x, 0.0f, 1e-5f);
  EXPECT_TRUE(within_2_ulp(side.z, 15.0f));
}

TEST(MovementExtrapolate, YawWrapsKeepingItsSign) {
  // Ten seconds of A from yaw 0: the remainder of 16 by 2 pi; of D, its
  // negative.
  EXPECT_TRUE(within_2_ulp(holding({MoveKey::TurnLeft}).extrapolate(kT0 + seconds(10), sloped_terrain()).yaw,
                           3.4336290f));
  EXPECT_TRUE(within_2_ulp(holding({MoveKey::TurnRight}).extrapolate(kT0 + seconds(10), sloped_terrain()).yaw,
                           -3.4336290f));
  // From -6, one second of D: -7.6 wraps to -1.3168145, still negative.
  const float yaw = holding({MoveKey::TurnRight}, -6.0f).extrapolate(kT0 + seconds(1), sloped_terrain()).yaw;
  EXPECT_LT(yaw, 0.0f);
  EXPECT_TRUE(within_2_ulp(yaw, -1.3168145f));
}

TEST(MovementExtrapolate, PitchStaysAtItsLimitForAnyDuration) {
  for (auto held : {seconds(1), seconds(60), seconds(3600 * 24)}) {
    EXPECT_EQ(holding({MoveKey::PitchUp}).extrapolate(kT0 + held, sloped_terrain()).pitch, 1.5707964f);
    EXPECT_EQ(holding({MoveKey::PitchDown}).extrapolate(kT0 + held, sloped_terrain()).pitch, -1.5707964f);
  }
  // Below the limit the tilt is exact: half a second is 0.8 rad.
  EXPECT_EQ(holding({MoveKey::PitchUp}).extrapolate(kT0 + milliseconds(500), sloped_terrain()).pitch, 0.8f);
}

TEST(MovementExtrapolate, WalkingHeightFromTheTerrain) {
  // On a grid point the height is that sample's: x = 0.5, z = 0.5 is column
  // 257, row 256, sample 8 x 257 + 256 = 2312: 30 - 2312 / 2048.
  Movement m = holding({MoveKey::StrafeRight});
  m.x = -14.5f;
  m.z = 0.5f;
  EXPECT_EQ(m.extrapolate(kT0 + seconds(1), sloped_terrain()).y, 30.0f - 2312.0f / 2048.0f);
  // Past the edge of the grid the ground is flat at 30.
  m.x = 250.0f;
  const Pose off = m.extrapolate(kT0 + seconds(1), sloped_terrain());
  EXPECT_EQ(off.x, 265.0f);
  EXPECT_EQ(off.y, 30.0f);
}

TEST(MovementChangeKey, IntegratesThenChangesTheBit) {
  Movement m = holding({});
  m.change_key(MoveKey::Forward, true, kT0, sloped_terrain());
  EXPECT_EQ(m.keys, 0b1);
  m.change_key(MoveKey::Forward, false, kT0 + seconds(1), sloped_terrain());
  EXPECT_EQ(m.keys, 0);
  EXPECT_EQ(m.z, 15.0f);
  EXPECT_EQ(m.y, sloped_terrain().height(0.0f, 15.0f));
  EXPECT_EQ(m.last_update, kT0 + seconds(1));
  // Nothing moves afterwards.
  EXPECT_EQ(m.extrapolate(kT0 + seconds(9), sloped_terrain()).z, 15.0f);
}

TEST(MovementChangeKey, ReleasingOneOfTwoOppositeKeysStartsTheMotionThen) {
  Movement m = holding({});
  m.change_key(MoveKey::Forward, true, kT0, sloped_terrain());
  m.change_key(MoveKey::Backward, true, kT0, sloped_terrain());
  m.change_key(MoveKey::Backward, false, kT0 + seconds(2), sloped_terrain());
  EXPECT_EQ(m.z, 0.0f);  // both held until now: no motion
  EXPECT_EQ(m.extrapolate(kT0 + seconds(3), sloped_terrain()).z, 15.0f);
}

TEST(MovementChangeKey, AutoRepeatKeepsThePath) {
  Movement once = holding({});
  once.change_key(MoveKey::Forward, true, kT0, sloped_terrain());
  Movement repeated = once;
  repeated.change_key(MoveKey::Forward, true, kT0 + milliseconds(500), sloped_terrain());
  EXPECT_EQ(repeated.keys, 0b1);
  EXPECT_EQ(repeated.extrapolate(kT0 + seconds(1), sloped_terrain()),
            once.extrapolate(kT0 + seconds(1), sloped_terrain()));
}

TEST(MovementChangeKey, TheNextKeyChangeWalksOnInTheTurnedDirection) {
  Movement m = holding({});
  m.change_key(MoveKey::Forward, true, kT0, sloped_terrain());
  m.change_key(MoveKey::TurnLeft, true, kT0, sloped_terrain());
  // After a second: z = 15 along yaw 0, the view turned to 1.6.
  m.change_key(MoveKey::TurnLeft, false, kT0 + seconds(1), sloped_terrain());
  EXPECT_EQ(m.z, 15.0f);
  EXPECT_EQ(m.yaw, 1.6f);
  // Now W walks along yaw 1.6 (nearly -x).
  const Pose p = m.extrapolate(kT0 + seconds(2), sloped_terrain());
  EXPECT_TRUE(within_2_ulp(p.x, -15.0f * std::sin(1.6f)));
  EXPECT_LT(p.x, -14.9f);
}

TEST(MovementSetKey, TakesTheWriteLockAndTheClock) {
  // set_key reads the monotonic clock, so the record starts on that clock
  // too: a fixed instant may lie after now() on a machine just booted.
  const auto before = std::chrono::steady_clock::now();
  Movement start = holding({});
  start.last_update = before;
  Locked<Movement> motion("State::motion", start);
  Movement::set_key(motion, sloped_terrain(), MoveKey::PitchDown, true);
  MonoTime pressed_at;
  {
    auto m = motion.read();
    EXPECT_EQ(m->keys, 0b1000'0000);
    EXPECT_GE(m->last_update, before);
    pressed_at = m->last_update;
  }
  // Some time passes while the key is held, however coarse the clock.
  while (std::chrono::steady_clock::now() <= pressed_at) std::this_thread::yield();
  Movement::set_key(motion, sloped_terrain(), MoveKey::PitchDown, false);
  EXPECT_EQ(motion.read()->keys, 0);
  EXPECT_LT(motion.read()->pitch, 0.0f);
}

}  // namespace
}  // namespace ostrel_client
