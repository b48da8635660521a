#version 450
// Two suns from twelve vertices and no vertex buffer: vertices 0 to 5 are
// sun 0, 6 to 11 sun 1, each a square of two triangles in the plane that
// touches the unit sphere at the sun's direction, a little larger than the
// sun's disc so that its edge can be smoothed over a pixel.

#include "camera.glsl"
#include "sky.glsl"
#include "suns_uniforms.glsl"

layout(location = 0) out vec2 out_offset;
layout(location = 1) flat out float out_tan_radius;
layout(location = 2) flat out float out_pixel;
layout(location = 3) flat out uint out_sun;

// Counter-clockwise on the screen for the (right, down) pair below.
const vec2 corners[6] = vec2[](
  vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0),
  vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(1.0, -1.0));

void main() {
  uint sun = uint(gl_VertexIndex) / 6u;
  vec2 corner = corners[uint(gl_VertexIndex) % 6u];

  mat3 rotation = mat3(suns.sun_rotations[sun]);
  vec3 direction = normalize(rotation[2]);
  // The two edges from the first column and the direction, so that the
  // square keeps its winding also for the point reflection that stands for
  // a sun straight along -z.
  vec3 across = normalize(rotation[0]);
  vec3 down = cross(direction, across);

  float tan_radius = suns.sun_tan_radii[sun];
  // One pixel at the centre of the view, in the same tangent units.
  float pixel = 2.0 / (camera.projection[0][0] * float(max(camera.width, 1u)));
  vec2 offset = corner * (tan_radius + 2.0 * pixel);

  out_offset = offset;
  out_tan_radius = tan_radius;
  out_pixel = pixel;
  out_sun = sun;
  gl_Position = sky_clip_position(direction + across * offset.x + down * offset.y);
}
