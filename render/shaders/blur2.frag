#version 450
// Second half of the bloom: a vertical blur of the blur target; the pipeline
// adds the result onto the shading target.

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

const float weight[6] = float[](1.0, 0.8225776, 0.45783338, 0.17242163, 0.04393694, 0.0075756805);

vec3 samp(vec2 offset) {
  return texture(samplerColor, inUV + offset).rgb;
}

void main() {
  vec2 tex_offset = 1.0 / vec2(textureSize(samplerColor, 0));
  vec3 result = samp(vec2(0.0, 0.0)) * weight[0];
  for (int i = 1; i < 6; ++i) {
    result += samp(vec2(0.0, tex_offset.y * float(i))) * weight[i] * ubo.bloom_cliff;
    result += samp(vec2(0.0, -tex_offset.y * float(i))) * weight[i] * ubo.bloom_cliff;
  }
  outFragColor = vec4(result, 1.0);
}
