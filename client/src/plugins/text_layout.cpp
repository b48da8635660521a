/*
 * Turns text lines into packed glyph vertices, six per glyph. Each glyph's pixel rectangle is
 * mapped to screen fractions and texel coordinates, each packed as two 16-bit values in one word.
 * A style word carries the alpha, font, colours and margin. TextLayout keeps one atlas per font
 * and the current surface size. It writes the lines of the UiText table into a sink up to its
 * capacity and records how many vertices it wrote for drawing.
 */
#include "ostrel/client/plugins/text_layout.hpp"

#include <cmath>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/log.hpp"

namespace ostrel_client {

namespace {
constexpr const char* kTarget = "ostrel_client::plugins::text";
}  // namespace

namespace text_layout {

uint16_t encode_position(float f) {
  // Written so that NaN fails the first test and takes the lower bound.
  const float clamped = f > kPositionMin ? (f < kPositionMax ? f : kPositionMax) : kPositionMin;
  // After clamping, the value is scaled and offset: 0.5 gives 32767.5, which truncates to 32767.
  const float scaled = clamped * 45535.0f + 10000.0f;
  return static_cast<uint16_t>(static_cast<int32_t>(scaled));
}

uint16_t encode_texel(float t) {
  // Scales by 10 and offsets by 10000, clamped to 0..65535. A NaN fails the first test and gives
  // 0. For example, 12.5 gives 10125.
  const float scaled = t * 10.0f + 10000.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 65535.0f) return 65535;
  return static_cast<uint16_t>(static_cast<int32_t>(scaled));
}

// Layout, low bit first: alpha from bit 0, font in bits 8–9, colour in bits 10–12, second colour
// in bits 13–15 with a presence flag at bit 16, and the margin in tenths in bits 24–31.
uint32_t style_word(const TextLine& line, float scaled_margin) {
  uint32_t word = line.alpha;
  word |= (static_cast<uint32_t>(line.font) & 0x3u) << 8;
  word |= (static_cast<uint32_t>(line.colour) & 0x7u) << 10;
  if (line.second_colour) {
    word |= (static_cast<uint32_t>(*line.second_colour) & 0x7u) << 13;
    word |= 1u << 16;
  }
  // Truncated toward zero, then taken modulo 256 (two's complement for a
  // negative margin). A value beyond any integer (or NaN) counts as 0.
  const float tenths = scaled_margin * 10.0f;
  int64_t whole = 0;
  // A margin of 1.25 gives 12.5 tenths, so 12 goes to the top byte; −0.35 gives −3, stored as
  // 0xFD.
  if (std::fabs(tenths) < 9.0e18f) whole = static_cast<int64_t>(tenths);
  word |= (static_cast<uint32_t>(static_cast<uint64_t>(whole) & 0xFFu)) << 24;
  return word;
}

void layout_line(const FontAtlas& atlas, float width, float height, const TextLine& line,
                 std::vector<TextVertex>& out) {
  const float W = width;
  const float H = height;
  // The pen starts at the anchor fraction of the surface plus the pixel offset; s scales atlas
  // units to the line's pixel size.
  float pen_x = line.anchor_x * W + static_cast<float>(line.offset_x);
  const float pen_y = line.anchor_y * H + static_cast<float>(line.offset_y);
  const float s = static_cast<float>(line.size) / atlas.line_height;
  const float m = atlas.margin * s;
  const uint32_t style = style_word(line, m);

  for_each_char(line.text, [&](char32_t c) {
    auto it = atlas.map.find(c);
    // A character missing from the atlas is skipped without moving the pen.
    if (it == atlas.map.end()) return;
    const Glyph& g = it->second;
    const GlyphRect& r = g.rect;

    const float left = pen_x + g.x_offset * s - m;
    const float top = (pen_y + g.y_offset * s) - (r.height * s - m);
    // Maps pixels to −1..1. The encoders below add 1 and halve, which gives left / W again: with W
    // = 800, left = 400 gives x0 = 0 and an encoded fraction of 0.5.
    const float x0 = (2.0f * left - W) / W;
    const float y0 = (2.0f * top - H) / H;
    const float w = 2.0f * (s * r.width) / W;
    const float h = 2.0f * (s * r.height) / H;

    const uint32_t X0 = encode_position((x0 + 1.0f) * 0.5f);
    const uint32_t Y0 = encode_position((y0 + 1.0f) * 0.5f);
    const uint32_t X1 = encode_position((w + x0 + 1.0f) * 0.5f);
    const uint32_t Y1 = encode_position((h + y0 + 1.0f) * 0.5f);
    const uint32_t U0 = encode_texel(r.x);
    const uint32_t V0 = encode_texel(r.y);
    const uint32_t U1 = encode_texel(r.width + r.x);
    const uint32_t V1 = encode_texel(r.height + r.y);

    auto vertex = [&](uint32_t X, uint32_t Y, uint32_t U, uint32_t V) {
      // X is packed in the high 16 bits and Y in the low 16; likewise U is packed in the high half
      // and V in the low.
      out.push_back(TextVertex{X << 16 | Y, U << 16 | V, style});
    };
    // Two triangles, both counter-clockwise with y down.
    vertex(X0, Y0, U0, V0);
    vertex(X0, Y1, U0, V1);
    vertex(X1, Y0, U1, V0);
    vertex(X1, Y0, U1, V0);
    vertex(X0, Y1, U0, V1);
    vertex(X1, Y1, U1, V1);

    // Advances by the glyph's scaled advance only, with no kerning between characters.
    pen_x = pen_x + g.advance * s;
  });
}

}  // namespace text_layout

// The capacity is rounded down to a multiple of kVerticesPerGlyph. If that constant is 6, as the
// six pushes per glyph in layout_line need, 1000 becomes 996.
TextLayout::TextLayout(std::array<FontAtlas, kFontCount> fonts, uint32_t width, uint32_t height, uint32_t capacity)
    : fonts_(std::move(fonts)),
      width_(width),
      height_(height),
      // Whole glyph quads only.
      capacity_(capacity - capacity % kVerticesPerGlyph) {}

const FontAtlas& TextLayout::atlas(Font font) const {
  const auto index = static_cast<size_t>(font);
  OSTREL_ASSERT(index < fonts_.size(), "font number out of range");
  return fonts_[index];
}

std::vector<TextVertex> TextLayout::layout_line(const TextLine& line) const {
  std::vector<TextVertex> out;
  text_layout::layout_line(atlas(line.font), static_cast<float>(width_), static_cast<float>(height_), line, out);
  return out;
}

ostrel_render::RenderResult<uint32_t> TextLayout::write_lines(const UiText& table, TextVertexSink& sink) {
  uint32_t offset = 0;
  bool dropped = false;
  const float W = static_cast<float>(width_);
  const float H = static_cast<float>(height_);
  for (const auto& [id, line] : table.lines) {
    // scratch_ is reused across lines and calls, so its storage is kept between them.
    scratch_.clear();
    text_layout::layout_line(atlas(line.font), W, H, line, scratch_);
    if (scratch_.empty()) continue;
    size_t count = scratch_.size();
    // Each line adds a whole number of glyph quads, and capacity_ is a multiple of the quad size.
    // So offset and room stay whole multiples, and truncation cuts only whole glyphs.
    const uint32_t room = capacity_ - offset;
    if (count > room) {
      count = room;
      dropped = true;
    }
    if (count > 0) {
      OSTREL_TRY(sink.write(std::span<const TextVertex>(scratch_.data(), count), offset));
      offset += static_cast<uint32_t>(count);
    }
    // Once a line is cut, the lines after it are not laid out at all.
    if (dropped) break;
  }
  if (dropped && !warned_over_capacity_) {
    warned_over_capacity_ = true;
    OSTREL_WARN(kTarget, "The text needs more than ", capacity_,
                " glyph vertices; the glyphs beyond are left out (this warning is not repeated)");
  }
  // The number of vertices written, which becomes the count that record_ui draws.
  return offset;
}

ostrel_render::RenderResult<bool> TextLayout::update(const Locked<UiText>& table, TextVertexSink& sink) {
  {
    auto lines = table.read();
    // The read lock is held while the sink is written, so the lines cannot change between layout
    // and the count being set.
    if (!lines->dirty) return false;
    vertex_count_ = OSTREL_TRY(write_lines(*lines, sink));
  }
  // The flag is set again only on this thread (the statistics overlay runs
  // before this plug-in), so no mark is lost between the two locks.
  table.write()->dirty = false;
  return true;
}

ostrel_render::RenderResult<void> TextLayout::rebuild(uint32_t width, uint32_t height, const Locked<UiText>& table,
                                                       TextVertexSink& sink) {
  width_ = width;
  height_ = height;
  // The write lock is held across the layout and the clearing of dirty, so no change made in
  // between can be marked clean.
  auto lines = table.write();
  vertex_count_ = OSTREL_TRY(write_lines(*lines, sink));
  lines->dirty = false;
  return {};
}

}  // namespace ostrel_client
