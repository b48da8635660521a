#version 450
// Glyph quads of the text overlay. Every vertex is three packed words:
//   position  X << 16 | Y: a fraction f of the surface as f * 45535 + 10000
//   texture   U << 16 | V: an atlas texel coordinate t as t * 10 + 10000
//   style     the line's alpha, font, colours and scaled margin
// The surface fraction maps to the device coordinate 2f - 1 on both axes,
// so y grows downwards like the framebuffer.

layout(location = 0) in uint in_position;
layout(location = 1) in uint in_texture;
layout(location = 2) in uint in_style;

// Atlas texel coordinate (the sampler reads unnormalised coordinates).
layout(location = 0) out vec2 out_texel;
layout(location = 1) flat out uint out_style;

vec2 unpack_words(uint word, float offset, float scale) {
  return (vec2(float(word >> 16), float(word & 0xFFFFu)) - offset) / scale;
}

void main() {
  vec2 fraction = unpack_words(in_position, 10000.0, 45535.0);
  gl_Position = vec4(fraction * 2.0 - 1.0, 0.0, 1.0);
  out_texel = unpack_words(in_texture, 10000.0, 10.0);
  out_style = in_style;
}
