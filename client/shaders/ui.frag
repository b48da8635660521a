#version 450
// The ui panels' colour: a blue tint at 65 % opacity, blended over the
// tone-mapped image. On a swapchain that does not encode sRGB itself the
// colour is encoded here.
layout(constant_id = 0) const uint surface_needs_gamma = 0;

layout(location = 0) out vec4 out_color;

const vec3 PANEL_LINEAR = vec3(0.020, 0.030, 0.150);
const float PANEL_ALPHA = 0.65;

float srgb_gamma(float linear) {
  if (linear <= 0.0031308) {
    return 12.92 * linear;
  }
  return 1.055 * pow(linear, 0.41666666) - 0.055;
}

void main() {
  vec3 c = PANEL_LINEAR;
  if (surface_needs_gamma != 0) {
    c = vec3(srgb_gamma(c.r), srgb_gamma(c.g), srgb_gamma(c.b));
  }
  out_color = vec4(c, PANEL_ALPHA);
}
