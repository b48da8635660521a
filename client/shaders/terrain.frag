#version 450
// The terrain's surface: the five lawn textures repeated every TILE world
// units in x and z, the normal map bent onto the terrain's own slope.
// The sampler clamps to the edge, so the repetition is done here, with the
// gradients of the unrepeated coordinate so that the mip level does not jump
// at the tile seams.
#extension GL_GOOGLE_include_directive : require
#include "camera.glsl"
#include "gbuffer.glsl"

layout(set = 1, binding = 1) uniform sampler2D lawn_albedo;
layout(set = 1, binding = 2) uniform sampler2D lawn_normal;
layout(set = 1, binding = 3) uniform sampler2D lawn_ao;
layout(set = 1, binding = 4) uniform sampler2D lawn_roughness;
layout(set = 1, binding = 5) uniform sampler2D lawn_cavity;

layout(location = 0) in vec3 world_position;
layout(location = 1) in vec3 world_normal;

layout(location = 0) out vec4 out_diffuse;
layout(location = 1) out vec4 out_normal;
layout(location = 2) out vec4 out_material;

const float TILE = 4.0;

void main() {
  vec2 uv = world_position.xz / TILE;
  vec2 duv_dx = dFdx(uv);
  vec2 duv_dy = dFdy(uv);
  vec2 tiled = fract(uv);

  vec3 albedo = textureGrad(lawn_albedo, tiled, duv_dx, duv_dy).rgb;
  vec3 bump = textureGrad(lawn_normal, tiled, duv_dx, duv_dy).rgb * 2.0 - 1.0;
  float ao = textureGrad(lawn_ao, tiled, duv_dx, duv_dy).r;
  float roughness = textureGrad(lawn_roughness, tiled, duv_dx, duv_dy).r;
  float cavity = textureGrad(lawn_cavity, tiled, duv_dx, duv_dy).r;

  // Texture u runs along world +x and v along world +z; the map's own z is
  // the surface normal.
  vec3 n = normalize(world_normal);
  vec3 t = normalize(vec3(1.0, 0.0, 0.0) - n * n.x);
  vec3 b = normalize(cross(t, n));
  if (dot(b, vec3(0.0, 0.0, 1.0)) < 0.0) {
    b = -b;
  }
  vec3 bent = normalize(t * bump.x + b * bump.y + n * bump.z);

  out_diffuse = vec4(albedo, 1.0);
  out_normal = encode_view_normal(camera.view, bent);
  // Roughness, metallicity, ambient occlusion, cavity.
  out_material = vec4(roughness, 0.0, ao, cavity);
}
