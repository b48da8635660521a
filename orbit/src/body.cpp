#include "ostrel/orbit/body.hpp"

#include <cmath>

#include "ostrel/base/fatal.hpp"

namespace ostrel_orbit {

std::optional<Vec3f> cct_to_xy(uint16_t temperature) {
  if (temperature < 1667 || temperature > 25000) return std::nullopt;
  // Kim et al. (2002), cubic fits of the Planckian locus.
  const float t = static_cast<float>(temperature);
  const float t2 = t * t;
  const float t3 = t2 * t;
  float x;
  if (temperature >= 4000) {
    x = -3.0258469e9f / t3 + 2.1070379e6f / t2 + 0.2226347e3f / t + 0.240390f;
  } else {
    x = -0.2661239e9f / t3 - 0.2343589e6f / t2 + 0.8776956e3f / t + 0.179910f;
  }
  const float x2 = x * x;
  const float x3 = x2 * x;
  float y;
  if (temperature >= 4000) {
    y = 3.0817580f * x3 - 5.87338670f * x2 + 3.75112997f * x - 0.37001483f;
  } else if (temperature >= 2222) {
    y = -0.9549476f * x3 - 1.37418593f * x2 + 2.09137015f * x - 0.16748867f;
  } else {
    y = -1.1063814f * x3 - 1.34811020f * x2 + 2.18555832f * x - 0.20219683f;
  }
  return Vec3f{x, y, 1.0f};
}

Vec3f xyy_to_xyz(const Vec3f& xyy) {
  const float x = xyy.x, y = xyy.y, big_y = xyy.z;
  // Keep a tiny (or NaN) y from dividing by zero; the Z numerator still
  // takes y as it is.
  const float d = (y < 1e-10f || std::isnan(y)) ? 1e-10f : y;
  return Vec3f{x * big_y / d, big_y, (1.0f - x - y) * big_y / d};
}

Vec3f xyz_to_linear_srgb(const Vec3f& xyz) {
  // The exact inverse of the standard's four-decimal RGB-to-XYZ matrix,
  // rounded to single precision.
  constexpr float m[3][3] = {
      {3.24062547732005314561f, -1.53720797221031859628f, -0.49862859869824785916f},
      {-0.96893071472931930204f, 1.87575606088524115270f, 0.04151752384295394297f},
      {0.05571012044551061030f, -0.20402105059848668753f, 1.05699594225438829424f},
  };
  return Vec3f{m[0][0] * xyz.x + m[0][1] * xyz.y + m[0][2] * xyz.z,
               m[1][0] * xyz.x + m[1][1] * xyz.y + m[1][2] * xyz.z,
               m[2][0] * xyz.x + m[2][1] * xyz.y + m[2][2] * xyz.z};
}

float CelestialBody::irradiance_at(float distance) const {
  // Luminous flux back to watts at 683 lm/W, spread over a sphere; the
  // distance is divided out twice rather than its square once.
  return luminous_efficacy / 683.0f * luminosity * 0.25f / 3.1415927f / distance / distance;
}

Vec3f CelestialBody::light_color(float distance) const {
  const float irradiance = irradiance_at(distance);
  const std::optional<Vec3f> c = cct_to_xy(temperature);
  OSTREL_ASSERT(c.has_value(), "light colour asked of a body whose temperature has no chromaticity");
  const Vec3f rgb = xyz_to_linear_srgb(xyy_to_xyz(*c));
  const float s = rgb.x + rgb.y + rgb.z;
  return Vec3f{rgb.x / s * irradiance, rgb.y / s * irradiance, rgb.z / s * irradiance};
}

}  // namespace ostrel_orbit
