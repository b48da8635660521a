// What the suns plug-in computes without a device: its uniform block "Suns
// Uniforms" from the orbital system. For each of the two suns (bodies 0 and
// 1) the block holds a rotation that turns the reference axis +z onto the
// sun's direction in the observer's sky, the sun's radiance (its light
// colour per unit of solid angle) and the tangent of its angular radius.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "ostrel/client/state/lighting.hpp"
#include "ostrel/client/state/locked.hpp"
#include "ostrel/math/mat4.hpp"
#include "ostrel/math/vec3.hpp"
#include "ostrel/orbit/system.hpp"

namespace ostrel_client {

// The block at set 1, binding 0 of the suns pipeline (168 bytes). The two
// tangents are a GLSL vec2 at 160: a std140 float array would place them 16
// bytes apart.
struct SunsUniforms {
  std::array<ostrel_math::Mat4f, 2> sun_rotations;
  // Red, green, blue, then 0.
  std::array<std::array<float, 4>, 2> sun_radiances;
  std::array<float, 2> sun_tan_radii;
};
static_assert(sizeof(SunsUniforms) == 168 && std::is_trivially_copyable_v<SunsUniforms>);
static_assert(offsetof(SunsUniforms, sun_rotations) == 0 && offsetof(SunsUniforms, sun_radiances) == 128 &&
              offsetof(SunsUniforms, sun_tan_radii) == 160);

namespace suns {

// The direction each sun rotation turns onto its sun.
inline constexpr ostrel_math::Vec3f SUN_REFERENCE_AXIS{0.0f, 0.0f, 1.0f};

// The rotation for a sun at `sky_position` (any length): the rotation of
// Quat::from_unit_vectors(SUN_REFERENCE_AXIS, direction), or, when the
// direction is opposite to the axis, the matrix with -1, -1, -1, 1 on its
// diagonal. Single precision.
ostrel_math::Mat4f rotation_towards(const ostrel_math::Vec3f& sky_position);

// The solid angle of a disc of angular radius `angular_radius`:
// (1 - cos r) x 2 pi in double precision, rounded to single.
float disc_solid_angle(double angular_radius);

// A sun's radiance: each of red, green, blue divided by the solid angle,
// times the efficacy, times 0.74, in single precision in that order; then 0.
std::array<float, 4> radiance(const ostrel_math::Vec3f& light_color, float solid_angle, float luminous_efficacy);

// Sun `index` (0 or 1) of a system: rotation_towards its sky position.
ostrel_math::Mat4f sun_matrix(const ostrel_orbit::OrbitalSystem& system, size_t index);

// The whole block: both rotations, then colour, angular radius and efficacy
// of sun 0, then of sun 1, then both tangents.
SunsUniforms uniforms_of(const ostrel_orbit::OrbitalSystem& system);

// The plug-in's per-frame work: the block computed under the read lock of
// the sky state and written into `destination` (the mapped block) while the
// lock is held.
// `destination` holds at least sizeof(SunsUniforms) bytes.
void write_uniforms(const Locked<SkyState>& orbit, std::byte* destination);

}  // namespace suns
}  // namespace ostrel_client
