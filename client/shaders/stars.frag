#version 450
// A star's share of one pixel, added to what lies below (the galaxy).

layout(location = 0) flat in vec3 radiance;
layout(location = 1) flat in float footprint;

layout(location = 0) out vec4 out_color;

void main() {
  float weight = 1.0;
  if (footprint > 1.5) {
    // Offset of this pixel's centre from the star, in pixels (0 to 1 on
    // each axis within the 2 x 2 point): the four weights add up to 1.
    vec2 offset = abs(gl_PointCoord - vec2(0.5)) * footprint;
    weight = max(1.0 - offset.x, 0.0) * max(1.0 - offset.y, 0.0);
  }
  out_color = vec4(radiance * weight, 1.0);
}
