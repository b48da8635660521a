// One body of the planetary system, and the colour of a star's light.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/math/vec3.hpp"

namespace ostrel_orbit {

using ostrel_math::Point3d;
using ostrel_math::Vec3d;
using ostrel_math::Vec3f;

struct CelestialBody {
  // Bodies are told apart by this text in the gravity sum.
  std::string name;
  double mass = 0.0;    // kg
  double radius = 0.0;  // m
  Point3d position;     // m, world frame
  Vec3d velocity;       // m/s, world frame
  Vec3d spin_axis;      // unit vector, world frame
  uint64_t rotation_period = 0;  // s per rotation
  float luminosity = 0.0f;         // W (0 for planets)
  float luminous_efficacy = 0.0f;  // lm/W (0 for planets)
  uint16_t temperature = 0;        // K

  // The body's light at `distance` metres: efficacy / 683 x luminosity x
  // 0.25 / pi / distance / distance, single precision, left to right.
  float irradiance_at(float distance) const;

  // Linear-sRGB colour of the body's temperature, normalised to r + g + b =
  // 1, times irradiance_at(distance). The temperature must lie in 1667 K to
  // 25000 K (the two stars); any other body is a fatal error.
  Vec3f light_color(float distance) const;
};

// CIE 1931 chromaticity (x, y, 1) of a colour temperature by the cubic
// approximations of Kim et al. (2002); none outside 1667 K to 25000 K.
std::optional<Vec3f> cct_to_xy(uint16_t temperature);
// CIE xyY to XYZ; y below 1e-10 (or NaN) divides as 1e-10.
Vec3f xyy_to_xyz(const Vec3f& xyy);
// CIE XYZ to linear sRGB (IEC 61966-2-1), no clamping.
Vec3f xyz_to_linear_srgb(const Vec3f& xyz);

}  // namespace ostrel_orbit
