#include "ostrel/client/input/orbit_clock.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ostrel/render/testing/log_capture.hpp"

namespace ostrel_client {
namespace {

using ostrel_orbit::UtcTime;
using ostrel_render::testing::LogCapture;

constexpr const char* kInput = "ostrel_client::input";

// The sky of the built-in checkpoint with a fixed wall clock `behind` steps
// past the due time of its step count (the clock is read by catch_up).
std::unique_ptr<Locked<SkyState>> sky_behind(uint64_t behind, bool synchronized = true) {
  SkyState sky = SkyState::from_builtin_checkpoint(ForceExposure::None);
  const UtcTime now = *sky.orbit.due_time(sky.orbit.step_count + behind);
  sky.orbit.set_time_source([now] { return now; });
  sky.synchronized = synchronized;
  return std::make_unique<Locked<SkyState>>("State::orbit", std::move(sky));
}

// `steps` whole steps of the system, stepped directly.
OrbitalSystem stepped(OrbitalSystem s, uint64_t steps) {
  for (uint64_t i = 0; i < steps; ++i) s.step();
  return s;
}

void expect_same_motion(const OrbitalSystem& a, const OrbitalSystem& b) {
  EXPECT_EQ(a.step_count, b.step_count);
  EXPECT_EQ(a.date, b.date);
  ASSERT_EQ(a.bodies.size(), b.bodies.size());
  for (size_t i = 0; i < a.bodies.size(); ++i) {
    EXPECT_EQ(a.bodies[i].position.coords, b.bodies[i].position.coords) << i;
    EXPECT_EQ(a.bodies[i].velocity, b.bodies[i].velocity) << i;
  }
}

// The checkpoint of a system's whole motion.
ostrel_orbit::AlbednaCheckpointData checkpoint_of(const OrbitalSystem& s) {
  ostrel_orbit::AlbednaCheckpointData c;
  for (const auto& b : s.bodies) {
    c.position_meters.push_back(b.position);
    c.velocity_mps.push_back(b.velocity);
  }
  c.step = s.step_count;
  c.date = s.date;
  return c;
}

// Synchronises `orbit` with its wall clock at `now`, and makes the first
// reading of that clock apply `checkpoint` (setting `applied`), as the
// network thread would while the clock integrates: catch_up reads the clock
// on the copy with no lock of the orbit held, so the checkpoint is applied
// right there, under the write lock (which would never be granted if the
// advance held a lock of its own).
void checkpoint_at_first_clock_read(Locked<SkyState>& orbit, const ostrel_orbit::AlbednaCheckpointData& checkpoint,
                                    UtcTime now, bool& applied) {
  auto w = orbit.write();
  w->synchronized = true;
  w->orbit.set_time_source([&orbit, &applied, checkpoint, now] {
    if (!applied) {
      applied = true;
      orbit.write()->orbit.apply_checkpoint(checkpoint);
    }
    return now;
  });
}

TEST(OrbitClock, NotSynchronisedDoesNothing) {
  auto orbit = sky_behind(100, false);
  const OrbitalSystem before = orbit->read()->orbit;
  OrbitClock clock;
  const auto out = clock.advance(*orbit);
  EXPECT_EQ(out.steps, 0u);
  EXPECT_FALSE(out.stored);
  expect_same_motion(orbit->read()->orbit, before);
}

TEST(OrbitClock, UpToDateSystemTakesNoWriteLock) {
  // Due exactly now: catch_up runs no step.
  auto orbit = sky_behind(0);
  OrbitClock clock;
  const auto out = clock.advance(*orbit);
  EXPECT_EQ(out.steps, 0u);
  EXPECT_FALSE(out.stored);
  EXPECT_EQ(out.write_lock_held.count(), 0);
}

TEST(OrbitClock, StoresTheStepsOfTheCopy) {
  auto orbit = sky_behind(10);
  const OrbitalSystem start = orbit->read()->orbit;
  OrbitClock clock;
  const auto out = clock.advance(*orbit);
  EXPECT_EQ(out.steps, 10u);
  EXPECT_TRUE(out.stored);
  expect_same_motion(orbit->read()->orbit, stepped(start, 10));
  // Nothing more is due.
  EXPECT_EQ(clock.advance(*orbit).steps, 0u);
}

TEST(OrbitClock, FarBehindIsCaughtUpOverSeveralTicks) {
  // A day behind: 172800 steps, at most kMaxCatchUpSteps per tick.
  constexpr uint64_t kBehind = 172800;
  auto orbit = sky_behind(kBehind);
  const OrbitalSystem start = orbit->read()->orbit;
  OrbitClock clock;
  uint64_t ticks = 0, total = 0;
  for (;;) {
    const auto out = clock.advance(*orbit);
    if (out.steps == 0) break;
    ++ticks;
    total += out.steps;
    EXPECT_TRUE(out.stored);
    EXPECT_LE(out.steps, OrbitalSystem::kMaxCatchUpSteps);
    ASSERT_LE(ticks, 100u);
  }
  EXPECT_EQ(total, kBehind);
  EXPECT_EQ(ticks, (kBehind + OrbitalSystem::kMaxCatchUpSteps - 1) / OrbitalSystem::kMaxCatchUpSteps);
  EXPECT_EQ(orbit->read()->orbit.step_count, start.step_count + kBehind);
}

TEST(OrbitClock, ACheckpointArrivingDuringTheIntegrationWins) {
  SkyState sky = SkyState::from_builtin_checkpoint(ForceExposure::None);
  const OrbitalSystem start = sky.orbit;
  const UtcTime now = *sky.orbit.due_time(sky.orbit.step_count + 50);
  auto orbit = std::make_unique<Locked<SkyState>>("State::orbit", std::move(sky));

  // A checkpoint, as the network thread would apply it: five steps on, with
  // Albedna nudged.
  OrbitalSystem fresh = stepped(start, 5);
  fresh.bodies[2].position.coords.x += 1000.0;
  const ostrel_orbit::AlbednaCheckpointData checkpoint = checkpoint_of(fresh);

  bool applied = false;
  checkpoint_at_first_clock_read(*orbit, checkpoint, now, applied);

  OrbitClock clock;
  const auto first = clock.advance(*orbit);
  EXPECT_TRUE(applied);
  EXPECT_EQ(first.steps, 50u);
  EXPECT_FALSE(first.stored);
  expect_same_motion(orbit->read()->orbit, fresh);

  // The next tick starts from the checkpoint: 45 steps to the same instant.
  const auto second = clock.advance(*orbit);
  EXPECT_EQ(second.steps, 45u);
  EXPECT_TRUE(second.stored);
  expect_same_motion(orbit->read()->orbit, stepped(fresh, 45));
}

TEST(OrbitClock, AStepLeavingTheFiniteRangeHoldsTheLastFiniteStateUntilACheckpoint) {
  // Body 0 far out and fast, every value finite: its position overflows in
  // the sixth step (1e307 + 6 x 30 x 1e306 > the largest double).
  auto orbit = sky_behind(10);
  const OrbitalSystem start = orbit->read()->orbit;
  OrbitalSystem absurd = start;
  absurd.bodies[0].position.coords.x = 1e307;
  absurd.bodies[0].velocity.x = 1e306;
  ASSERT_FALSE(stepped(absurd, 5).non_finite_body().has_value());
  ASSERT_EQ(stepped(absurd, 6).non_finite_body(), 0u);
  orbit->write()->orbit.apply_checkpoint(checkpoint_of(absurd));

  LogCapture logs;
  const std::string record =
      "The orbit's next step would leave body 0 non-finite: the orbit holds at step " +
      std::to_string(start.step_count + 5) + " until a checkpoint arrives";
  OrbitClock clock;
  const auto first = clock.advance(*orbit);
  EXPECT_EQ(first.steps, 5u);
  EXPECT_TRUE(first.stored);
  EXPECT_TRUE(first.held);
  expect_same_motion(orbit->read()->orbit, stepped(absurd, 5));
  EXPECT_EQ(logs.messages(kInput), std::vector<std::string>{record});

  // Held: no step, no lock to write, no further record, tick after tick.
  for (int tick = 0; tick < 3; ++tick) {
    const auto held = clock.advance(*orbit);
    EXPECT_EQ(held.steps, 0u);
    EXPECT_FALSE(held.stored);
    EXPECT_TRUE(held.held);
    EXPECT_EQ(held.write_lock_held.count(), 0);
  }
  expect_same_motion(orbit->read()->orbit, stepped(absurd, 5));
  EXPECT_EQ(logs.messages(kInput).size(), 1u);

  // A valid checkpoint ends the hold: the clock runs on from it.
  orbit->write()->orbit.apply_checkpoint(checkpoint_of(start));
  const auto resumed = clock.advance(*orbit);
  EXPECT_EQ(resumed.steps, 10u);
  EXPECT_TRUE(resumed.stored);
  EXPECT_FALSE(resumed.held);
  expect_same_motion(orbit->read()->orbit, stepped(start, 10));
  EXPECT_EQ(logs.messages(kInput).size(), 1u);
}

// A checkpoint that lands while the clock integrates a system that leaves
// the finite range replaces it: nothing is held, and no record says so.
TEST(OrbitClock, ACheckpointArrivingDuringASpoiledIntegrationLeavesNothingHeld) {
  struct Case {
    const char* what;
    void (*spoil)(OrbitalSystem&);
    uint64_t finite_steps;
  };
  const Case cases[] = {
      {"the sixth step overflows",
       [](OrbitalSystem& s) {
         s.bodies[0].position.coords.x = 1e307;
         s.bodies[0].velocity.x = 1e306;
       },
       5},
      {"the first step overflows", [](OrbitalSystem& s) { s.bodies[2].velocity.z = 1e308; }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkyState sky = SkyState::from_builtin_checkpoint(ForceExposure::None);
    const OrbitalSystem start = sky.orbit;
    const UtcTime now = *sky.orbit.due_time(sky.orbit.step_count + 10);
    c.spoil(sky.orbit);
    auto orbit = std::make_unique<Locked<SkyState>>("State::orbit", std::move(sky));

    // The checkpoint of the sound system.
    bool applied = false;
    checkpoint_at_first_clock_read(*orbit, checkpoint_of(start), now, applied);

    LogCapture logs;
    OrbitClock clock;
    const auto first = clock.advance(*orbit);
    EXPECT_TRUE(applied);
    EXPECT_EQ(first.steps, c.finite_steps);
    EXPECT_FALSE(first.stored);
    EXPECT_FALSE(first.held);
    expect_same_motion(orbit->read()->orbit, start);
    EXPECT_EQ(logs.messages(kInput), std::vector<std::string>{});

    // The next tick runs on from the checkpoint.
    const auto second = clock.advance(*orbit);
    EXPECT_EQ(second.steps, 10u);
    EXPECT_TRUE(second.stored);
    EXPECT_FALSE(second.held);
    expect_same_motion(orbit->read()->orbit, stepped(start, 10));
    EXPECT_EQ(logs.messages(kInput), std::vector<std::string>{});
  }
}

TEST(OrbitClock, AFirstStepLeavingTheFiniteRangeStoresNothing) {
  struct Case {
    const char* what;
    void (*spoil)(OrbitalSystem&);
    size_t body;
  };
  const Case cases[] = {
      {"velocity near the largest double", [](OrbitalSystem& s) { s.bodies[2].velocity.z = 1e308; }, 2},
      {"positions at plus and minus 1e308",
       [](OrbitalSystem& s) {
         s.bodies[0].position.coords = {1e308, 1e308, 1e308};
         s.bodies[1].position.coords = {-1e308, -1e308, -1e308};
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto orbit = sky_behind(3);
    c.spoil(orbit->write()->orbit);
    const OrbitalSystem before = orbit->read()->orbit;
    LogCapture logs;
    OrbitClock clock;
    for (int tick = 0; tick < 3; ++tick) {
      const auto out = clock.advance(*orbit);
      EXPECT_EQ(out.steps, 0u);
      EXPECT_FALSE(out.stored);
      EXPECT_TRUE(out.held);
    }
    expect_same_motion(orbit->read()->orbit, before);
    EXPECT_FALSE(orbit->read()->orbit.non_finite_body().has_value());
    const std::vector<std::string> records = logs.messages(kInput);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "The orbit's next step would leave body " + std::to_string(c.body) +
                              " non-finite: the orbit holds at step " + std::to_string(before.step_count) +
                              " until a checkpoint arrives");
  }
}

}  // namespace
}  // namespace ostrel_client
