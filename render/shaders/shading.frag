#version 450
// Lighting of the deferred renderer: ambient plus two directional lights
// (Lambert diffuse and GGX specular) over the g-buffers, divided by the white
// level. The result goes into a 16-bit float target, hence the 65504 limit.

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_color;

layout(set = 0, binding = 0) uniform sampler2D depthbuffer;
layout(set = 0, binding = 1) uniform sampler2D diffusemap;
layout(set = 0, binding = 2) uniform sampler2D normalsmap;
layout(set = 0, binding = 3) uniform sampler2D materialmap;

layout(set = 1, binding = 0, std140) uniform ParamsUBO {
  mat4 inv_projection;
  vec4 dlight_directions[2];
  vec4 dlight_irradiances[2];
  float bloom_strength;
  float bloom_cliff;
  float blur_level;
  float ambient;
  float white_level;
} params;

// Device depth at the near and far planes (1, 0 with a reversed depth buffer).
layout(constant_id = 0) const float depth_near = 0.0;
layout(constant_id = 1) const float depth_far = 1.0;

vec3 decode_normal(vec4 encoded) {
  vec4 n = (encoded - 0.5) * 2.0;
  n.w = 0.0;
  return normalize(n).xyz;
}

vec4 level(vec4 color) {
  return vec4(color.rgb / params.white_level, color.a);
}

vec3 shadingSpecularGGX(vec3 N, vec3 V, vec3 L, float roughness, vec3 F0) {
  vec3 H = V + L;
  if (length(H) < 1e-5) {
    // Light exactly behind the eye: no half vector.
    return vec3(0.0);
  }
  H = normalize(H);

  float dotLH = max(dot(L, H), 0.0);
  if (dotLH > 0.9999) {
    dotLH = 0.9999;
  }
  float dotNH = max(dot(N, H), 0.0);
  float dotNL = max(dot(N, L), 0.0);
  float dotNV = max(dot(N, V), 0.0);

  float alpha = roughness * roughness;
  float alphaSqr = alpha * alpha;

  float denom = dotNH * dotNH * (alphaSqr - 1.0) + 1.0;
  if (denom == 0.0) {
    // Perfectly smooth surface on the half vector: no infinite highlight.
    return vec3(0.0);
  }
  float D = alphaSqr / (3.1415927 * denom * denom);

  float F_a = 1.0;
  float F_b = pow(1.0 - dotLH, 5.0);
  vec3 F = mix(vec3(F_b), vec3(F_a), F0);

  float k = (alpha + 2.0 * roughness + 1.0) / 8.0;
  float G = dotNL / ((dotNL * (1.0 - k) + k) * (dotNV * (1.0 - k) + k));

  return D * F * G / 4.0;
}

void main() {
  float fragdepth = texture(depthbuffer, uv).r;
  vec4 clipPos = vec4(uv.x * 2.0 - 1.0, uv.y * 2.0 - 1.0,
                      (fragdepth - depth_near) / (depth_far - depth_near), 1.0);
  vec4 position = params.inv_projection * clipPos;
  vec3 V = normalize(-position.xyz);

  vec4 materials_sample = texture(materialmap, uv);
  float roughness = materials_sample.r;
  float metallicity = materials_sample.g;
  float ao = materials_sample.b;
  float cavity = materials_sample.a;

  vec3 albedo = texture(diffusemap, uv).rgb;
  vec3 N = decode_normal(texture(normalsmap, uv));

  vec3 ambient_level = vec3(params.ambient);
  vec3 diffuse = albedo * (1.0 - metallicity) * ao;
  vec3 color = ambient_level * diffuse;

  for (int i = 0; i < 2; ++i) {
    vec3 light = params.dlight_irradiances[i].xyz;
    // A light that is off adds nothing (the direction of its colour is
    // undefined). It is left out by a select, not by a branch: Mesa 22.3's
    // software rasteriser allocates heap memory it never frees on every run
    // of this shader when the lighting below sits in a branch.
    bool off = light.x == 0.0 && light.y == 0.0 && light.z == 0.0;
    vec3 light_color = normalize(light);
    float light_intensity = (light.x + light.y + light.z) / 3.0;
    vec3 L = params.dlight_directions[i].xyz;

    float lambert = max(0.0, dot(L, N));
    vec3 specular = mix(vec3(0.04), albedo, metallicity) * cavity * light_color;
    vec3 lit = color + diffuse * lambert * light;
    lit += shadingSpecularGGX(N, V, L, roughness, specular) * light_intensity;
    color = off ? color : lit;
  }

  color = min(color, vec3(65504.0));
  out_color = level(vec4(color, 1.0));
}
