// The suns' block (168 bytes), set 1 binding 0 of the suns pipeline:
// sun_rotations 0 and 64, sun_radiances 128 and 144, sun_tan_radii 160 (a
// vec2: a float array would put its second value 16 bytes further).
layout(set = 1, binding = 0, std140) uniform SunsUniforms {
  mat4 sun_rotations[2];
  vec4 sun_radiances[2];
  vec2 sun_tan_radii;
} suns;
