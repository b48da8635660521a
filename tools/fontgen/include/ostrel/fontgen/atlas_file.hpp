// The font-atlas metrics file fonts/<name>.bin as the client reads it: the
// binary codec's encoding of one atlas (name, line height, font size, margin,
// then a u64 count and the glyph entries, each a UTF-8 character followed
// by seven f32: rectangle x, y, width, height, x offset, advance, y offset).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel_tools::fontgen {

struct AtlasGlyph {
  char32_t character = 0;
  // The glyph's rectangle in the atlas texture, texels, y down; it holds the
  // glyph and `margin` texels of distance field on every side.
  float x = 0, y = 0, width = 0, height = 0;
  // Pen to the left edge of the glyph itself (without the margin).
  float x_offset = 0;
  float advance = 0;
  // Baseline to the bottom edge of the glyph itself, y down.
  float y_offset = 0;
};

struct AtlasMetrics {
  std::string font_name;
  float line_height = 0;
  float fontsize = 0;
  float margin = 0;
  std::vector<AtlasGlyph> glyphs;
};

// The UTF-8 form of one Unicode scalar value (empty for a surrogate or a
// value above U+10FFFF).
std::string utf8_encode(char32_t c);

// The file's bytes; entries in the order given.
std::vector<uint8_t> encode_atlas(const AtlasMetrics& atlas);

}  // namespace ostrel_tools::fontgen
