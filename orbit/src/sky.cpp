/*
 * Places bodies in the sky of an observer on the home world, bodies[kHome]. body_frame centres the
 * world on the home world and turns it by tilt and clock-driven spin. observer_frame then turns by
 * latitude and longitude, exchanges axes and shifts by the home radius, and sky_position applies
 * both. Zenith angle and angular radius feed visible_fraction_of, while size and light use the
 * distance between centres. Spin reads the clock on every call, so repeated calls on one state can
 * differ.
 */
#include <cmath>

#include "ostrel/base/fatal.hpp"
#include "ostrel/orbit/system.hpp"

namespace ostrel_orbit {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr size_t kHome = 2;

// The tilt target and the observer's zenith, negative zeros included.
constexpr Vec3d kDown{-0.0, -1.0, -0.0};

// The axis exchange P of the observer frame: (x, y, z) -> (z, -x, -y).
Mat4d axis_exchange() {
  // Entries are stored column by column, m[column*4 + row], as the row comments show; (1, 2, 3)
  // maps to (3, -1, -2).
  Mat4d p;
  p.m[8] = 1.0;   // row 0: (0, 0, 1)
  p.m[1] = -1.0;  // row 1: (-1, 0, 0)
  p.m[6] = -1.0;  // row 2: (0, -1, 0)
  p.m[15] = 1.0;
  return p;
}

// The two quarter turns whose product is the quaternion of P.
Quatd quarter_turn_a() { return Quatd::from_xyzw(-0.7071067811865475, -0.0, -0.0, 0.7071067811865476); }
Quatd quarter_turn_b() { return Quatd::from_xyzw(0.0, 0.7071067811865475, 0.0, 0.7071067811865476); }

}  // namespace

// Angles are in radians. In the partial case h = π/2 − (zenith − radius) lies in [0, 2·radius], so
// the acos argument stays in [−1, 1], and (2t − sin 2t)/(2π) is the share of a flat disc above a
// straight horizon. With the centre on the horizon, h = radius, t = π/2 and the result is 0.5.
double visible_fraction_of(double zenith, double radius) {
  if (zenith - radius > kHalfPi) return 0.0;
  if (zenith + radius < kHalfPi) return 1.0;
  const double t = std::acos(1.0 - (kHalfPi - (zenith - radius)) / radius);
  return (2.0 * t - std::sin(2.0 * t)) * 0.5 / kPi;
}

Quatd OrbitalSystem::tilt() const {
  OSTREL_ASSERT(bodies.size() >= 3, "the sky needs the home world");
  const std::optional<Quatd> q = Quatd::from_unit_vectors(bodies[kHome].spin_axis, kDown);
  OSTREL_ASSERT(q.has_value(), "the home world's spin axis points straight up");
  return *q;
}

// spin_angle reads the clock, so each call can give a different turn.
Quatd OrbitalSystem::spin() const { return Quatd::from_axis_angle({0.0, 1.0, 0.0}, spin_angle()); }

Mat4d OrbitalSystem::body_frame() const {
  const Quatd q = Quatd::product(spin(), tilt());
  const Mat4d r = Mat4d::from_quat(q);
  // Translating first makes tilt and spin turn the sky about the home world's centre, which maps
  // to the origin.
  return r * Mat4d::translation(-bodies[kHome].position.coords);
}

Mat4d OrbitalSystem::observer_frame() const {
  OSTREL_ASSERT(bodies.size() >= 3, "the sky needs the home world");
  const Quatd lat = Quatd::from_axis_angle({0.0, 0.0, 1.0}, latitude_deg * kPi / 180.0);
  const Quatd lon = Quatd::from_axis_angle({0.0, 1.0, 0.0}, longitude_deg * kPi / 180.0);
  Mat4d o = axis_exchange() * Mat4d::from_quat(Quatd::product(lat, lon));
  // The shift applies after the axis exchange, in observer coordinates.
  o.m[12] = -bodies[kHome].radius;
  // Zeroing m[13] and m[14] leaves x as the only shift, so the home world's centre lands at
  // (−radius, 0, 0).
  o.m[13] = 0.0;
  o.m[14] = 0.0;
  return o;
}

Vec3d OrbitalSystem::sky_position(size_t index) const {
  const CelestialBody& b = body(index);
  return (observer_frame() * body_frame()).transform_point(b.position).coords;
}

Quatd OrbitalSystem::sky_orientation() const {
  const Quatd st = Quatd::product(spin(), tilt());
  const Quatd lat = Quatd::from_axis_angle({0.0, 0.0, 1.0}, latitude_deg * kPi / 180.0);
  const Quatd lon = Quatd::from_axis_angle({0.0, 1.0, 0.0}, longitude_deg * kPi / 180.0);
  return Quatd::product(
      Quatd::product(Quatd::product(Quatd::product(quarter_turn_a(), quarter_turn_b()), lat), lon), st);
}

// The dot product with kDown, written out with its negative zeros, is −u.y: a body at (0, −5, 0)
// gives acos(1) = 0.
double OrbitalSystem::zenith_angle(size_t index) const {
  const Vec3d p = sky_position(index);
  const double m = std::sqrt(p.z * p.z + (p.x * p.x + p.y * p.y));
  const Vec3d u = p / m;
  return std::acos(((u.x * -0.0) - u.y) + u.z * -0.0);
}

double OrbitalSystem::distance_to_home(size_t index) const {
  OSTREL_ASSERT(bodies.size() >= 3, "the sky needs the home world");
  const Vec3d d = body(index).position - bodies[kHome].position;
  return std::sqrt((d.y * d.y + d.x * d.x) + d.z * d.z);
}

double OrbitalSystem::angular_radius(size_t index) const {
  return std::atan(body(index).radius / distance_to_home(index));
}

std::pair<double, double> OrbitalSystem::size_and_distance(size_t index) const {
  const double d = distance_to_home(index);
  return {body(index).radius / d, d};
}

double OrbitalSystem::visible_fraction(size_t index) const {
  return visible_fraction_of(zenith_angle(index), angular_radius(index));
}

float OrbitalSystem::irradiance(size_t index) const {
  return body(index).irradiance_at(static_cast<float>(distance_to_home(index)));
}

Vec3f OrbitalSystem::light_color(size_t index) const {
  return body(index).light_color(static_cast<float>(distance_to_home(index)));
}

}  // namespace ostrel_orbit
