#version 450
// The galaxy's radiance from the cube map.

#include "camera.glsl"
#include "sky.glsl"

layout(set = 1, binding = 1) uniform samplerCube galaxy;

layout(location = 0) in vec3 direction;

layout(location = 0) out vec4 out_color;

// Scene radiance of a texel of linear value 1: the picture's brightest band
// (about 0.15) comes out a little below the white level of a moonless night.
const float GALAXY_RADIANCE = 2.0e-3;

void main() {
  vec3 texel = texture(galaxy, direction).rgb;
  out_color = vec4(exposed(texel * GALAXY_RADIANCE), 1.0);
}
