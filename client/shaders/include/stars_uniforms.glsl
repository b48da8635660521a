// The star field's block (128 bytes), set 1 binding 0 of the stars and
// galaxy pipelines: stars_rotation 0, galaxy_rotation 64.
layout(set = 1, binding = 0, std140) uniform StarsUniforms {
  mat4 stars_rotation;
  mat4 galaxy_rotation;
} sky;
