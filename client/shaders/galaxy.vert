#version 450
// The galaxy backdrop: the sky cube around the eye, its corners turned with
// the sky; the cube map is looked up with the untouched corner position.

#include "camera.glsl"
#include "sky.glsl"
#include "stars_uniforms.glsl"

layout(location = 0) in vec3 position;

layout(location = 0) out vec3 out_direction;

void main() {
  out_direction = position;
  gl_Position = sky_clip_position(mat3(sky.galaxy_rotation) * position);
}
