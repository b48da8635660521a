#include <chrono>
#include <cmath>
#include <limits>

#include "ostrel/base/fatal.hpp"
#include "ostrel/orbit/system.hpp"

namespace ostrel_orbit {

namespace {

constexpr double kGravity = 6.67408e-11;
constexpr double kHalfPi = 1.5707963267948966;

// Milliseconds of simulated step length as a whole number; the constant is
// 30000, anything outside the i64 range saturates.
int64_t whole_ms(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

}  // namespace

void OrbitalSystem::integrate() {
  const double dt = step_length_ms / 1000.0;
  for (size_t i = 0; i < bodies.size(); ++i) {
    CelestialBody& bi = bodies[i];
    Vec3d a{0.0, 0.0, 0.0};
    for (size_t j = 0; j < bodies.size(); ++j) {
      const CelestialBody& bj = bodies[j];
      // Bodies are told apart by name: a body never attracts itself, nor
      // one that carries its name.
      if (bj.name == bi.name) continue;
      const Vec3d d = bj.position - bi.position;
      const double r = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const double k = (bj.mass * kGravity) / ((r * r) * r);
      a = a + d * k;
    }
    bi.velocity = a * dt + bi.velocity;
  }
  // Positions move only after every acceleration was taken from the
  // positions before the step.
  for (CelestialBody& b : bodies) b.position = Point3d(dt * b.velocity + b.position.coords);
  step_count = step_count + 1;
}

void OrbitalSystem::step() {
  OSTREL_ASSERT(bodies.size() >= 3, "the calendar needs at least three bodies");
  const double x0a = bodies[0].position.x(), z0a = bodies[0].position.z();
  const double x1a = bodies[1].position.x(), z1a = bodies[1].position.z();
  const double x2a = bodies[2].position.x(), z2a = bodies[2].position.z();
  integrate();
  const double x0b = bodies[0].position.x(), z0b = bodies[0].position.z();
  const double x1b = bodies[1].position.x(), z1b = bodies[1].position.z();
  const double x2b = bodies[2].position.x(), z2b = bodies[2].position.z();

  // A year: Sarbi passes Songi's z coordinate towards increasing z.
  const double dz0 = z1a - z0a;
  const double dz1 = z1b - z0b;
  if (std::signbit(dz0) && (dz1 == 0.0 || !std::signbit(dz1))) {
    date.year = date.year + 1;
    date.lap = 0;
    date.turn = 0.0f;
    return;
  }

  // A lap: Albedna's direction from Sarbi overtakes Sarbi's direction from
  // Songi, with the wrap at the half-turn line handled on its own.
  const double a0 = std::atan2(z1a - z0a, x1a - x0a);
  const double a1 = std::atan2(z1b - z0b, x1b - x0b);
  const double b0 = std::atan2(z2a - z1a, x2a - x1a);
  const double b1 = std::atan2(z2b - z1b, x2b - x1b);
  bool lap;
  if (a0 > kHalfPi && a1 < -kHalfPi) {
    lap = b0 > kHalfPi && b1 < -kHalfPi;
  } else {
    lap = a0 > b0 && b1 > a1;
  }
  if (lap) {
    date.lap = static_cast<uint16_t>(date.lap + 1);
    date.turn = 0.0f;
  } else {
    date.turn = date.turn + kTurnPerStep;
  }
}

std::optional<UtcTime> OrbitalSystem::due_time(uint64_t step) const {
  if (!time_rate.has_value() || *time_rate == 0) return std::nullopt;
  if (step > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
  int64_t product;
  if (__builtin_mul_overflow(whole_ms(step_length_ms), static_cast<int64_t>(step), &product)) return std::nullopt;
  const int64_t rate = *time_rate;
  if (rate == -1 && product == std::numeric_limits<int64_t>::min()) return std::nullopt;
  const int64_t q_ms = product / rate;
  int64_t q_ns;
  if (__builtin_mul_overflow(q_ms, int64_t{1000000}, &q_ns)) return std::nullopt;
  int64_t due_ns;
  if (__builtin_add_overflow(epoch.time_since_epoch().count(), q_ns, &due_ns)) return std::nullopt;
  return UtcTime{std::chrono::nanoseconds{due_ns}};
}

int64_t OrbitalSystem::catch_up() {
  if (!time_rate.has_value()) return 1000;
  OSTREL_ASSERT(*time_rate != 0, "the simulation clock needs a non-zero time rate");
  // A step count whose due time cannot be represented lies beyond any clock
  // reading: the clock waits instead of stepping past the range.
  auto due_or_max = [this] { return due_time(step_count).value_or(UtcTime::max()); };
  const UtcTime now = clock_();
  UtcTime due = due_or_max();
  uint64_t steps = 0;
  while (due < now) {
    if (steps == kMaxCatchUpSteps) return 0;
    step();
    ++steps;
    due = due_or_max();
  }
  // due >= now; the difference can exceed the nanosecond range only for
  // readings far before 1970, so it is taken in 128 bits.
  const __int128 diff_ns = static_cast<__int128>(due.time_since_epoch().count()) - now.time_since_epoch().count();
  const __int128 diff_ms = diff_ns / 1000000 + 1;
  if (diff_ms > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(diff_ms);
}

double OrbitalSystem::spin_angle() const {
  OSTREL_ASSERT(time_rate.has_value(), "the spin angle needs a time rate");
  OSTREL_ASSERT(bodies.size() >= 3, "the spin angle needs the home world");
  const UtcTime now = clock_();
  // Whole milliseconds since the epoch, truncated toward zero (negative
  // before it); 128-bit so that no reading of the clock overflows.
  const __int128 ms = (static_cast<__int128>(now.time_since_epoch().count()) - epoch.time_since_epoch().count()) /
                      1000000;
  const double x = static_cast<double>(ms * *time_rate) /
                   static_cast<double>(bodies[2].rotation_period * uint64_t{1000});
  return (x - std::trunc(x)) * 6.283185307179586;
}

}  // namespace ostrel_orbit
