#version 450
// First half of the bloom: bright pass, soft compression and a horizontal
// blur of the shading target into the blur target.

layout(location = 0) in vec2 inUV;
layout(location = 0) out vec4 outFragColor;

layout(set = 0, binding = 0) uniform sampler2D samplerColor;

layout(set = 1, binding = 0, std140) uniform UBO {
  mat4 inv_projection;
  vec4 dlight_directions[2];
  vec4 dlight_irradiances[2];
  float bloom_strength;
  float bloom_cliff;
  float blur_level;
  float white_point;
} ubo;

// exp(-i*i / 5.12): a Gaussian of standard deviation 1.6 texels, centre 1.
const float weight[6] = float[](1.0, 0.8225776, 0.45783338, 0.17242163, 0.04393694, 0.0075756805);

vec3 samp(vec2 offset) {
  vec3 color = texture(samplerColor, inUV + offset).rgb;
  float mult = color.g / (color.g + 6.0);
  mult = mult * ubo.bloom_strength;
  mult = mult + ubo.blur_level;
  mult = clamp(mult, 0.0, 1.0);
  color = color * mult;
  color = color / (color + 1.0);
  return color;
}

void main() {
  vec2 tex_offset = 1.0 / vec2(textureSize(samplerColor, 0));
  vec3 result = samp(vec2(0.0, 0.0)) * weight[0];
  for (int i = 1; i < 6; ++i) {
    result += samp(vec2(tex_offset.x * float(i), 0.0)) * weight[i] * ubo.bloom_cliff;
    result += samp(vec2(-tex_offset.x * float(i), 0.0)) * weight[i] * ubo.bloom_cliff;
  }
  outFragColor = vec4(min(result, vec3(65504.0)), 1.0);
}
