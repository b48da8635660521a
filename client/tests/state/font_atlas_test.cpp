/*
 * Checks the reading of glyph atlas files at three levels. FontAtlas::read parses bytes built with
 * AtlasBytes, fonts::read_atlas_file adds file access and sorts failures into client error kinds,
 * and fonts::load_atlases loads one atlas per font, in font order, into a UI text table. The
 * layout, as AtlasBytes writes it, is an 8-byte name length and the name, three f32 header values,
 * an 8-byte entry count, then per entry a UTF-8 key and seven f32 values. The later tests read the
 * generated asset directory and check that glyphs cover every drawn character and fit inside their
 * textures.
 */
#include "ostrel/client/state/font_atlas.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ostrel/base/codec.hpp"
#include "ostrel/client/state/fonts.hpp"
#include "ostrel/render/assets/dds.hpp"
#include "ostrel/render/assets/paths.hpp"
#include "ostrel/render/assets/zstd_stream.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using testing_support::ScratchDir;

// Builds atlas files field by field.
struct AtlasBytes {
  // The writer appends fields in call order, and each builder method returns *this so one
  // expression can chain a whole file.
  ostrel::Writer w;
  AtlasBytes& name(std::string_view s) {
    w.string(s);
    return *this;
  }
  AtlasBytes& header(float line_height = 40, float fontsize = 32, float margin = 4) {
    w.f32(line_height);
    w.f32(fontsize);
    w.f32(margin);
    return *this;
  }
  AtlasBytes& count(uint64_t n) {
    w.len(n);
    return *this;
  }
  // Key bytes are written with no length before them. The name-length case shows this: its raw
  // 0xFF bytes are read as the name's length.
  AtlasBytes& entry(std::string_view key, float base = 1) {
    w.bytes(std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
    // Base b gives rect x, y, width and height as b to b+3, then x offset b+4, advance b+5 and y
    // offset b+6. Base 10 gives rect {10,11,12,13}, x offset 14, advance 15 and y offset 16.
    for (int i = 0; i < 7; ++i) w.f32(base + static_cast<float>(i));
    return *this;
  }
  AtlasBytes& raw(std::initializer_list<uint8_t> b) {
    w.bytes(std::vector<uint8_t>(b));
    return *this;
  }
  std::vector<uint8_t> bytes() const { return w.data(); }
};

std::string error_text(const AtlasReadError& e) {
  // AtlasReadError is a variant, so the text comes from whichever alternative it holds.
  return std::visit([](const auto& x) { return x.display(); }, e);
}

TEST(FontAtlasRead, FieldsAndGlyphs) {
  auto bytes = AtlasBytes{}.name("Inconsolata").header(41.5f, 32.0f, 4.0f).count(3)
                   .entry("A", 10).entry("\xE2\x80\xA1", 20).entry("\xF0\x9F\x98\x80", 30).bytes();
  auto a = FontAtlas::read(bytes);
  ASSERT_TRUE(a.ok()) << error_text(a.error());
  EXPECT_EQ(a->font_name, "Inconsolata");
  EXPECT_EQ(a->line_height, 41.5f);
  EXPECT_EQ(a->fontsize, 32.0f);
  EXPECT_EQ(a->margin, 4.0f);
  ASSERT_EQ(a->map.size(), 3u);
  const Glyph& g = a->map.at(U'A');
  EXPECT_EQ(g.rect, (GlyphRect{10, 11, 12, 13}));
  EXPECT_EQ(g.x_offset, 14.0f);
  EXPECT_EQ(g.advance, 15.0f);
  EXPECT_EQ(g.y_offset, 16.0f);
  EXPECT_EQ(a->map.at(U'\u2021').rect.x, 20.0f);
  EXPECT_EQ(a->map.at(U'\U0001F600').rect.x, 30.0f);  // a four-byte key is one character
}

TEST(FontAtlasRead, EdgeCasesThatAreAccepted) {
  // No entries, an empty name.
  auto empty = FontAtlas::read(AtlasBytes{}.name("").header().count(0).bytes());
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->font_name.empty());
  EXPECT_TRUE(empty->map.empty());
  // Two entries for one character: the later one wins.
  auto twice = FontAtlas::read(AtlasBytes{}.name("x").header().count(2).entry("a", 1).entry("a", 100).bytes());
  ASSERT_TRUE(twice.ok());
  EXPECT_EQ(twice->map.size(), 1u);
  EXPECT_EQ(twice->map.at(U'a').rect.x, 100.0f);
  // Bytes after the last entry are not looked at.
  auto tail = FontAtlas::read(AtlasBytes{}.name("x").header().count(1).entry("b").raw({0xFF, 0xFF, 0x00}).bytes());
  ASSERT_TRUE(tail.ok());
  EXPECT_EQ(tail->map.size(), 1u);
}

// Every case must fail as a SerializationError. Truncation gives the same end-of-input text
// wherever the file stops.
TEST(FontAtlasRead, ErrorTexts) {
  const std::string eof = "io error: failed to fill whole buffer";
  const std::string bad_char = "char is not valid";
  auto full = AtlasBytes{}.name("Name").header().count(2).entry("a").entry("b").bytes();
  auto cut = [&](size_t n) { return std::vector<uint8_t>(full.begin(), full.begin() + static_cast<ptrdiff_t>(n)); };
  // The header ends after 32 bytes: 8 for the name length, 4 for "Name", 12 for the three floats
  // and 8 for the count. The first entry is 1 key byte plus 28 float bytes.
  const size_t header_end = 8 + 4 + 12 + 8;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {"empty file", {}, eof},
      {"inside the name length", cut(5), eof},
      {"inside the name", cut(10), eof},
      {"inside the line height", cut(14), eof},
      {"inside the margin", cut(22), eof},
      {"inside the count", cut(header_end - 3), eof},
      {"before the first entry", cut(header_end), eof},
      {"inside the first entry", cut(header_end + 9), eof},
      {"inside the seventh float of the last entry", cut(full.size() - 1), eof},
      {"name length 2^64 - 1", AtlasBytes{}.raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}).bytes(), eof},
      {"entry count 2^64 - 1", AtlasBytes{}.name("x").header().count(UINT64_MAX).entry("a").bytes(), eof},
      {"name not UTF-8", AtlasBytes{}.name("a\xFF" "b").header().count(0).bytes(),
       "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 1"},
      {"name ends inside a character", AtlasBytes{}.name("ab\xE2\x80").header().count(0).bytes(),
       "string is not valid utf8: incomplete utf-8 byte sequence from index 2"},
      {"key 0xC0", AtlasBytes{}.name("x").header().count(1).entry("\xC0\x80").bytes(), bad_char},
      {"key 0xC1", AtlasBytes{}.name("x").header().count(1).entry("\xC1\xBF").bytes(), bad_char},
      {"key 0xF5", AtlasBytes{}.name("x").header().count(1).entry("\xF5\x80\x80\x80").bytes(), bad_char},
      {"key 0xFF", AtlasBytes{}.name("x").header().count(1).entry("\xFF").bytes(), bad_char},
      {"key lone continuation 0x80", AtlasBytes{}.name("x").header().count(1).entry("\x80").bytes(), bad_char},
      {"key lone continuation 0xBF", AtlasBytes{}.name("x").header().count(1).entry("\xBF").bytes(), bad_char},
      {"key missing continuation bytes", AtlasBytes{}.name("x").header().count(1).raw({0xE2, 0x80}).bytes(), bad_char},
      {"key bad continuation", AtlasBytes{}.name("x").header().count(1).entry("\xE2\x41\x41").bytes(), bad_char},
      {"key overlong", AtlasBytes{}.name("x").header().count(1).entry("\xE0\x80\x80").bytes(), bad_char},
      {"key surrogate", AtlasBytes{}.name("x").header().count(1).entry("\xED\xA0\x80").bytes(), bad_char},
      {"key beyond U+10FFFF", AtlasBytes{}.name("x").header().count(1).entry("\xF4\x90\x80\x80").bytes(), bad_char},
  };
  for (const Case& c : cases) {
    auto a = FontAtlas::read(c.bytes);
    ASSERT_FALSE(a.ok()) << c.what;
    EXPECT_EQ(error_text(a.error()), c.text) << c.what;
    EXPECT_TRUE(std::holds_alternative<ostrel::SerializationError>(a.error())) << c.what;
  }
}

// Open and read failures become kind Io with the system's text. Parse failures become kind
// Serialization with the reader's text.
TEST(FontAtlasFile, ClientErrorKindsAndTexts) {
  ScratchDir dir("atlas_file");
  // short.bin stops right after the header, before the entry count.
  dir.write("short.bin", AtlasBytes{}.name("x").header().bytes());
  dir.write("badchar.bin", AtlasBytes{}.name("x").header().count(1).entry("\xFF").bytes());
  auto missing = fonts::read_atlas_file(dir.path() / "missing.bin");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind().tag(), ClientErrorKind::Tag::Io);
  EXPECT_EQ(missing.error().display(), "No such file or directory (os error 2)");
  auto short_file = fonts::read_atlas_file(dir.path() / "short.bin");
  ASSERT_FALSE(short_file.ok());
  EXPECT_EQ(short_file.error().kind().tag(), ClientErrorKind::Tag::Serialization);
  EXPECT_EQ(short_file.error().display(), "io error: failed to fill whole buffer");
  auto bad = fonts::read_atlas_file(dir.path() / "badchar.bin");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().display(), "char is not valid");
  // A directory opens but cannot be read: the system's error, kind Io.
  auto directory = fonts::read_atlas_file(dir.path());
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().kind().tag(), ClientErrorKind::Tag::Io);
  EXPECT_EQ(directory.error().display(), "Is a directory (os error 21)");
}

// Every character the client's fixed texts, statistics lines and date line
// draw, by font.
const std::pair<Font, std::string> kFixedTexts[] = {
    {Font::Planewalker, "The Veshmir"},
    {Font::GudeaRegular, "0.9.0-0123abcd"},
    {Font::InconsolataRegular, "Pellimar> "},
    {Font::InconsolataRegular, "Chat might go down here somewhere"},
    {Font::NotoSerifLightItalic, "This is a technology demo only.  See https://example.org/ostrel?a=b&c_d~e#f"},
    {Font::InconsolataRegular, "FPS:  inf    geometry: -0.50  ||render:   white:      ambient:    svr sync:   999999ms"},
    {Font::InconsolataRegular, "\u00F7250 \u20210 \u00A40 o0"},
};

// A fresh table has no lines, starts ids at 0 and is marked dirty.
TEST(FontAtlasLoad, TheGeneratedAtlasesHoldEveryGlyphTheClientDraws) {
  auto table = fonts::load_atlases(testing_support::generated_assets());
  ASSERT_TRUE(table.ok()) << table.error().display();
  EXPECT_TRUE(table->lines.empty());
  EXPECT_EQ(table->next_id, 0u);
  EXPECT_TRUE(table->dirty);
  for (size_t f = 0; f < kFontCount; ++f) {
    const FontAtlas& a = table->fonts[f];
    EXPECT_EQ(a.font_name, fonts::kFontNames[f]);
    EXPECT_GT(a.line_height, 0.0f);
    EXPECT_GT(a.margin, 0.0f);
    // Each font must hold every printable ASCII character from 0x20 to 0x7E.
    for (char32_t c = 0x20; c <= 0x7E; ++c) EXPECT_TRUE(a.map.contains(c)) << fonts::kFontNames[f] << " " << static_cast<uint32_t>(c);
  }
  for (const auto& [font, text] : kFixedTexts) {
    // for_each_char walks the text's code points, so multi-byte characters are each looked up
    // once.
    for_each_char(text, [&](char32_t c) {
      EXPECT_TRUE(table->atlas(font).map.contains(c)) << text << ": U+" << std::hex << static_cast<uint32_t>(c);
    });
  }
  // The text plug-in reads the files a second time: it gets the same records.
  auto again = fonts::read_atlas_file(fonts::metrics_path(testing_support::generated_assets(), Font::Planewalker));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, table->atlas(Font::Planewalker));
}

TEST(FontAtlasLoad, TheGeneratedTexturesAreOneLevelAndHoldEveryRectangle) {
  auto table = fonts::load_atlases(testing_support::generated_assets());
  ASSERT_TRUE(table.ok());
  for (size_t f = 0; f < kFontCount; ++f) {
    auto stream = ostrel_render::ZstdStream::open(
        ostrel_render::assets::texture_path(testing_support::generated_assets(), fonts::kFontNames[f]));
    ASSERT_TRUE(stream.ok());
    auto dds = ostrel_render::dds::Dds::read(*stream);
    ASSERT_TRUE(dds.ok()) << fonts::kFontNames[f];
    // One byte per texel, so the data size is exactly width times height.
    EXPECT_EQ(dds->dxgi_format(), 61u);  // R8_UNORM
    EXPECT_EQ(dds->mip_map_count(), 1u);
    EXPECT_EQ(dds->data().size(), size_t{dds->width()} * dds->height());
    for (const auto& [c, g] : table->fonts[f].map) {
      EXPECT_LE(g.rect.x + g.rect.width, static_cast<float>(dds->width()));
      EXPECT_LE(g.rect.y + g.rect.height, static_cast<float>(dds->height()));
      if (g.rect.width > 0) {
        // The middle row of a glyph's field holds both outside and inside
        // texels (or at least lies on its outline) for solid letters.
        if (c == U'H' || c == U'o') {
          const auto row = static_cast<size_t>(g.rect.y + g.rect.height / 2);
          uint8_t most = 0;
          // The loop steps one texel at a time across the rectangle, reading the row at its
          // vertical middle.
          for (float x = g.rect.x; x < g.rect.x + g.rect.width; x += 1.0f) {
            most = std::max(most, dds->data()[row * dds->width() + static_cast<size_t>(x)]);
          }
          EXPECT_GT(most, 128) << fonts::kFontNames[f] << " " << static_cast<char>(c);
        }
      }
    }
  }
}

// Three of the four atlas files are copied, so loading fails at the one that is absent.
TEST(FontAtlasLoad, LoadingStopsAtTheFirstBadAtlasInFontOrder) {
  ScratchDir dir("fonts_partial");
  for (auto name : {"Gudea-Regular", "Inconsolata-Regular", "NotoSerif-LightItalic"}) {
    dir.copy_generated(std::string("fonts/") + name + ".bin");
  }
  auto missing_last = fonts::load_atlases(dir.path());
  ASSERT_FALSE(missing_last.ok());
  EXPECT_EQ(missing_last.error().kind().tag(), ClientErrorKind::Tag::Io);
  EXPECT_EQ(missing_last.error().display(), "No such file or directory (os error 2)");

  // A malformed first atlas is the error, although the last is missing too.
  dir.write("fonts/Gudea-Regular.bin", AtlasBytes{}.name("x").bytes());
  auto bad_first = fonts::load_atlases(dir.path());
  ASSERT_FALSE(bad_first.ok());
  EXPECT_EQ(bad_first.error().kind().tag(), ClientErrorKind::Tag::Serialization);
  EXPECT_EQ(bad_first.error().display(), "io error: failed to fill whole buffer");
}

}  // namespace
}  // namespace ostrel_client
