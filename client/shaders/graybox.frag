#version 450
// A grey-box surface: a flat colour and material from the mesh's record.
#extension GL_GOOGLE_include_directive : require
#include "camera.glsl"
#include "gbuffer.glsl"

layout(set = 1, binding = 0, std140) uniform GrayboxUniforms {
  mat4 model;
  vec4 colour;
  vec4 material;
} graybox;

layout(location = 0) in vec3 world_normal;

layout(location = 0) out vec4 out_diffuse;
layout(location = 1) out vec4 out_normal;
layout(location = 2) out vec4 out_material;

void main() {
  out_diffuse = vec4(graybox.colour.rgb, 1.0);
  out_normal = encode_view_normal(camera.view, world_normal);
  // Roughness, metallicity, ambient occlusion, cavity.
  out_material = vec4(graybox.material.x, graybox.colour.a, graybox.material.y, graybox.material.z);
}
