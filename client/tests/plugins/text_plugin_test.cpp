// Glyph layout and the text plug-in's update and rebuild, without a device:
// worked layouts on a small made-up atlas, the position and texture
// encodings at their ends, the style word, and the locking and dirty-flag
// rules of update and rebuild over a vertex sink that stands in for the
// mapped vertex buffer.
#include "ostrel/client/plugins/text_layout.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "ostrel/base/log.hpp"
#include "ostrel/client/state/fonts.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using text_layout::encode_position;
using text_layout::encode_texel;
using text_layout::style_word;

// One glyph 'A' and one 'B'; line height 32 and margin 4, so size 16 gives
// the scale 0.5 and the scaled margin 2.
FontAtlas small_atlas() {
  FontAtlas a;
  a.font_name = "small";
  a.line_height = 32.0f;
  a.fontsize = 32.0f;
  a.margin = 4.0f;
  a.map[U'A'] = Glyph{GlyphRect{10.0f, 20.0f, 16.0f, 24.0f}, 5.0f, 12.0f, 3.0f};
  a.map[U'B'] = Glyph{GlyphRect{30.0f, 20.0f, 8.0f, 8.0f}, 1.0f, 20.0f, -2.0f};
  a.map[U'\u00F7'] = Glyph{GlyphRect{40.0f, 0.0f, 10.0f, 10.0f}, 0.0f, 14.0f, 0.0f};
  return a;
}

std::array<FontAtlas, kFontCount> four(const FontAtlas& a) { return {a, a, a, a}; }

TextLine make_line(std::string text, float ax, float ay, int32_t ox, int32_t oy, uint8_t size = 16) {
  TextLine l;
  l.text = std::move(text);
  l.anchor_x = ax;
  l.anchor_y = ay;
  l.offset_x = ox;
  l.offset_y = oy;
  l.size = size;
  l.colour = TextColour::Palette6;
  l.second_colour = TextColour::Palette4;
  l.font = Font::InconsolataRegular;
  l.alpha = 200;
  return l;
}

uint32_t X(const TextVertex& v) { return v.position >> 16; }
uint32_t Y(const TextVertex& v) { return v.position & 0xFFFF; }
uint32_t U(const TextVertex& v) { return v.texture >> 16; }
uint32_t V(const TextVertex& v) { return v.texture & 0xFFFF; }

// The encoding's reading back to pixels.
double to_pixels(uint32_t e, double size) { return (static_cast<double>(e) - 10000.0) / 45535.0 * size; }

TEST(TextLayoutEncoding, PositionSpansTheSixteenBitsAndClampsAtBothEnds) {
  struct Case {
    float f;
    uint16_t expected;
  };
  const Case cases[] = {
      {0.0f, 10000},
      {1.0f, 55535},
      {0.5f, 32767},  // 32767.5 truncated
      {text_layout::kPositionMin, 0},
      {text_layout::kPositionMax, 65535},
      {-0.5f, 0},
      {-1.0e30f, 0},
      {-std::numeric_limits<float>::infinity(), 0},
      {1.5f, 65535},
      {1.0e30f, 65535},
      {std::numeric_limits<float>::infinity(), 65535},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_position(c.f), c.expected) << "f = " << c.f;
}

TEST(TextLayoutEncoding, TexelsInTenthsTruncatedAndSaturatedOutsideTheWord) {
  EXPECT_EQ(encode_texel(0.0f), 10000);
  EXPECT_EQ(encode_texel(12.34f), 10123);
  EXPECT_EQ(encode_texel(-1000.0f), 0);
  EXPECT_EQ(encode_texel(5553.5f), 65535);
  EXPECT_EQ(encode_texel(-0.05f), 9999);
  // Outside the range the atlases keep to: saturated, never wrapped into
  // the other half of the word.
  EXPECT_EQ(encode_texel(-2000.0f), 0);
  EXPECT_EQ(encode_texel(9000.0f), 65535);
  EXPECT_EQ(encode_texel(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(TextLayoutStyle, BitsOfAlphaFontColoursAndMargin) {
  TextLine l = make_line("x", 0, 0, 0, 0);
  // alpha 200, font 1, colour 6, second colour 4, margin 2 -> 20.
  EXPECT_EQ(style_word(l, 2.0f), 200u | 1u << 8 | 6u << 10 | 4u << 13 | 1u << 16 | 20u << 24);

  l.second_colour.reset();
  l.font = Font::Planewalker;
  l.colour = TextColour::Palette7;
  l.alpha = 255;
  EXPECT_EQ(style_word(l, 2.25f), 255u | 3u << 8 | 7u << 10 | 22u << 24);

  // A second colour of palette 0 still sets bit 16.
  l.second_colour = TextColour::Palette0;
  EXPECT_EQ(style_word(l, 0.0f), 255u | 3u << 8 | 7u << 10 | 1u << 16);

  // Ten times the margin, truncated, modulo 256.
  EXPECT_EQ(style_word(l, 30.0f) >> 24, 300u % 256u);
  EXPECT_EQ(style_word(l, 0.09f) >> 24, 0u);
  EXPECT_EQ(style_word(l, std::numeric_limits<float>::infinity()) >> 24, 0u);
}

TEST(TextLayoutLine, WorkedGlyphPositionsTexturesAndSixVertexOrder) {
  std::vector<TextVertex> out;
  text_layout::layout_line(small_atlas(), 800.0f, 600.0f, make_line("A", 0.0f, 0.0f, 100, 50), out);
  ASSERT_EQ(out.size(), 6u);
  // s = 0.5, m = 2; left = 100 + 2.5 - 2 = 100.5, top = 51.5 - (12 - 2) =
  // 41.5; the quad is 8 x 12 pixels.
  const uint32_t X0 = 15720;  // 100.5 / 800 * 45535 + 10000 = 15720.33
  const uint32_t Y0 = 13149;  // 41.5 / 600 -> 13149.52
  const uint32_t X1 = 16175;  // 108.5 / 800 -> 16175.69
  const uint32_t Y1 = 14060;  // 53.5 / 600 -> 14060.20
  const uint32_t U0 = 10100, V0 = 10200, U1 = 10260, V1 = 10440;
  const uint32_t style = style_word(make_line("A", 0, 0, 0, 0), 2.0f);
  const TextVertex expected[6] = {
      {X0 << 16 | Y0, U0 << 16 | V0, style}, {X0 << 16 | Y1, U0 << 16 | V1, style},
      {X1 << 16 | Y0, U1 << 16 | V0, style}, {X1 << 16 | Y0, U1 << 16 | V0, style},
      {X0 << 16 | Y1, U0 << 16 | V1, style}, {X1 << 16 | Y1, U1 << 16 | V1, style},
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(out[i], expected[i]) << "vertex " << i << ": X " << X(out[i]) << " Y " << Y(out[i]) << " U "
                                   << U(out[i]) << " V " << V(out[i]);
  }
}

TEST(TextLayoutLine, PenAdvancesByScaledAdvanceAndSkipsMissingCharacters) {
  const FontAtlas atlas = small_atlas();
  std::vector<TextVertex> out;
  // 'Z' and the invalid byte are not in the atlas: no quad, no advance.
  text_layout::layout_line(atlas, 800.0f, 600.0f, make_line("AZ\xFF" "AB\u00F7", 0.0f, 0.0f, 100, 50), out);
  ASSERT_EQ(out.size(), 4u * 6u);
  // Pen at 100, 106, 112 (after two advances of 12 x 0.5), 122.
  EXPECT_EQ(X(out[0]), 15720u);
  EXPECT_EQ(X(out[6]), 16061u);   // 106.5 / 800 -> 16061.85
  // B: left = 112 + 0.5 - 2 = 110.5; top = (50 - 1) - (4 - 2) = 47.
  EXPECT_EQ(X(out[12]), 16289u);  // 110.5 / 800 -> 16289.52
  EXPECT_EQ(Y(out[12]), 13566u);  // 47 / 600 -> 13566.91
  // The two-byte character: left = 122 - 2 = 120.
  EXPECT_EQ(X(out[18]), 16830u);  // 120 / 800 -> 16830.25
}

TEST(TextLayoutLine, EmptyAndAllMissingTextsGiveNoVertices) {
  std::vector<TextVertex> out;
  text_layout::layout_line(small_atlas(), 800.0f, 600.0f, make_line("", 0, 0, 0, 0), out);
  text_layout::layout_line(small_atlas(), 800.0f, 600.0f, make_line("ZZZ \n", 0, 0, 0, 0), out);
  EXPECT_TRUE(out.empty());
}

TEST(TextLayoutLine, GlyphsFarOffScreenClampAndDegenerate) {
  std::vector<TextVertex> left, right;
  text_layout::layout_line(small_atlas(), 800.0f, 600.0f, make_line("A", 0.0f, 0.0f, -100000, -100000), left);
  text_layout::layout_line(small_atlas(), 800.0f, 600.0f, make_line("A", 1.0f, 1.0f, 100000, 100000), right);
  ASSERT_EQ(left.size(), 6u);
  ASSERT_EQ(right.size(), 6u);
  for (const TextVertex& v : left) {
    EXPECT_EQ(X(v), 0u);
    EXPECT_EQ(Y(v), 0u);
  }
  for (const TextVertex& v : right) {
    EXPECT_EQ(X(v), 65535u);
    EXPECT_EQ(Y(v), 65535u);
  }
}

TEST(TextLayoutLine, AnchoredToTheCornerKeepsPixelDistanceAcrossSurfaceSizes) {
  // The version line's placement: 115 pixels left of the right edge, 5
  // above the bottom edge, whatever the size.
  const TextLine l = make_line("AB", 1.0f, 1.0f, -115, -5);
  for (auto [w, h] : {std::pair{800.0f, 600.0f}, std::pair{1024.0f, 768.0f}, std::pair{1920.0f, 1080.0f}}) {
    std::vector<TextVertex> out;
    text_layout::layout_line(small_atlas(), w, h, l, out);
    ASSERT_EQ(out.size(), 12u);
    // First quad: left = W - 115 + 2.5 - 2, bottom = (H - 5 + 1.5) - 10 +
    // 12; position and size read back within the encoding's step.
    const double step_x = w / 45535.0 + 1e-3, step_y = h / 45535.0 + 1e-3;
    EXPECT_NEAR(w - to_pixels(X(out[0]), w), 115.0 - 0.5, step_x);
    EXPECT_NEAR(to_pixels(X(out[5]), w) - to_pixels(X(out[0]), w), 8.0, 2 * step_x);
    EXPECT_NEAR(h - to_pixels(Y(out[1]), h), 1.5, step_y);
    EXPECT_NEAR(to_pixels(Y(out[1]), h) - to_pixels(Y(out[0]), h), 12.0, 2 * step_y);
    // Second glyph 6 pixels of pen further: B's left edge at pen + 0.5 - 2.
    EXPECT_NEAR(w - to_pixels(X(out[6]), w), 115.0 - 6.0 + 1.5, step_x);
  }
}

// ---- update and rebuild over a sink ----

struct Write {
  uint64_t offset;
  std::vector<TextVertex> vertices;
};

class RecordingSink final : public TextVertexSink {
 public:
  ostrel_render::RenderResult<void> write(std::span<const TextVertex> vertices, uint64_t offset) override {
    ++calls;
    if (during_write) during_write();
    if (fail_on_call != 0 && calls == fail_on_call) {
      return ostrel::Err{ostrel_render::RenderError::from_kind(
          ostrel_render::RenderErrorKind::memory_not_host_writable())};
    }
    writes.push_back(Write{offset, std::vector<TextVertex>(vertices.begin(), vertices.end())});
    return {};
  }
  uint64_t total() const {
    uint64_t n = 0;
    for (const Write& w : writes) n += w.vertices.size();
    return n;
  }
  int calls = 0;
  int fail_on_call = 0;
  std::function<void()> during_write;
  std::vector<Write> writes;
};

UiText table_with(const std::vector<TextLine>& lines) {
  UiText t;
  t.fonts = four(small_atlas());
  uint32_t id = 0;
  for (const TextLine& l : lines) t.lines[id++] = l;
  t.next_id = id;
  return t;
}

TEST(TextLayoutUpdate, DirtyTableIsLaidOutBackToBackThenCleanedAndACleanOneIsLeftAlone) {
  Locked<UiText> table("State::ui_text",
                       table_with({make_line("AAB", 0, 0, 10, 20), make_line("B", 0.5f, 0.5f, 0, 0),
                                   make_line("", 0, 0, 0, 0), make_line("A", 1, 1, -30, -5)}));
  TextLayout layout(four(small_atlas()), 800, 600);
  RecordingSink sink;
  auto first = layout.update(table, sink);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first.value());
  EXPECT_EQ(layout.vertex_count(), 5u * 6u);
  EXPECT_EQ(sink.total(), 30u);
  uint64_t expected_offset = 0;
  for (const Write& w : sink.writes) {
    EXPECT_EQ(w.offset, expected_offset);
    expected_offset += w.vertices.size();
  }
  EXPECT_FALSE(table.read()->dirty);

  // Clean: nothing is written and the answer is false.
  RecordingSink second_sink;
  auto second = layout.update(table, second_sink);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second.value());
  EXPECT_EQ(second_sink.calls, 0);
  EXPECT_EQ(layout.vertex_count(), 30u);
}

TEST(TextLayoutUpdate, NoLinesOrEmptyTextsLayOutToZeroButAnswerTrueOnce) {
  for (const auto& lines : {std::vector<TextLine>{}, std::vector<TextLine>{make_line("", 0, 0, 0, 0)}}) {
    Locked<UiText> table("State::ui_text", table_with(lines));
    TextLayout layout(four(small_atlas()), 800, 600);
    RecordingSink sink;
    auto r = layout.update(table, sink);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.value());
    EXPECT_EQ(layout.vertex_count(), 0u);
    EXPECT_EQ(sink.total(), 0u);
    EXPECT_FALSE(layout.update(table, sink).value());
  }
}

TEST(TextLayoutUpdate, HoldsTheReadLockWhileWritingAndClearsTheFlagOnlyAfter) {
  Locked<UiText> table("State::ui_text", table_with({make_line("AB", 0, 0, 10, 20)}));
  TextLayout layout(four(small_atlas()), 800, 600);
  RecordingSink sink;
  std::atomic<bool> writer_in{false};
  std::thread writer;
  bool dirty_while_writing = false;
  sink.during_write = [&] {
    // Still dirty while the vertices go out (a second read lock on this
    // thread is allowed).
    dirty_while_writing = table.read()->dirty;
    // A writer on another thread must wait for the update's read lock.
    writer = std::thread([&] {
      auto w = table.write();
      writer_in = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writer_in.load()) << "the table was writable while the update wrote its vertices";
  };
  auto r = layout.update(table, sink);
  writer.join();
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(dirty_while_writing);
  EXPECT_TRUE(writer_in.load());
  EXPECT_FALSE(table.read()->dirty);
}

TEST(TextLayoutUpdate, FailedWriteKeepsTheFlagAndTheVertexCount) {
  Locked<UiText> table("State::ui_text", table_with({make_line("A", 0, 0, 10, 20)}));
  TextLayout layout(four(small_atlas()), 800, 600);
  RecordingSink ok_sink;
  ASSERT_TRUE(layout.update(table, ok_sink).ok());
  ASSERT_EQ(layout.vertex_count(), 6u);

  table.write()->set_line(1, make_line("AAA", 0, 0, 10, 40));
  RecordingSink failing;
  failing.fail_on_call = 2;  // the first line goes out, the second fails
  auto r = layout.update(table, failing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), ostrel_render::RenderErrorKind::Tag::MemoryNotHostWritable);
  EXPECT_EQ(layout.vertex_count(), 6u);
  // The lock was released: the flag can be read and written.
  EXPECT_TRUE(table.read()->dirty);
  table.write()->dirty = true;

  // And the next update lays it all out again.
  RecordingSink again;
  ASSERT_TRUE(layout.update(table, again).value());
  EXPECT_EQ(layout.vertex_count(), 24u);
}

TEST(TextLayoutRebuild, LaysOutWhateverTheFlagForTheNewSize) {
  Locked<UiText> table("State::ui_text", table_with({make_line("A", 1, 1, -115, -5)}));
  TextLayout layout(four(small_atlas()), 800, 600);
  RecordingSink sink;
  ASSERT_TRUE(layout.update(table, sink).ok());
  const TextVertex before = sink.writes.at(0).vertices.at(0);

  // Clean table: a rebuild still lays out, for the new size.
  RecordingSink rebuilt;
  ASSERT_TRUE(layout.rebuild(1024, 768, table, rebuilt).ok());
  EXPECT_EQ(layout.width(), 1024u);
  EXPECT_EQ(layout.height(), 768u);
  EXPECT_EQ(layout.vertex_count(), 6u);
  ASSERT_EQ(rebuilt.total(), 6u);
  EXPECT_NE(rebuilt.writes[0].vertices[0].position, before.position);
  EXPECT_EQ(rebuilt.writes[0].vertices[0], layout.layout_line(table.read()->lines.at(0)).at(0));

  // Dirty table: rebuilt and cleaned.
  table.write()->set_line(0, make_line("AA", 1, 1, -115, -5));
  RecordingSink dirty_rebuild;
  ASSERT_TRUE(layout.rebuild(1024, 768, table, dirty_rebuild).ok());
  EXPECT_EQ(layout.vertex_count(), 12u);
  EXPECT_FALSE(table.read()->dirty);

  // A failing write: the error comes back, the flag stays as it was.
  table.write()->set_line(0, make_line("AAA", 1, 1, -115, -5));
  RecordingSink failing;
  failing.fail_on_call = 1;
  EXPECT_FALSE(layout.rebuild(640, 480, table, failing).ok());
  EXPECT_TRUE(table.read()->dirty);
  EXPECT_EQ(layout.vertex_count(), 12u);
}

// The WARN records of the text plug-in's target.
std::vector<std::string> text_warnings(const ostrel_render::testing::LogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& r : capture.records()) {
    if (r.target == "ostrel_client::plugins::text" && r.level == ostrel::log::Level::Warn) out.push_back(r.message);
  }
  return out;
}

TEST(TextLayoutCapacity, TextPastTheBufferIsLeftOutWithOneWarning) {
  ostrel_render::testing::LogCapture capture;
  // Room for five glyphs (30 vertices); the lines hold seven.
  Locked<UiText> table("State::ui_text", table_with({make_line("AAAA", 0, 0, 0, 20), make_line("BBB", 0, 0, 0, 40)}));
  TextLayout layout(four(small_atlas()), 800, 600, 30);
  RecordingSink sink;
  ASSERT_TRUE(layout.update(table, sink).ok());
  EXPECT_EQ(layout.vertex_count(), 30u);
  EXPECT_EQ(sink.total(), 30u);
  for (const Write& w : sink.writes) EXPECT_LE(w.offset + w.vertices.size(), 30u);
  ASSERT_EQ(text_warnings(capture).size(), 1u);
  EXPECT_NE(text_warnings(capture)[0].find("left out"), std::string::npos);

  // Laid out again (rebuild): still bounded, no second warning.
  RecordingSink again;
  ASSERT_TRUE(layout.rebuild(800, 600, table, again).ok());
  EXPECT_EQ(again.total(), 30u);
  EXPECT_EQ(text_warnings(capture).size(), 1u);
}

TEST(TextLayoutCapacity, TheRealBoundIsThirtyThousandVertices) {
  ostrel_render::testing::LogCapture capture;
  Locked<UiText> table("State::ui_text",
                       table_with({make_line(std::string(4000, 'A'), 0, 0, 0, 20),
                                   make_line(std::string(4000, 'B'), 0, 0, 0, 40)}));
  TextLayout layout(four(small_atlas()), 800, 600);
  RecordingSink sink;
  ASSERT_TRUE(layout.update(table, sink).ok());
  EXPECT_EQ(layout.vertex_count(), kTextVertexCapacity);
  EXPECT_EQ(sink.total(), kTextVertexCapacity);
  EXPECT_EQ(text_warnings(capture).size(), 1u);
}

TEST(TextLayoutAtlases, GeneratedAtlasesLayOutEveryPrintableCharacter) {
  auto table = fonts::load_atlases(testing_support::generated_assets());
  ASSERT_TRUE(table.ok()) << table.error().display();
  std::string printable;
  for (char c = 0x20; c <= 0x7E; ++c) printable += c;
  TextLayout layout(table.value().fonts, 1024, 768);
  for (size_t f = 0; f < kFontCount; ++f) {
    TextLine l = make_line(printable, 0, 0, 10, 40, 18);
    l.font = static_cast<Font>(f);
    const auto vertices = layout.layout_line(l);
    EXPECT_EQ(vertices.size(), printable.size() * 6) << "font " << f;
  }
  // The date's symbols are in Inconsolata.
  TextLine date = make_line("\u00F7250 \u2021" "0 \u00A4" "0 o0", 0, 0, 10, 55, 18);
  EXPECT_EQ(layout.layout_line(date).size(), 13u * 6u);
}

}  // namespace
}  // namespace ostrel_client
