/*
 * Builds what the stars shader reads: two rotation matrices derived from the sky orientation, and
 * a pixelation specialization constant. The stars matrix composes the sky orientation with
 * orientation_a. The galaxy matrix appends orientation_b to that product, so both matrices follow
 * the same sky. write_uniforms reads the sky state under its lock and copies the result into the
 * destination as raw bytes.
 */
#include "ostrel/client/plugins/stars_uniforms.hpp"

#include <cstdint>
#include <cstring>

namespace ostrel_client::stars {

using ostrel_math::Mat4d;
using ostrel_math::Quatd;

Quatd orientation_a() {
  return Quatd::from_xyzw(0.31690351507422543, 0.2365334461767783, 0.03681189974083349, 0.9177521315751918);
}

Quatd orientation_b() {
  return Quatd::from_xyzw(0.008582115114751647, 0.014749451561992692, 0.028361551727833976, 0.9994520615629182);
}

StarsUniforms uniforms_for(const Quatd& sky_orientation) {
  const Quatd q1 = Quatd::product(sky_orientation, orientation_a());
  const Quatd q2 = Quatd::product(q1, orientation_b());
  StarsUniforms u;
  u.stars_rotation = Mat4d::from_quat(q1).to_f32();
  u.galaxy_rotation = Mat4d::from_quat(q2).to_f32();
  return u;
}

// Repeats the galaxy composition of uniforms_for but keeps the matrix in double precision instead
// of converting it to f32.
Mat4d galaxy_rotation_for(const Quatd& sky_orientation) {
  const Quatd q1 = Quatd::product(sky_orientation, orientation_a());
  return Mat4d::from_quat(Quatd::product(q1, orientation_b()));
}

StarsUniforms uniforms_of(const ostrel_orbit::OrbitalSystem& system) { return uniforms_for(system.sky_orientation()); }

void write_uniforms(const Locked<SkyState>& orbit, std::byte* destination) {
  auto sky = orbit.read();
  const StarsUniforms u = uniforms_of(sky->orbit);
  // The destination must have room for sizeof(StarsUniforms) bytes; the lock is held until the
  // function returns.
  std::memcpy(destination, &u, sizeof u);
}

// Fills specialization constant 0 as four bytes at offset 0: the value is 1 for SubPixel and 0 for
// any other pixelation.
ostrel_render::Specialization star_pixelation_constant(StarPixelation pixelation) {
  const uint32_t value = pixelation == StarPixelation::SubPixel ? 1u : 0u;
  ostrel_render::Specialization s;
  s.entries.push_back(VkSpecializationMapEntry{0, 0, sizeof(uint32_t)});
  s.data.resize(sizeof value);
  std::memcpy(s.data.data(), &value, sizeof value);
  return s;
}

}  // namespace ostrel_client::stars
