// Glyph layout of the text overlay, without a device: the packed vertex the
// text shaders read, the layout of one text line into glyph quads, and the
// text plug-in's update and rebuild steps over the shared text table, which
// write through a vertex sink (the plug-in's mapped vertex buffer, or a test
// double).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ostrel/client/state/font_atlas.hpp"
#include "ostrel/client/state/locked.hpp"
#include "ostrel/client/state/text.hpp"
#include "ostrel/render/error.hpp"

namespace ostrel_client {

// One vertex of a glyph quad, 12 bytes, vertex binding 0.
struct TextVertex {
  // X << 16 | Y: surface fractions (x from the left, y from the top edge)
  // encoded by text_layout::encode_position.
  uint32_t position = 0;
  // U << 16 | V: atlas texel coordinates in tenths of a texel plus 10000.
  uint32_t texture = 0;
  // The line's style word (text_layout::style_word).
  uint32_t style = 0;

  bool operator==(const TextVertex&) const = default;
};
static_assert(sizeof(TextVertex) == 12);
static_assert(offsetof(TextVertex, position) == 0);
static_assert(offsetof(TextVertex, texture) == 4);
static_assert(offsetof(TextVertex, style) == 8);

// The vertex buffer's room: 5000 glyph quads over all lines.
inline constexpr uint32_t kTextVertexCapacity = 30000;
inline constexpr uint32_t kVerticesPerGlyph = 6;

namespace text_layout {

// The clamp range of a position fraction: the f32 values nearest to
// -10000/45535 and 55535/45535, so that encodings span 0 to 65535.
inline constexpr float kPositionMin = -0.21961129f;
inline constexpr float kPositionMax = 1.2196113f;

// f clamped to [kPositionMin, kPositionMax], times 45535, plus 10000,
// truncated toward zero. NaN (a zero-sized surface) takes the lower bound.
uint16_t encode_position(float f);

// An atlas texel coordinate as t * 10 + 10000, truncated toward zero. The
// atlases in use stay within -1000 to 5553.5 texels; a coordinate outside
// (or NaN) saturates at 0 or 65535 rather than spilling into the other half
// of the word.
uint16_t encode_texel(float t);

// Bits 0-7 alpha, 8-9 font, 10-12 colour, 13-15 second colour (0 when
// absent), 16 set when there is a second colour, 24-31 ten times the scaled
// margin, truncated, modulo 256.
uint32_t style_word(const TextLine& line, float scaled_margin);

// Appends six vertices for every character of the line that the atlas holds
// (characters it lacks are skipped and do not move the pen), laid out on a
// surface of width x height pixels. All arithmetic in f32, in the order the
// layout rule gives it.
void layout_line(const FontAtlas& atlas, float width, float height, const TextLine& line,
                 std::vector<TextVertex>& out);

}  // namespace text_layout

// Where laid-out vertices go: the element offset counts vertices from the
// start of the buffer.
class TextVertexSink {
 public:
  virtual ~TextVertexSink() = default;
  virtual ostrel_render::RenderResult<void> write(std::span<const TextVertex> vertices, uint64_t offset) = 0;
};

// The text plug-in's layout state: its own copies of the four atlases, the
// surface size and the number of vertices last written.
class TextLayout {
 public:
  TextLayout(std::array<FontAtlas, kFontCount> fonts, uint32_t width, uint32_t height,
             uint32_t capacity = kTextVertexCapacity);

  // The vertices of one line on the stored surface size.
  std::vector<TextVertex> layout_line(const TextLine& line) const;

  // When the table is dirty: under its read lock lays out every line and
  // writes the vertices back to back from offset 0, stores the count, then
  // takes the write lock only to clear the flag; true. A clean table: false,
  // nothing written. A write error is returned with the flag still set and
  // the vertex count unchanged.
  ostrel_render::RenderResult<bool> update(const Locked<UiText>& table, TextVertexSink& sink);

  // Stores the new size and, under the table's write lock, lays out and
  // writes every line whatever the flag, stores the count and clears the
  // flag. A write error is returned with the flag as it was.
  ostrel_render::RenderResult<void> rebuild(uint32_t width, uint32_t height, const Locked<UiText>& table,
                                            TextVertexSink& sink);

  uint32_t vertex_count() const { return vertex_count_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t capacity() const { return capacity_; }
  const FontAtlas& atlas(Font font) const;

 private:
  // Lays out and writes all lines; the total written. Text beyond the
  // capacity is left out (whole glyphs), with one warning per layout state.
  ostrel_render::RenderResult<uint32_t> write_lines(const UiText& table, TextVertexSink& sink);

  std::array<FontAtlas, kFontCount> fonts_;
  uint32_t width_;
  uint32_t height_;
  uint32_t capacity_;
  uint32_t vertex_count_ = 0;
  bool warned_over_capacity_ = false;
  // Reused between lines and layouts.
  std::vector<TextVertex> scratch_;
};

}  // namespace ostrel_client
