/*
 * Holds the UI text table. It adds lines under the shared State's write lock, finds a font's
 * atlas, and measures a line's width by summing glyph advances scaled to the line's size.
 */
#include "ostrel/client/state/text.hpp"

#include "ostrel/base/fatal.hpp"
#include "ostrel/client/state/state.hpp"

namespace ostrel_client {

std::pair<uint32_t, TextLine> UiText::add_line(const State& state, TextLine line) {
  auto table = state.ui_text.write();
  const uint32_t id = table->next_id;
  // After next_id wraps, this overwrites whatever line still holds the id. Unlike set_line,
  // add_line leaves dirty unchanged.
  table->lines.insert_or_assign(id, line);
  table->next_id = id + 1;  // wraps at 2^32
  return {id, std::move(line)};
}

const FontAtlas& UiText::atlas(Font font) const {
  const auto index = static_cast<size_t>(font);
  OSTREL_ASSERT(index < fonts.size(), "font number out of range");
  return fonts[index];
}

void UiText::set_line(uint32_t id, TextLine line) {
  lines.insert_or_assign(id, std::move(line));
  dirty = true;
}

float UiText::line_width(const TextLine& line) const {
  if (line.text.empty()) return 0.0f;
  const FontAtlas& font = atlas(line.font);
  // The scale is the line's size over the atlas line height; size 14 with line height 28 gives
  // 0.5. Characters missing from the map add nothing.
  const float s = static_cast<float>(line.size) / font.line_height;
  float sum = 0.0f;
  for_each_char(line.text, [&](char32_t c) {
    auto g = font.map.find(c);
    if (g != font.map.end()) sum += g->second.advance * s;
  });
  return sum;
}

}  // namespace ostrel_client
