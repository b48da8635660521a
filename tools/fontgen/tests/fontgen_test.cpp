/*
 * Tests the font generator from the smallest step to the whole run. The steps covered are UTF-8
 * encoding, the byte layout of atlas metrics, shelf packing, distance-field rasterising of a face,
 * building an atlas, and turning rasterised glyphs into atlas metrics. The atlas-file checks read
 * bytes back with ostrel::Reader in the order they were written. The rasterising and building
 * tests need the face file named by OSTREL_FONTGEN_TEST_FACE.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/base/codec.hpp"
#include "ostrel/fontgen/atlas_file.hpp"
#include "ostrel/fontgen/generate.hpp"
#include "ostrel/fontgen/pack.hpp"
#include "ostrel/fontgen/rasterize.hpp"

namespace ostrel_tools::fontgen {
namespace {

TEST(Utf8Encode, OneToFourBytesAndRefusals) {
  EXPECT_EQ(utf8_encode(U'A'), "A");
  EXPECT_EQ(utf8_encode(U'\u00F7'), "\xC3\xB7");
  EXPECT_EQ(utf8_encode(U'\u2021'), "\xE2\x80\xA1");
  EXPECT_EQ(utf8_encode(U'\U0001F600'), "\xF0\x9F\x98\x80");
  // Surrogates such as 0xD800, and values past U+10FFFF, encode to an empty string.
  EXPECT_EQ(utf8_encode(0xD800), "");
  EXPECT_EQ(utf8_encode(0x110000), "");
}

TEST(AtlasFile, FieldsInFileOrder) {
  AtlasMetrics m{"Ab", 40.5f, 32.0f, 4.0f, {AtlasGlyph{U'\u00A4', 1, 2, 3, 4, 5, 6, 7}}};
  auto bytes = encode_atlas(m);
  // The expected size adds up an 8-byte length plus 2 name bytes, three 4-byte floats, an 8-byte
  // glyph count, 2 UTF-8 bytes for U+00A4, and seven 4-byte floats.
  ASSERT_EQ(bytes.size(), 8u + 2 + 12 + 8 + 2 + 28);
  ostrel::Reader r(bytes);
  EXPECT_EQ(*r.string(), "Ab");
  EXPECT_EQ(*r.f32(), 40.5f);
  EXPECT_EQ(*r.f32(), 32.0f);
  EXPECT_EQ(*r.f32(), 4.0f);
  EXPECT_EQ(*r.len(), 1u);
  // The glyph's character is stored as its bare UTF-8 bytes, with no length before them, so U+00A4
  // reads back as C2 A4.
  EXPECT_EQ(*r.u8(), 0xC2);
  EXPECT_EQ(*r.u8(), 0xA4);
  for (float v : {1, 2, 3, 4, 5, 6, 7}) EXPECT_EQ(*r.f32(), v);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(PackShelves, PlacesDoNotOverlapAndKeepTheGap) {
  // The sizes include a 0x0 and a 1x1 rectangle, and a 60-wide one that nearly fills the 64-wide
  // sheet.
  std::vector<PackSize> sizes = {{10, 5}, {30, 20}, {20, 20}, {50, 8}, {1, 1}, {0, 0}, {60, 3}};
  auto p = pack_shelves(sizes, 64, 1);
  ASSERT_TRUE(p);
  // The packed height is always rounded to a multiple of 4.
  EXPECT_EQ(p->height % 4, 0u);
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto a = p->places[i];
    // Every rectangle keeps the 1-texel gap from all four sheet edges.
    EXPECT_GE(a.x, 1u);
    EXPECT_GE(a.y, 1u);
    EXPECT_LE(a.x + sizes[i].width + 1, 64u);
    EXPECT_LE(a.y + sizes[i].height + 1, p->height);
    for (size_t j = i + 1; j < sizes.size(); ++j) {
      const auto b = p->places[j];
      // Grown by the gap, the two rectangles still do not meet.
      bool apart = a.x + sizes[i].width + 1 <= b.x || b.x + sizes[j].width + 1 <= a.x ||
                   a.y + sizes[i].height + 1 <= b.y || b.y + sizes[j].height + 1 <= a.y;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  }
  // A 63-wide rectangle needs 63 + 1 + 1 = 65 columns with its gaps, which is more than 64, so
  // packing fails.
  EXPECT_FALSE(pack_shelves({{63, 1}}, 64, 1));
}

TEST(Rasterize, DistanceFieldAndMetricsOfAPackagedFace) {
  FaceRequest req;
  req.required = {U' ', U'I', U'g'};
  req.optional = {U'\U0001F600'};  // not in the face: skipped
  FaceRaster face;
  std::string error;
  ASSERT_TRUE(rasterize_face(OSTREL_FONTGEN_TEST_FACE, req, face, error)) << error;
  // The emoji is dropped, and the rest keep their requested order: space, I, g.
  ASSERT_EQ(face.glyphs.size(), 3u);
  EXPECT_GT(face.line_height, 32.0f);
  EXPECT_LT(face.line_height, 48.0f);

  const GlyphBitmap& space = face.glyphs[0];
  // A space has no bitmap but still advances the pen.
  EXPECT_EQ(space.width, 0u);
  EXPECT_GT(space.advance, 0.0f);
  // A monospaced face: every advance is the same.
  EXPECT_EQ(face.glyphs[1].advance, space.advance);

  const GlyphBitmap& i = face.glyphs[1];
  // The glyph is wider than two spreads, so its middle lies clear of both margins.
  ASSERT_GT(i.width, 2 * req.spread);
  // The field's border lies spread texels outside the outline: far outside.
  EXPECT_LT(i.pixels[0], 20);
  // The middle of the stem is inside.
  EXPECT_GT(i.pixels[(i.rows / 2) * i.width + i.width / 2], 128);
  // The field reaches above the cap height and the descender of g below the baseline.
  EXPECT_GT(i.top, static_cast<int32_t>(req.spread));
  const GlyphBitmap& g = face.glyphs[2];
  // Rows minus top is the extent below the baseline, and for g it passes the spread.
  EXPECT_GT(static_cast<int32_t>(g.rows) - g.top, static_cast<int32_t>(req.spread));

  req.required.push_back(U'\U0001F600');
  // Once the emoji is required rather than optional, the missing glyph becomes an error that names
  // the code point.
  EXPECT_FALSE(rasterize_face(OSTREL_FONTGEN_TEST_FACE, req, face, error));
  EXPECT_NE(error.find("has no glyph for U+1F600"), std::string::npos) << error;
  EXPECT_FALSE(rasterize_face("/nonexistent/face.otf", req, face, error));
}

TEST(BuildAtlas, TwoRunsGiveIdenticalFilesWithAsciiAndTheDateSymbols) {
  AtlasSource source{"Inconsolata-Regular", OSTREL_FONTGEN_TEST_FACE, true};
  std::vector<AssetFile> a, b;
  std::string error;
  ASSERT_TRUE(build_atlas(source, AtlasSettings{}, a, error)) << error;
  ASSERT_TRUE(build_atlas(source, AtlasSettings{}, b, error)) << error;
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].relative_path, "fonts/Inconsolata-Regular.bin");
  EXPECT_EQ(a[1].relative_path, "textures/Inconsolata-Regular.dds.zst");
  // Two runs from the same face must give byte-identical files.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].relative_path;
  // Entries: printable ASCII and the three date symbols.
  ostrel::Reader r(a[0].bytes);
  EXPECT_EQ(*r.string(), "Inconsolata-Regular");
  (void)r.f32();
  (void)r.f32();
  // The default settings give a margin of 4.
  EXPECT_EQ(*r.f32(), 4.0f);
  // Printable ASCII covers 0x20 to 0x7E, which is 95 characters.
  EXPECT_EQ(*r.len(), 95u + 3u);
}

TEST(AtlasMetrics, GlyphOffsetsExcludeTheMargin) {
  FaceRaster face;
  face.line_height = 40;
  GlyphBitmap g;
  g.character = U'x';
  g.width = 20;
  g.rows = 26;
  g.left = -3;  // spread 4: the glyph itself starts 1 texel right of the pen
  g.top = 22;   // its top 18 above the baseline, its bottom 0
  g.advance = 16.5f;
  face.glyphs = {g, GlyphBitmap{U' ', 0, 0, {}, 0, 0, 8.0f}};
  AtlasSettings s;
  auto m = atlas_metrics("N", face, s, {{5, 7}, {0, 0}});
  // The margin and font size come from the default AtlasSettings.
  EXPECT_EQ(m.margin, 4.0f);
  EXPECT_EQ(m.fontsize, 32.0f);
  const AtlasGlyph& a = m.glyphs[0];
  EXPECT_EQ(a.x, 5.0f);
  EXPECT_EQ(a.y, 7.0f);
  EXPECT_EQ(a.width, 20.0f);
  EXPECT_EQ(a.height, 26.0f);
  // The x offset is left plus margin: -3 + 4 = 1.
  EXPECT_EQ(a.x_offset, 1.0f);
  // With 26 rows and a top of 22, the 4 texels below the baseline are all margin, so the y offset
  // is 0.
  EXPECT_EQ(a.y_offset, 0.0f);
  EXPECT_EQ(a.advance, 16.5f);
  const AtlasGlyph& sp = m.glyphs[1];
  EXPECT_EQ(sp.width, 0.0f);
  EXPECT_EQ(sp.advance, 8.0f);
}

}  // namespace
}  // namespace ostrel_tools::fontgen
