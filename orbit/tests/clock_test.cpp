/*
 * Exercises OrbitalSystem's timekeeping and calendar: the default state, how catch_up steps the
 * simulation toward a time source and reports how long to wait, the wall-clock spin angle, and how
 * each step moves the AlbednaDate through turns, laps and years. Most tests fix the instant with
 * system_at or set_time_source(fixed_clock(...)), then call catch_up, step or integrate and
 * compare exact values. The calendar tests use inert_system and place_by_angles so that a single
 * one-second step does or does not trigger a year or a lap. DateText pins the display and debug
 * forms of a date.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "ostrel/orbit/system.hpp"
#include "test_support.hpp"

namespace ostrel_orbit {
namespace {

using namespace std::chrono_literals;
using ostrel_math::Point3d;
using ostrel_math::Vec3d;
using testing::fatal_of;
using testing::fixed_clock;
using testing::system_at;

TEST(OrbitalSystemNew, ConstructorValues) {
  const OrbitalSystem s;
  EXPECT_EQ(s.step_count, 0u);
  EXPECT_EQ(s.step_length_ms, 30000.0);
  EXPECT_EQ(s.time_rate, std::optional<int64_t>(60));
  EXPECT_EQ(s.epoch, utc_time(2018, 1, 26, 8, 0, 0));
  // The epoch is pinned twice, as a calendar time and as a raw count of seconds, so a change in
  // utc_time's conversion fails here and not only in the comparison above.
  EXPECT_EQ(s.epoch.time_since_epoch(), std::chrono::seconds(1516953600));
  EXPECT_EQ(s.latitude_deg, 30.0);
  EXPECT_EQ(s.longitude_deg, 0.0);
  EXPECT_EQ(s.date, (AlbednaDate{250, 0, 0.0f}));
  const char* names[] = {"Songi", "Sarbi", "Albedna", "Nebutia", "Zebubni"};
  ASSERT_EQ(s.bodies.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(s.bodies[i].name, names[i]);
  // Index 4 is the last of the five bodies; it has zero luminosity, and its temperature of 4
  // reappears among the undefined colour temperatures in the sky tests.
  const CelestialBody& z = s.body(4);
  EXPECT_EQ(z.name, "Zebubni");
  EXPECT_EQ(z.temperature, 4);
  EXPECT_EQ(z.luminosity, 0.0f);
  EXPECT_EQ(s.body(0).luminosity, 6.4e27f);
  EXPECT_EQ(s.body(1).luminosity, 7.43e24f);
  EXPECT_EQ(s.body(2).rotation_period, 344859u);
  // signbit is used so that the sign of the spin axis x component is checked even if that
  // component is zero.
  EXPECT_TRUE(std::signbit(s.body(0).spin_axis.x));
  EXPECT_FALSE(std::signbit(s.body(3).spin_axis.x));
  EXPECT_EQ(s.body(4).spin_axis, s.body(2).spin_axis);
}

TEST(OrbitalSystemNew, ReadsTheUtcWallClockByDefault) {
  // The default time source is bracketed by two direct system_clock readings, so it must read the
  // live wall clock, not a fixed instant.
  const auto before = std::chrono::system_clock::now();
  const UtcTime now = OrbitalSystem().now();
  const auto after = std::chrono::system_clock::now();
  EXPECT_LE(std::chrono::time_point_cast<std::chrono::nanoseconds>(before), now);
  EXPECT_LE(now, std::chrono::time_point_cast<std::chrono::nanoseconds>(after));
}

TEST(OrbitalSystemNew, BodyIndexOutOfRangeIsFatal) {
  const OrbitalSystem s;
  // fatal_of turns a fatal report into a value so the test can continue; index 5 is one past the
  // five bodies.
  auto report = fatal_of([&] { (void)s.body(5); });
  EXPECT_TRUE(report.has_value());
  report = fatal_of([&] { (void)s.sky_position(7); });
  EXPECT_TRUE(report.has_value());
}

TEST(CatchUp, DueTimeOfTheBuiltinCheckpoint) {
  const OrbitalSystem s = OrbitalSystem::from_builtin_checkpoint();
  // Each step covers step_length_ms of simulated time at time_rate, so consecutive due times are
  // 30000 / 60 = 500 ms of wall time apart.
  EXPECT_EQ(s.due_time(s.step_count), utc_time(2018, 4, 16, 3, 47, 23, 500));
  EXPECT_EQ(s.due_time(s.step_count + 1), utc_time(2018, 4, 16, 3, 47, 24, 0));
}

TEST(CatchUp, AtTheDueInstantAndOneNanosecondLater) {
  const UtcTime due = utc_time(2018, 4, 16, 3, 47, 23, 500);
  OrbitalSystem at = system_at(due);
  // At exactly the due instant no step is taken, and the returned wait is 1 ms.
  EXPECT_EQ(at.catch_up(), 1);
  EXPECT_EQ(at.step_count, 13793687u);

  OrbitalSystem later = system_at(due + 1ns);
  // One nanosecond past the due time, one step is taken; the next due time is then 499.999999 ms
  // away, which truncates to 499, and 500 is returned, matching 1 at zero remaining and 251 at 250
  // remaining below.
  EXPECT_EQ(later.catch_up(), 500);
  EXPECT_EQ(later.step_count, 13793688u);
  EXPECT_EQ(later.date.turn, 16.133219f + kTurnPerStep);
  // A second call at the same instant has nothing left to do.
  EXPECT_EQ(later.catch_up(), 500);
  EXPECT_EQ(later.step_count, 13793688u);

  // Milliseconds are truncated toward zero: 0.9 ms before the due time
  // still counts as 0 whole milliseconds.
  OrbitalSystem early = system_at(due - 900us);
  EXPECT_EQ(early.catch_up(), 1);
  EXPECT_EQ(early.step_count, 13793687u);
}

TEST(CatchUp, WithoutRateDoesNothing) {
  OrbitalSystem s = system_at(utc_time(2030, 1, 1, 0, 0, 0));
  s.time_rate.reset();
  const OrbitalSystem before = s;
  // With no time rate, catch_up only returns a fixed 1000 and touches neither the step count, the
  // date nor any position.
  EXPECT_EQ(s.catch_up(), 1000);
  EXPECT_EQ(s.step_count, before.step_count);
  EXPECT_EQ(s.date, before.date);
  EXPECT_EQ(s.bodies[2].position, before.bodies[2].position);
}

TEST(CatchUp, FarBehindReachesThePresentOverSeveralCalls) {
  const uint64_t budget = OrbitalSystem::kMaxCatchUpSteps;
  OrbitalSystem s;
  // Three full budgets behind, plus half a step.
  const UtcTime now = s.epoch + std::chrono::milliseconds(500 * (3 * budget)) + 250ms;
  s.set_time_source(fixed_clock(now));
  // A return of 0 means the per-call step budget was used up while still behind, so the caller
  // should call again at once.
  EXPECT_EQ(s.catch_up(), 0);
  EXPECT_EQ(s.step_count, budget);
  EXPECT_EQ(s.catch_up(), 0);
  EXPECT_EQ(s.step_count, 2 * budget);
  EXPECT_EQ(s.catch_up(), 0);
  EXPECT_EQ(s.step_count, 3 * budget);
  // After 3 * budget steps, one more is due; it is taken, the next due time is 250 ms ahead, and
  // 251 is returned.
  EXPECT_EQ(s.catch_up(), 251);
  EXPECT_EQ(s.step_count, 3 * budget + 1);
}

TEST(CatchUp, StepCountBeyondTheClockRangeWaits) {
  // Only an unchecked checkpoint gets here; the clock waits instead of
  // overflowing or stopping the thread.
  OrbitalSystem s = system_at(utc_time(2026, 1, 1, 0, 0, 0));
  // With the step count at its maximum, the due time falls outside the clock's range.
  s.step_count = std::numeric_limits<uint64_t>::max();
  int64_t r = 0;
  auto report = fatal_of([&] { r = s.catch_up(); });
  EXPECT_FALSE(report.has_value());
  // The bound is built from int64_t{100} so the product, about 3.15e12 ms, is computed in 64 bits
  // rather than overflowing int.
  EXPECT_GT(r, int64_t{100} * 365 * 24 * 3600 * 1000);
  EXPECT_EQ(s.step_count, std::numeric_limits<uint64_t>::max());
}

TEST(SpinAngle, FollowsTheWallClock) {
  OrbitalSystem s;
  s.set_time_source(fixed_clock(s.epoch + 1h));
  // The angle is derived from the wall-clock time since the epoch, so one hour past the epoch
  // gives this value.
  EXPECT_DOUBLE_EQ(s.spin_angle(), 3.935428758857361);
  s.set_time_source(fixed_clock(s.epoch));
  EXPECT_EQ(s.spin_angle(), 0.0);
  // Before the epoch the angle is negative; sub-millisecond parts truncate
  // toward zero.
  s.set_time_source(fixed_clock(s.epoch - 1h - 999us));
  // The extra 999 us is dropped by truncation, leaving exactly minus one hour and so the negated
  // one-hour angle.
  EXPECT_DOUBLE_EQ(s.spin_angle(), -3.935428758857361);
  // It does not depend on the step count.
  s.step_count = 123456;
  EXPECT_DOUBLE_EQ(s.spin_angle(), -3.935428758857361);
}

// --- calendar ---

// A system whose bodies do not attract each other and move by their
// velocities exactly once per one-second step.
OrbitalSystem inert_system() {
  // A one-second step makes each velocity equal to the displacement over one step, and zero masses
  // remove all attraction.
  OrbitalSystem s;
  s.step_length_ms = 1000.0;
  for (CelestialBody& b : s.bodies) {
    b.mass = 0.0;
    b.velocity = Vec3d{0, 0, 0};
  }
  // Songi stays at the origin; Sarbi and Albedna sit about 1000 m from it, and the last two bodies
  // are placed far away on the negative x axis.
  s.bodies[0].position = Point3d(0, 0, 0);
  s.bodies[1].position = Point3d(1000, 0, 10);
  s.bodies[2].position = Point3d(1000, 0, 30);
  s.bodies[3].position = Point3d(-1e9, 0, 0);
  s.bodies[4].position = Point3d(-2e9, 0, 0);
  return s;
}

// Places Sarbi at angle a from Songi and Albedna at angle b from Sarbi,
// before and after the step.
void place_by_angles(OrbitalSystem& s, double a0, double a1, double b0, double b1) {
  // Both angles are measured in the x-z plane at radius 1000; velocities are the differences of
  // the placements because one step lasts one second.
  const double r = 1000.0;
  const Point3d s0(r * std::cos(a0), 0, r * std::sin(a0));
  const Point3d s1(r * std::cos(a1), 0, r * std::sin(a1));
  // Albedna is placed relative to Sarbi's position at the same moment, so angle b is measured from
  // Sarbi, not from Songi.
  const Point3d h0(s0.x() + r * std::cos(b0), 0, s0.z() + r * std::sin(b0));
  const Point3d h1(s1.x() + r * std::cos(b1), 0, s1.z() + r * std::sin(b1));
  s.bodies[1].position = s0;
  s.bodies[1].velocity = s1 - s0;
  s.bodies[2].position = h0;
  s.bodies[2].velocity = h1 - h0;
}

struct CalendarCase {
  const char* name;
  // Sarbi's z and z velocity (x = 1000, Songi at the origin), when not
  // placed by angles.
  double sarbi_z, sarbi_vz;
  // Angles A0, A1, B0, B1 when `by_angles`.
  bool by_angles;
  // Unused angle fields are left zero in cases that set Sarbi by z.
  double a0, a1, b0, b1;
  // At most one of these is true in each case; with neither, only the turn advances.
  bool year, lap;
};

class Calendar : public ::testing::TestWithParam<CalendarCase> {};

TEST_P(Calendar, YearAndLapRules) {
  const auto& c = GetParam();
  OrbitalSystem s = inert_system();
  if (c.by_angles) {
    place_by_angles(s, c.a0, c.a1, c.b0, c.b1);
  } else {
    s.bodies[1].position = Point3d(1000, 0, c.sarbi_z);
    s.bodies[1].velocity = Vec3d{0, 0, c.sarbi_vz};
  }
  // Lap 7 and turn 3.25 are nonzero, so a year rollover that failed to reset them, or a lap that
  // failed to reset the turn, would show.
  s.date = AlbednaDate{251, 7, 3.25f};
  s.step();
  EXPECT_EQ(s.step_count, 1u);
  if (c.year) {
    EXPECT_EQ(s.date, (AlbednaDate{252, 0, 0.0f}));
  } else if (c.lap) {
    EXPECT_EQ(s.date, (AlbednaDate{251, 8, 0.0f}));
  } else {
    EXPECT_EQ(s.date, (AlbednaDate{251, 7, 3.25f + kTurnPerStep}));
  }
}

// Traced through the cases, a year falls when Sarbi's z goes from negative, including -0.0, to
// zero or above; 0.0 to 1.0 does not count. A lap falls when Albedna's angle from Sarbi overtakes
// Sarbi's angle from Songi, with both angles compared across the wrap at plus or minus pi.
INSTANTIATE_TEST_SUITE_P(
    Cases, Calendar,
    ::testing::Values(
        CalendarCase{"dz_minus_one_to_zero", -1.0, 1.0, false, 0, 0, 0, 0, true, false},
        CalendarCase{"dz_negative_zero_to_plus", -0.0, 1.0, false, 0, 0, 0, 0, true, false},
        CalendarCase{"dz_minus_to_minus", -2.0, 1.0, false, 0, 0, 0, 0, false, false},
        CalendarCase{"dz_plus_one_to_minus_one", 1.0, -2.0, false, 0, 0, 0, 0, false, false},
        CalendarCase{"dz_zero_to_plus", 0.0, 1.0, false, 0, 0, 0, 0, false, false},
        CalendarCase{"wrap_a_b_not_wrapping", 0, 0, true, 3.1, -3.1, 3.0, 2.9, false, false},
        CalendarCase{"wrap_a_and_b", 0, 0, true, 3.1, -3.1, 3.1, -3.0, false, true},
        CalendarCase{"b_overtakes_a", 0, 0, true, 0.5, 0.5, 0.4, 0.6, false, true},
        CalendarCase{"b_ahead_throughout", 0, 0, true, 0.5, 0.5, 0.6, 0.7, false, false},
        CalendarCase{"b_behind_throughout", 0, 0, true, 0.5, 0.5, 0.1, 0.2, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Calendar, YearWinsOverLap) {
  // Albedna's direction from Sarbi overtakes Sarbi's direction from Songi in
  // both steps; only the first also carries Sarbi across Songi's z.
  for (const double sarbi_z : {-1.0, 1.0}) {
    OrbitalSystem s = inert_system();
    s.bodies[1].position = Point3d(1000, 0, sarbi_z);
    s.bodies[1].velocity = Vec3d{0, 0, 1};
    // Albedna moves from z = -101 to 99 relative to Sarbi's x + 1000, so its direction from Sarbi
    // sweeps past Sarbi's direction from Songi whatever Sarbi's sign.
    s.bodies[2].position = Point3d(2000, 0, -101);
    s.bodies[2].velocity = Vec3d{0, 0, 200};
    s.date = AlbednaDate{251, 7, 3.25f};
    s.step();
    if (sarbi_z < 0) {
      EXPECT_EQ(s.date, (AlbednaDate{252, 0, 0.0f}));
    } else {
      EXPECT_EQ(s.date, (AlbednaDate{251, 8, 0.0f}));
    }
  }
}

TEST(Calendar, TurnAccumulatesInSinglePrecision) {
  // The constant is the default 30 s step over Albedna's rotation period of 344859 s, rounded to
  // float once; it is added per step even though inert_system steps one second.
  EXPECT_EQ(kTurnPerStep, static_cast<float>(30.0 / 344859.0));
  OrbitalSystem s = inert_system();
  s.date = AlbednaDate{250, 0, 0.0f};
  // In exact arithmetic 11496 steps already pass 1 (344880 / 344859), but float accumulation still
  // stays below 1 after 11497 steps, showing o511 in the text form.
  for (int i = 0; i < 11497; ++i) s.step();
  EXPECT_LT(s.date.turn, 1.0f);
  EXPECT_EQ(s.date.to_text().substr(s.date.to_text().find("\u00A4")), "\u00A40 o511");
  s.step();
  // Reaching a whole turn changes neither lap nor year; only the position conditions above do
  // that.
  EXPECT_GE(s.date.turn, 1.0f);
  EXPECT_EQ(s.date.lap, 0);
  EXPECT_EQ(s.date.year, 250u);
  EXPECT_EQ(s.step_count, 11498u);
}

TEST(Calendar, SameNameBodiesDoNotAttract) {
  OrbitalSystem s;
  // After resizing, only the first two bodies remain, both with their default nonzero masses.
  s.bodies.resize(2);
  s.bodies[0].position = Point3d(0, 0, 0);
  s.bodies[1].position = Point3d(1e9, 0, 0);
  s.bodies[0].velocity = s.bodies[1].velocity = Vec3d{0, 0, 0};
  // Bodies are compared by name, so two bodies with the same name exert no force on each other.
  s.bodies[1].name = s.bodies[0].name;
  s.integrate();
  EXPECT_EQ(s.bodies[0].velocity, (Vec3d{0, 0, 0}));
  EXPECT_EQ(s.bodies[1].velocity, (Vec3d{0, 0, 0}));
  // A name differing in length only is another body.
  s.bodies[1].name = s.bodies[0].name + std::string(1, '\0');
  s.integrate();
  EXPECT_GT(s.bodies[0].velocity.x, 0.0);
  EXPECT_LT(s.bodies[1].velocity.x, 0.0);
}

TEST(Integrate, SemiImplicitEulerOrder) {
  OrbitalSystem s;
  s.bodies.resize(2);
  s.bodies[0].position = Point3d(0, 0, 0);
  s.bodies[0].velocity = Vec3d{0, 0, 0};
  s.bodies[1].position = Point3d(3e9, 4e9, 0);
  s.bodies[1].velocity = Vec3d{1, 2, 3};
  s.integrate();
  const double r = 5e9;
  // The expected values repeat the code's order of operations, (m G) / ((r r) r) and then times
  // the 30 s step, because EXPECT_EQ compares exactly; r = 5e9 is the 3-4-5 distance.
  const double k = (s.bodies[1].mass * 6.67408e-11) / ((r * r) * r);
  const Vec3d v0 = Vec3d{3e9, 4e9, 0} * k * 30.0;
  EXPECT_EQ(s.bodies[0].velocity, v0);
  // Position moves with the new velocity.
  EXPECT_EQ(s.bodies[0].position, Point3d(30.0 * v0.x, 30.0 * v0.y, 30.0 * v0.z));
  EXPECT_EQ(s.step_count, 1u);
}

struct DateTextCase {
  AlbednaDate date;
  const char* text;
};

class DateText : public ::testing::TestWithParam<DateTextCase> {};

TEST_P(DateText, DisplayForm) { EXPECT_EQ(GetParam().date.to_text(), GetParam().text); }

// Negative and NaN turns show as 0, and very large or infinite turns saturate at the largest
// uint32 value with no fraction.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateText,
    ::testing::Values(DateTextCase{AlbednaDate{251, 15, 16.133219f}, "÷251 ‡15 ¤16 o68"},
                      DateTextCase{AlbednaDate{}, "÷250 ‡0 ¤0 o0"},
                      DateTextCase{AlbednaDate{4294967295u, 65535, 0.99999994f}, "÷4294967295 ‡65535 ¤0 o511"},
                      DateTextCase{AlbednaDate{1, 2, 7.5f}, "÷1 ‡2 ¤7 o256"},
                      // Out-of-range and NaN turns saturate.
                      DateTextCase{AlbednaDate{1, 2, -0.5f}, "÷1 ‡2 ¤0 o0"},
                      DateTextCase{AlbednaDate{1, 2, 1e30f}, "÷1 ‡2 ¤4294967295 o0"},
                      DateTextCase{AlbednaDate{1, 2, std::numeric_limits<float>::quiet_NaN()}, "÷1 ‡2 ¤0 o0"},
                      DateTextCase{AlbednaDate{1, 2, std::numeric_limits<float>::infinity()},
                                   "÷1 ‡2 ¤4294967295 o0"}));

TEST(DateText, DebugForm) {
  // The debug form prints the turn in full, unlike the truncated display form.
  EXPECT_EQ(AlbednaDate{}.debug_text(), "AlbednaDate { year: 250, lap: 0, turn: 0.0 }");
  EXPECT_EQ((AlbednaDate{251, 15, 16.133219f}).debug_text(), "AlbednaDate { year: 251, lap: 15, turn: 16.133219 }");
}

}  // namespace
}  // namespace ostrel_orbit
