#version 450
// Tone mapping of the shading target onto the swapchain image, with the sRGB
// encoding done here when the swapchain format does not do it.

layout(location = 0) in vec2 inUV;
layout(location = 0) out vec4 outFragColor;

layout(set = 0, binding = 0) uniform sampler2D shadingTex;

layout(set = 1, binding = 0, std140) uniform UBO {
  mat4 inv_projection;
  vec4 dlight_directions[2];
  vec4 dlight_irradiances[2];
  float bloom_strength;
  float bloom_cliff;
  float blur_level;
  float ambient;
  float white_level;
  int tonemapper;
} ubo;

layout(constant_id = 0) const int surface_needs_gamma = 0;

const vec3 colors[6] = vec3[](
  vec3(0.0, 0.0, 1.0),  // blue
  vec3(0.0, 1.0, 1.0),  // cyan
  vec3(0.0, 1.0, 0.0),  // green
  vec3(1.0, 1.0, 0.0),  // yellow
  vec3(1.0, 0.0, 0.0),  // red
  vec3(1.0, 0.0, 1.0)   // magenta
);

float srgb_gamma(float linear) {
  if (linear <= 0.0031308) {
    return 12.92 * linear;
  }
  return 1.055 * pow(linear, 0.41666666) - 0.055;
}

vec3 clamp_tonemap(vec3 c) {
  return clamp(c, 0.0, 1.0);
}

vec3 reinhard_tonemap(vec3 c) {
  return c / (c + 1.0);
}

vec3 exposure_tonemap(vec3 c) {
  return vec3(1.0) - exp(-c * 1.0);
}

// Hybrid log-gamma signal of one scene value, turned back into a linear value
// by the sRGB decoding curve so that the final sRGB encoding stores the signal.
float hlg(float x) {
  float in_hlg;
  if (x <= 1.0) {
    in_hlg = 0.5 * sqrt(x);
  } else {
    in_hlg = min(1.0, 0.17883277 * log(x - 0.28466892) + 0.5599107);
  }
  if (in_hlg < 0.04045) {
    return in_hlg / 12.92;
  }
  return pow((in_hlg + 0.055) / 1.055, 2.4);
}

vec3 hlg_tonemap(vec3 c) {
  return vec3(hlg(c.r), hlg(c.g), hlg(c.b));
}

vec3 falsecolor_tonemap(vec3 c) {
  float lum = 0.2126729 * c.r + 0.7151522 * c.g + 0.072175 * c.b;
  float level = log2(lum / 0.18);
  // Truncation towards zero, then the non-negative remainder (GLSL leaves %
  // of negative operands undefined, so take it of the magnitude).
  int truncated = int(level);
  int index = abs(truncated) % 6;
  if (truncated < 0 && index != 0) {
    index = 6 - index;
  }
  // A luminance of zero or below has no finite logarithm; keep the palette
  // index in range whatever the conversion gave.
  index = clamp(index, 0, 5);
  return colors[index];
}

void main() {
  vec3 scene_referred = texture(shadingTex, inUV).rgb;
  vec3 tonemapped;
  if (ubo.tonemapper == 0) {
    tonemapped = clamp_tonemap(scene_referred);
  } else if (ubo.tonemapper == 1) {
    tonemapped = reinhard_tonemap(scene_referred);
  } else if (ubo.tonemapper == 2) {
    tonemapped = exposure_tonemap(scene_referred);
  } else if (ubo.tonemapper == 3) {
    tonemapped = hlg_tonemap(scene_referred);
  } else if (ubo.tonemapper == 4) {
    tonemapped = falsecolor_tonemap(scene_referred);
  } else {
    tonemapped = reinhard_tonemap(scene_referred);
  }

  if (surface_needs_gamma != 0) {
    outFragColor = vec4(srgb_gamma(tonemapped.r), srgb_gamma(tonemapped.g), srgb_gamma(tonemapped.b), 1.0);
  } else {
    outFragColor = vec4(tonemapped, 1.0);
  }
}
