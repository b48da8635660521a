// What the star field and galaxy plug-in computes without a device: the two
// rotations of its uniform block "Stars Uniforms", and the specialization
// constant that picks how the star points are rasterised.
//
// Both rotations turn with the home world: the sky orientation (observer
// frame relative to the world frame) after the fixed orientation A of the
// star catalogue; the galaxy picture is turned by a further fixed B against
// the stars. Quaternion products and matrices are double precision, the
// block holds them rounded to single precision.
#pragma once

#include <cstddef>
#include <type_traits>

#include "ostrel/client/config/config.hpp"
#include "ostrel/client/state/lighting.hpp"
#include "ostrel/client/state/locked.hpp"
#include "ostrel/math/mat4.hpp"
#include "ostrel/math/quat.hpp"
#include "ostrel/orbit/system.hpp"
#include "ostrel/render/pipelines/pipeline_create_info.hpp"

namespace ostrel_client {

// The block at set 1, binding 0 of both sky pipelines (128 bytes).
struct StarsUniforms {
  // Rotation of (sky orientation x A): catalogue directions to the scene.
  ostrel_math::Mat4f stars_rotation;
  // Rotation of (sky orientation x A x B): cube-map directions to the scene.
  ostrel_math::Mat4f galaxy_rotation;
};
static_assert(sizeof(StarsUniforms) == 128 && std::is_trivially_copyable_v<StarsUniforms>);
static_assert(offsetof(StarsUniforms, stars_rotation) == 0 && offsetof(StarsUniforms, galaxy_rotation) == 64);

namespace stars {

// The fixed orientations (x, y, z, w): A about 46.8 degrees, B about 3.8.
ostrel_math::Quatd orientation_a();
ostrel_math::Quatd orientation_b();

// Both rotations for a sky orientation.
StarsUniforms uniforms_for(const ostrel_math::Quatd& sky_orientation);
// The galaxy rotation for a sky orientation, double precision.
ostrel_math::Mat4d galaxy_rotation_for(const ostrel_math::Quatd& sky_orientation);

// Both rotations of a system: its sky orientation read once.
StarsUniforms uniforms_of(const ostrel_orbit::OrbitalSystem& system);

// The plug-in's per-frame work: both rotations computed under the read lock
// of the sky state and written into `destination` (the mapped block) while
// the lock is held.
// `destination` holds at least sizeof(StarsUniforms) bytes.
void write_uniforms(const Locked<SkyState>& orbit, std::byte* destination);

// Specialization constant 0 of "stars.vert": one map entry (id 0, offset 0,
// size 4) and the 32-bit value 1 for SubPixel, 0 for SinglePixel.
ostrel_render::Specialization star_pixelation_constant(StarPixelation pixelation);

}  // namespace stars
}  // namespace ostrel_client
