#version 450
// The plain ground beyond the terrain patch: the lawn's mean colour, rough,
// not metallic, unoccluded.
#extension GL_GOOGLE_include_directive : require
#include "camera.glsl"
#include "gbuffer.glsl"

layout(location = 0) in vec3 world_normal;

layout(location = 0) out vec4 out_diffuse;
layout(location = 1) out vec4 out_normal;
layout(location = 2) out vec4 out_material;

void main() {
  out_diffuse = vec4(0.09, 0.16, 0.035, 1.0);
  out_normal = encode_view_normal(camera.view, world_normal);
  // Roughness, metallicity, ambient occlusion, cavity.
  out_material = vec4(0.85, 0.0, 1.0, 1.0);
}
