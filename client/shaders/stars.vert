#version 450
// One star as a point at infinity. location0 is the star's unit direction in
// the catalogue frame, location1 its light at the observer (linear sRGB, the
// scene's light unit). The light is spread over the pixel it falls into, or
// with SubPixel shared by the four pixels around its exact position, so the
// point's total brightness does not depend on where it lands.

#include "camera.glsl"
#include "sky.glsl"
#include "stars_uniforms.glsl"

// 1: SubPixel (a 2 x 2 footprint weighted by the exact position), 0:
// SinglePixel (the one pixel the star falls into).
layout(constant_id = 0) const uint sub_pixel = 1;

layout(location = 0) in vec3 location0;
layout(location = 1) in vec3 location1;

layout(location = 0) flat out vec3 out_radiance;
layout(location = 1) flat out float out_footprint;

void main() {
  vec3 direction = mat3(sky.stars_rotation) * location0;
  gl_Position = sky_clip_position(direction);
  out_radiance = exposed(location1 / pixel_solid_angle());
  out_footprint = sub_pixel != 0u ? 2.0 : 1.0;
  gl_PointSize = out_footprint;
}
