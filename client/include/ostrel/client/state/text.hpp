// The on-screen text table held in State::ui_text: every text line of the
// client by id, the four font atlases for measuring, the next free id and a
// dirty flag that makes the text plug-in lay the lines out again.
//
// Lock use: UiText::add_line takes the write lock of State::ui_text itself;
// set_line is called under the write lock, line_width under either lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ostrel/client/state/font_atlas.hpp"

namespace ostrel_client {

class State;

// A palette index of the text shader (what each shows is the shader's).
enum class TextColour : uint8_t {
  Palette0 = 0,
  Palette1 = 1,
  Palette2 = 2,
  Palette3 = 3,
  Palette4 = 4,
  Palette5 = 5,
  Palette6 = 6,
  Palette7 = 7,
};

// Font numbers: the index of UiText::fonts and of the text textures.
enum class Font : uint8_t {
  GudeaRegular = 0,
  InconsolataRegular = 1,
  NotoSerifLightItalic = 2,
  Planewalker = 3,
};
inline constexpr size_t kFontCount = 4;

struct TextLine {
  // UTF-8, drawn on one line (line breaks are not interpreted).
  std::string text;
  // Fractions of the surface: where the pen starts (0 left, 1 right) and
  // where the baseline lies (0 top, 1 bottom).
  float anchor_x = 0;
  float anchor_y = 0;
  // Pixels added to the anchored position; positive y is downwards.
  int32_t offset_x = 0;
  int32_t offset_y = 0;
  // Text size in pixels: glyphs are scaled by size / the atlas's line height.
  uint8_t size = 0;
  TextColour colour = TextColour::Palette0;
  // None is written 8 where one byte stands for it.
  std::optional<TextColour> second_colour;
  Font font = Font::GudeaRegular;
  // 255 is opaque.
  uint8_t alpha = 255;

  bool operator==(const TextLine&) const = default;
};

struct UiText {
  std::unordered_map<uint32_t, TextLine> lines;
  // By font number; for measuring.
  std::array<FontAtlas, kFontCount> fonts;
  // The id the next added line receives.
  uint32_t next_id = 0;
  // The lines must be laid out again. Starts set.
  bool dirty = true;

  // Takes the write lock of state.ui_text, stores a copy of the line under
  // next_id (replacing any line there), advances next_id (wrapping at 2^32)
  // and returns the id with the caller's line. Does not touch `dirty`.
  static std::pair<uint32_t, TextLine> add_line(const State& state, TextLine line);

  // Stores the line under `id`, replacing or adding it, and sets `dirty`.
  // The caller holds the write lock.
  void set_line(uint32_t id, TextLine line);

  // The distance in pixels the pen moves over the line's text: the glyph
  // advances of its font, each times size / line height; characters the
  // font lacks add nothing; an empty text is 0.
  float line_width(const TextLine& line) const;

  // The atlas of a font number; a number outside 0-3 is a fatal error.
  const FontAtlas& atlas(Font font) const;
};

// Calls f(char32_t) for each character of UTF-8 text in order; a byte that
// does not start a valid sequence stands for U+FFFD (which no atlas holds),
// so measuring and layout skip it alike.
template <class F>
void for_each_char(std::string_view text, F&& f) {
  size_t i = 0;
  const size_t n = text.size();
  auto at = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  while (i < n) {
    const uint8_t b = at(i);
    size_t len = b <= 0x7F ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    char32_t c = 0xFFFD;
    if (len == 1) {
      c = b;
    } else if (len != 0 && i + len <= n) {
      char32_t v = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      bool ok = true;
      for (size_t k = 1; k < len && ok; ++k) {
        ok = (at(i + k) & 0xC0) == 0x80;
        v = (v << 6) | (at(i + k) & 0x3F);
      }
      const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        c = v;
      } else {
        len = 1;
      }
    } else {
      len = 1;
    }
    f(c);
    i += len;
  }
}

}  // namespace ostrel_client
