#version 450
// A sun's disc: its radiance, exposed and held to what the target stores,
// with the disc's coverage of the pixel as alpha.

#include "camera.glsl"
#include "sky.glsl"
#include "suns_uniforms.glsl"

layout(location = 0) in vec2 offset;
layout(location = 1) flat in float tan_radius;
layout(location = 2) flat in float pixel;
layout(location = 3) flat in uint sun;

layout(location = 0) out vec4 out_color;

void main() {
  float coverage = clamp((tan_radius - length(offset)) / pixel + 0.5, 0.0, 1.0);
  out_color = vec4(exposed(suns.sun_radiances[sun].rgb), coverage);
}
