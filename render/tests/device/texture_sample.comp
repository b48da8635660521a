#version 450
// Samples a texture at given coordinates and writes what it read, so that
// device tests can compare sampled texels with a file's colours.
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) uniform sampler2D tex;
layout(std430, set = 0, binding = 1) readonly buffer Coords { vec4 coords[]; };  // u, v, level
layout(std430, set = 0, binding = 2) writeonly buffer Texels { vec4 texels[]; };
void main() {
  uint i = gl_GlobalInvocationID.x;
  texels[i] = textureLod(tex, coords[i].xy, coords[i].z);
}
