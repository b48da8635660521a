#version 450
// A grey-box mesh: 24-byte vertices of position and normal, placed by the
// model matrix of its record (selected by the draw's dynamic offset).
#extension GL_GOOGLE_include_directive : require
#include "camera.glsl"

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;

// colour: albedo (r, g, b) and metallicity (a); material: roughness (x),
// ambient occlusion (y), cavity (z), w unused.
layout(set = 1, binding = 0, std140) uniform GrayboxUniforms {
  mat4 model;
  vec4 colour;
  vec4 material;
} graybox;

layout(location = 0) out vec3 out_world_normal;

void main() {
  vec4 world = graybox.model * vec4(in_position, 1.0);
  // The model matrices place and turn; they do not scale unevenly, so the
  // upper 3 x 3 block turns normals as well.
  out_world_normal = mat3(graybox.model) * in_normal;
  gl_Position = camera.view_projection * world;
}
