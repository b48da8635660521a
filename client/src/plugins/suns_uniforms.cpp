/*
 * Computes the per-sun uniforms from the orbital system for the first two bodies: a rotation
 * turning SUN_REFERENCE_AXIS towards each sun's sky position, a radiance from its light colour and
 * disc size, and the first value of size_and_distance. uniforms_of assembles these values, and
 * write_uniforms copies them under the sky lock into mapped memory.
 */
#include "ostrel/client/plugins/suns_uniforms.hpp"

#include <cmath>
#include <cstring>
#include <optional>

#include "ostrel/math/quat.hpp"

namespace ostrel_client::suns {

using ostrel_math::Mat4f;
using ostrel_math::Quatf;
using ostrel_math::Vec3f;

Mat4f rotation_towards(const Vec3f& sky_position) {
  // Normalizes the position so that from_unit_vectors receives a unit vector; only the direction
  // matters.
  const Vec3f d = sky_position / std::sqrt(sky_position.x * sky_position.x + sky_position.y * sky_position.y +
                                           sky_position.z * sky_position.z);
  const std::optional<Quatf> q = Quatf::from_unit_vectors(SUN_REFERENCE_AXIS, d);
  if (!q) {
    // Opposite to the axis: no unique shortest rotation. The point
    // reflection still takes the axis onto the sun.
    Mat4f m;
    // Entries 0, 5 and 10 are the diagonal of the upper 3x3 block, so the matrix negates x, y and
    // z and keeps w at 1.
    m.m[0] = m.m[5] = m.m[10] = -1.0f;
    m.m[15] = 1.0f;
    return m;
  }
  return Mat4f::from_quat(*q);
}

float disc_solid_angle(double angular_radius) {
  // The solid angle of a cone of the given half-angle, 2π(1 − cos r): an angular radius of π/2
  // gives 2π, a hemisphere.
  return static_cast<float>((1.0 - std::cos(angular_radius)) * 6.283185307179586);
}

std::array<float, 4> radiance(const Vec3f& c, float solid_angle, float luminous_efficacy) {
  // Divides each colour channel by the solid angle and scales it by efficacy and 0.74; the fourth
  // component is always 0.
  return {c.x / solid_angle * luminous_efficacy * 0.74f, c.y / solid_angle * luminous_efficacy * 0.74f,
          c.z / solid_angle * luminous_efficacy * 0.74f, 0.0f};
}

Mat4f sun_matrix(const ostrel_orbit::OrbitalSystem& system, size_t index) {
  return rotation_towards(system.sky_position(index).to_f32());
}

SunsUniforms uniforms_of(const ostrel_orbit::OrbitalSystem& system) {
  SunsUniforms u{};
  u.sun_rotations[0] = sun_matrix(system, 0);
  u.sun_rotations[1] = sun_matrix(system, 1);
  for (size_t i = 0; i < 2; ++i) {
    const Vec3f color = system.light_color(i);
    const float solid_angle = disc_solid_angle(system.angular_radius(i));
    const float efficacy = system.body(i).luminous_efficacy;
    u.sun_radiances[i] = radiance(color, solid_angle, efficacy);
  }
  // Stores the first member of size_and_distance for each of the two suns, narrowed to float.
  u.sun_tan_radii[0] = static_cast<float>(system.size_and_distance(0).first);
  u.sun_tan_radii[1] = static_cast<float>(system.size_and_distance(1).first);
  return u;
}

void write_uniforms(const Locked<SkyState>& orbit, std::byte* destination) {
  auto sky = orbit.read();
  const SunsUniforms u = uniforms_of(sky->orbit);
  std::memcpy(destination, &u, sizeof u);
}

}  // namespace ostrel_client::suns
