#version 450
// Glyphs of the text overlay from signed-distance-field atlases.
//
// Atlas texels hold the distance to the glyph outline: 128/255 on the
// outline, larger inside, falling by 128/255 over the atlas margin, 0 far
// outside. The style word's top byte is ten times that margin in screen
// pixels, so the field converts to a distance in screen pixels and each
// edge gets about one pixel of antialiasing at any text size.
//
// Style word: bits 0-7 alpha, 8-9 font (which binding to sample), 10-12
// colour, 13-15 second colour, 16 "has a second colour", 24-31 ten times
// the scaled margin. The second colour draws an outline around the glyphs.
//
// The sampler reads unnormalised texel coordinates, which only allow an
// explicit level of detail: every lookup is textureLod at level 0 (the
// atlases have one level).

// 1: the swapchain image is not an sRGB format, apply the sRGB curve here.
layout(constant_id = 0) const uint APPLY_SRGB_CURVE = 0u;

layout(set = 0, binding = 0) uniform sampler2D font0;
layout(set = 0, binding = 1) uniform sampler2D font1;
layout(set = 0, binding = 2) uniform sampler2D font2;
layout(set = 0, binding = 3) uniform sampler2D font3;

layout(location = 0) in vec2 in_texel;
layout(location = 1) flat in uint in_style;

layout(location = 0) out vec4 out_colour;

const float EDGE = 128.0 / 255.0;

// The eight palette entries, as sRGB display values.
const vec3 PALETTE[8] = vec3[8](
  vec3(0.00, 0.00, 0.00),  // 0 black
  vec3(1.00, 1.00, 1.00),  // 1 white
  vec3(1.00, 0.30, 0.25),  // 2 red
  vec3(0.78, 0.80, 0.82),  // 3 light grey
  vec3(0.35, 0.62, 1.00),  // 4 sky blue
  vec3(1.00, 0.88, 0.30),  // 5 yellow
  vec3(1.00, 0.58, 0.15),  // 6 amber
  vec3(0.40, 0.95, 0.45)   // 7 green
);

vec3 srgb_to_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

vec3 linear_to_srgb(vec3 c) {
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, greaterThan(c, vec3(0.0031308)));
}

float field(uint font) {
  if (font == 0u) return textureLod(font0, in_texel, 0.0).r;
  if (font == 1u) return textureLod(font1, in_texel, 0.0).r;
  if (font == 2u) return textureLod(font2, in_texel, 0.0).r;
  return textureLod(font3, in_texel, 0.0).r;
}

void main() {
  // Screen pixels per atlas texel, should the margin byte be 0 (tiny text
  // or a wrapped value); taken in uniform control flow.
  vec2 texels_per_pixel = fwidth(in_texel);

  float alpha = float(in_style & 0xFFu) / 255.0;
  uint font = (in_style >> 8) & 3u;
  uint colour = (in_style >> 10) & 7u;
  uint second = (in_style >> 13) & 7u;
  bool has_second = ((in_style >> 16) & 1u) != 0u;
  float margin_px = float(in_style >> 24) / 10.0;

  float d = field(font);
  // Signed distance to the outline in screen pixels, positive inside.
  float pixels;
  if (margin_px > 0.0) {
    pixels = (d - EDGE) / EDGE * margin_px;
  } else {
    // The field falls by EDGE over the atlas margin of 4 texels.
    float per_texel = EDGE / 4.0;
    pixels = (d - EDGE) / per_texel / max(max(texels_per_pixel.x, texels_per_pixel.y), 1e-4);
  }

  float fill = clamp(pixels + 0.5, 0.0, 1.0);
  vec3 rgb = srgb_to_linear(PALETTE[colour]);
  float coverage = fill;
  if (has_second) {
    // An outline about a third of the margin wide, within the field's reach.
    float width = clamp(margin_px * 0.35, 0.75, 2.0);
    coverage = clamp(pixels + width + 0.5, 0.0, 1.0);
    rgb = mix(srgb_to_linear(PALETTE[second]), rgb, fill);
  }
  if (APPLY_SRGB_CURVE == 1u) {
    rgb = linear_to_srgb(rgb);
  }
  out_colour = vec4(rgb, coverage * alpha);
}
