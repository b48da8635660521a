// The five-body planetary system of Albedna: bodies, simulation clock,
// calendar, checkpoints and the sky as an observer on Albedna sees it.
//
// Body indices are fixed: 0 Songi and 1 Sarbi (the suns), 2 Albedna (the home
// world), 3 Nebutia, 4 Zebubni. No locking of its own: the owner serialises
// access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/math/mat4.hpp"
#include "ostrel/math/quat.hpp"
#include "ostrel/math/vec3.hpp"
#include "ostrel/orbit/body.hpp"
#include "ostrel/orbit/checkpoint.hpp"
#include "ostrel/orbit/date.hpp"
#include "ostrel/orbit/time.hpp"

namespace ostrel_orbit {

using ostrel_math::Mat4d;
using ostrel_math::Quatd;

class OrbitalSystem {
 public:
  // Constants every system is built with.
  static constexpr double kStepLengthMs = 30000.0;
  static constexpr int64_t kTimeRate = 60;
  static constexpr double kLatitudeDeg = 30.0;
  static constexpr double kLongitudeDeg = 0.0;
  // The most steps one catch_up call runs: after a checkpoint far in the
  // past the system reaches the present over several calls instead of
  // holding its caller (and the caller's lock) for seconds.
  static constexpr uint64_t kMaxCatchUpSteps = 20000;

  std::vector<CelestialBody> bodies;
  uint64_t step_count = 0;
  double step_length_ms = kStepLengthMs;
  // How many times faster simulated time runs than the wall clock.
  std::optional<int64_t> time_rate = kTimeRate;
  // The wall-clock instant at which step 0 is due: 2018-01-26 08:00:00 UTC.
  UtcTime epoch;
  double latitude_deg = kLatitudeDeg;
  double longitude_deg = kLongitudeDeg;
  AlbednaDate date;

  // The five bodies with their constants, step 0, the start date; reads the
  // real UTC clock.
  OrbitalSystem();

  // Builds a system from Base 64 checkpoint text. Only trusted text is given
  // here; text that does not decode or lists more than five entries is a
  // fatal error.
  static OrbitalSystem from_checkpoint_text(std::string_view text);
  static OrbitalSystem from_builtin_checkpoint();

  // Overwrites positions, velocities (by index; entries beyond the bodies
  // are ignored), the date and the step count. Network checkpoints must pass
  // AlbednaCheckpointData::validate against this system first.
  void apply_checkpoint(const AlbednaCheckpointData& checkpoint);

  // The body at `index`; out of range is a fatal error.
  const CelestialBody& body(size_t index) const;
  // The lowest index of a body whose position or velocity has a component
  // that is NaN or infinite; none when every body is finite.
  std::optional<size_t> non_finite_body() const;

  // Replaces the wall clock (tests read results at fixed instants).
  void set_time_source(TimeSource source) { clock_ = std::move(source); }
  UtcTime now() const { return clock_(); }

  // --- clock and stepping ---

  // One semi-implicit Euler gravity step of all bodies; step_count + 1.
  void integrate();
  // integrate() plus the calendar: years, laps and turns.
  void step();
  // Steps until the current step count is due at or after the wall clock,
  // at most kMaxCatchUpSteps per call. Returns the milliseconds until that
  // due time plus 1 (at least 1); 0 when the step budget ran out with the
  // system still behind (call again); 1000 when no rate is set.
  int64_t catch_up();
  // The wall-clock instant at which `step` falls due; none when it cannot
  // be represented (or no rate is set).
  std::optional<UtcTime> due_time(uint64_t step) const;
  // Albedna's rotation angle now, radians, from the wall clock alone.
  double spin_angle() const;

  // --- sky ---

  // World frame to Albedna's turning body frame.
  Mat4d body_frame() const;
  // Body frame to the observer's frame (zenith -y).
  Mat4d observer_frame() const;
  // Body `index` in the observer frame, metres, not normalised.
  Vec3d sky_position(size_t index) const;
  // Rotation of the observer frame relative to the world frame.
  Quatd sky_orientation() const;
  // Radians from the zenith: 0 straight up, pi straight down.
  double zenith_angle(size_t index) const;
  // atan(radius / distance), distances between the centres of the body and
  // Albedna.
  double angular_radius(size_t index) const;
  // (radius / distance, distance in metres).
  std::pair<double, double> size_and_distance(size_t index) const;
  // Share of the body's disc above the horizon, 0 to 1.
  double visible_fraction(size_t index) const;
  // The body's light at Albedna (0 for planets).
  float irradiance(size_t index) const;
  // The body's light colour at Albedna; only for the two stars.
  Vec3f light_color(size_t index) const;

 private:
  double distance_to_home(size_t index) const;
  Quatd tilt() const;
  Quatd spin() const;

  TimeSource clock_;
};

// The share of a flat disc of angular radius r whose centre is z from the
// zenith that stands above the horizon.
double visible_fraction_of(double zenith, double radius);

}  // namespace ostrel_orbit
