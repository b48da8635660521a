/*
 * Turns atlas metrics into the bytes of the metrics file. utf8_encode gives each glyph's character
 * as its UTF-8 key. encode_atlas then writes the header fields, the glyph count and each glyph's
 * key with its seven floats through the codec's Writer.
 */
#include "ostrel/fontgen/atlas_file.hpp"

#include "ostrel/base/codec.hpp"

namespace ostrel_tools::fontgen {

// For example, U+00F7 is below 0x800 and becomes 0xC3 0xB7. Values above U+10FFFF match no branch
// and give an empty string.
std::string utf8_encode(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    return {};
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::vector<uint8_t> encode_atlas(const AtlasMetrics& atlas) {
  ostrel::Writer w;
  w.string(atlas.font_name);
  w.f32(atlas.line_height);
  w.f32(atlas.fontsize);
  w.f32(atlas.margin);
  w.len(atlas.glyphs.size());
  for (const AtlasGlyph& g : atlas.glyphs) {
    std::string key = utf8_encode(g.character);
    w.bytes(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
    // The seven floats go in a fixed order, which the reader must follow.
    for (float v : {g.x, g.y, g.width, g.height, g.x_offset, g.advance, g.y_offset}) w.f32(v);
  }
  return std::move(w).take();
}

}  // namespace ostrel_tools::fontgen
