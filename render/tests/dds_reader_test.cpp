/*
 * Tests Dds::parse on byte images that DdsSpec builds. The images check header and extended-header
 * fields, flags that gate optional fields, and refusals by error kind and message text. They also
 * check how legacy FourCC codes and pixel masks map to DXGI and D3D formats, and the size
 * arithmetic for mip levels and array layers. Most tests build a spec, change a few fields and
 * parse through the local helper. The refusal cases may first truncate the bytes, and the size
 * tests compare level0_size, min_level_size, level_sizes and layer_bytes against numbers worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "ostrel/render/assets/dds.hpp"
#include "ostrel/render/testing/dds_files.hpp"

namespace ostrel_render::dds {
namespace {

using testing::DdsSpec;

// Serialises the spec and parses the result in one step, for tests that need no truncation; the
// refusal test builds its own bytes so it can cut them first.
ostrel::Result<Dds, DdsError> parse(const DdsSpec& spec) {
  auto bytes = spec.bytes();
  return Dds::parse(bytes);
}

// Reads every field of a DX10 file at once: the mip count and linear size are set together, and
// caps2 with array_size 6 makes a cube whose layer count the reader reports as 6.
TEST(DdsReader, ReadsHeaderExtendedHeaderAndPixelData) {
  DdsSpec spec;
  spec.width = 8;
  spec.height = 4;
  spec.dx10(98).mips(2).linear_size(32).payload(48);
  // Setting the last payload byte shows that data() reaches the end of the file rather than
  // stopping at the level sizes.
  spec.data[47] = 7;
  spec.caps2 = 0x200;
  spec.array_size = 6;
  auto d = parse(spec);
  ASSERT_TRUE(d.ok()) << d.error().display();
  EXPECT_EQ(d->width(), 8u);
  EXPECT_EQ(d->height(), 4u);
  EXPECT_EQ(d->depth(), 1u);
  EXPECT_EQ(d->mip_map_count(), 2u);
  EXPECT_TRUE(d->is_cube());
  EXPECT_EQ(d->layer_count(), 6u);
  EXPECT_EQ(d->dxgi_format(), 98u);
  ASSERT_TRUE(d->dx10().has_value());
  EXPECT_EQ(d->dx10()->resource_dimension, 3u);
  ASSERT_EQ(d->data().size(), 48u);
  EXPECT_EQ(d->data()[47], 7);
  EXPECT_EQ(d->level0_size(), 32u);
  // Format 98 is treated as a 16-byte block format, so no level is counted smaller than 16 bytes
  // even when it covers fewer texels.
  EXPECT_EQ(d->min_level_size(), 16u);
  EXPECT_EQ(d->layer_size(), 48u);  // 32 + max(8, 16)
}

// Values in the mip-count and depth fields are only read when their header flags are set;
// otherwise the reader takes one level and depth 1.
TEST(DdsReader, WithoutMipCountFlagThereIsOneLevelAndWithoutDepthFlagDepthOne) {
  DdsSpec spec;
  spec.mip_map_count = 9;  // ignored: the flag is not set
  spec.depth = 5;          // ignored likewise
  spec.dx10(28);
  auto d = parse(spec);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->mip_map_count(), 1u);
  EXPECT_EQ(d->depth(), 1u);
  EXPECT_EQ(d->layer_count(), 1u);
}

// One file the reader must refuse: the spec to serialise, how far to truncate it, and the error
// tag and display text expected.
struct RefusalCase {
  const char* name;
  DdsSpec spec;
  size_t cut;  // keep only this many bytes (0: all)
  DdsErrorKind::Tag tag;
  const char* display;
};
// Lets gtest print a failing case by its name instead of dumping the whole spec.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Starts from a parsable DX10 file with format 98 and applies one change, so each refusal case
// differs from a valid file in a single field.
DdsSpec with(auto change) {
  DdsSpec s;
  s.dx10(98);
  change(s);
  return s;
}

class DdsRefusals : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(DdsRefusals, AreDdsErrorsOfTheRightKind) {
  const auto& c = GetParam();
  auto bytes = c.spec.bytes();
  // Truncation happens after serialising, so cuts of 100 and 140 bytes fall inside the main header
  // and the extended header as the case names say, and a cut of 1 leaves a single byte.
  if (c.cut != 0) bytes.resize(c.cut);
  auto d = Dds::parse(bytes);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().kind().tag(), c.tag);
  EXPECT_EQ(d.error().display(), c.display);
}
// The name field doubles as the test name suffix, so every name must be a valid, unique gtest
// identifier.
INSTANTIATE_TEST_SUITE_P(
    All, DdsRefusals,
    ::testing::Values(
        RefusalCase{"bad_magic", with([](DdsSpec& s) { s.magic = "DDS!"; }), 0, DdsErrorKind::Tag::BadMagicNumber, "Bad magic number"},
        RefusalCase{"header_size", with([](DdsSpec& s) { s.header_size = 123; }), 0, DdsErrorKind::Tag::InvalidField, "Invalid field: header size 123"},
        RefusalCase{"pixel_format_size", with([](DdsSpec& s) { s.pf_size = 24; }), 0, DdsErrorKind::Tag::InvalidField, "Invalid field: pixel format size 24"},
        RefusalCase{"unknown_dxgi", with([](DdsSpec& s) { s.dxgi = 116; }), 0, DdsErrorKind::Tag::InvalidField, "Invalid field: DXGI format 116"},
        RefusalCase{"resource_dimension", with([](DdsSpec& s) { s.resource_dimension = 5; }), 0, DdsErrorKind::Tag::InvalidField, "Invalid field: resource dimension 5"},
        RefusalCase{"alpha_mode", with([](DdsSpec& s) { s.alpha_mode = 5; }), 0, DdsErrorKind::Tag::InvalidField, "Invalid field: alpha mode 5"},
        RefusalCase{"cut_in_header", with([](DdsSpec&) {}), 100, DdsErrorKind::Tag::Io, "failed to fill whole buffer"},
        RefusalCase{"cut_in_extended_header", with([](DdsSpec&) {}), 140, DdsErrorKind::Tag::Io, "failed to fill whole buffer"},
        RefusalCase{"empty", with([](DdsSpec&) {}), 1, DdsErrorKind::Tag::Io, "failed to fill whole buffer"}),
    [](const auto& info) { return std::string(info.param.name); });

// A legacy FourCC and the DXGI format it should map to; nullopt means the reader gives no DXGI
// format for that code.
struct FourCcCase {
  const char* code;
  std::optional<uint32_t> dxgi;
};
class LegacyFourCc : public ::testing::TestWithParam<FourCcCase> {};
// Legacy files have no extended header, so the DXGI format is derived from the FourCC alone and
// dx10() stays empty.
TEST_P(LegacyFourCc, StandsForItsDxgiFormat) {
  DdsSpec s;
  s.fourcc(GetParam().code);
  auto d = parse(s);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->dxgi_format(), GetParam().dxgi);
  EXPECT_FALSE(d->dx10().has_value());
}
// DXT2 and BC4U parse successfully yet map to no DXGI format.
INSTANTIATE_TEST_SUITE_P(All, LegacyFourCc,
                         ::testing::Values(FourCcCase{"DXT1", 72u}, FourCcCase{"DXT3", 75u}, FourCcCase{"DXT5", 78u},
                                           FourCcCase{"ATI1", 80u}, FourCcCase{"ATI2", 83u},
                                           FourCcCase{"DXT2", std::nullopt}, FourCcCase{"BC4U", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.code); });

// The D3D format the reader should name for a legacy pixel format built from masks or a FourCC.
struct LegacyCase {
  D3DFormat expected;
  DdsSpec spec;
};
// Prints the expected format's name, which identifies the case in gtest output.
void PrintTo(const LegacyCase& c, std::ostream* os) { *os << d3d_format_name(c.expected); }

// Builds a legacy file whose pixel format is given by flags, bit count and the four channel masks.
DdsSpec rgb(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  DdsSpec s;
  s.rgb(flags, bits, r, g, b, a);
  return s;
}
DdsSpec four(const char* code) {
  DdsSpec s;
  s.fourcc(code);
  return s;
}
// Puts the number in the first FourCC byte and zeroes the other three; the cast to char keeps only
// the low 8 bits, so codes must be below 256, as 36 to 117 are.
DdsSpec four(uint32_t code) {
  DdsSpec s;
  char c[4] = {static_cast<char>(code), 0, 0, 0};
  s.fourcc(c);
  return s;
}

// Flag bits for the legacy pixel format; kRgba and kLumA add bit 0x1 to kRgb and kLum, while
// kAlpha is a separate bit.
constexpr uint32_t kRgb = 0x40, kRgba = 0x41, kLum = 0x20000, kLumA = 0x20001, kAlpha = 0x2;

class LegacyFormats : public ::testing::TestWithParam<LegacyCase> {};
// Only d3d_format() is checked; parsing must also succeed for every layout listed.
TEST_P(LegacyFormats, AreRecognised) {
  auto d = parse(GetParam().spec);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->d3d_format(), GetParam().expected);
}
// The masks decide channel order and alpha: red in 0xFF with alpha gives A8B8G8R8, red in 0xFF0000
// gives A8R8G8B8, and the same masks with a zero alpha mask give the X variants. kRgb | kAlpha is
// accepted like kRgba.
INSTANTIATE_TEST_SUITE_P(
    All, LegacyFormats,
    ::testing::Values(LegacyCase{D3DFormat::A8B8G8R8, rgb(kRgba, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)},
                      LegacyCase{D3DFormat::A8R8G8B8, rgb(kRgba, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
                      LegacyCase{D3DFormat::A8R8G8B8, rgb(kRgb | kAlpha, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
                      LegacyCase{D3DFormat::X8R8G8B8, rgb(kRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0)},
                      LegacyCase{D3DFormat::X8B8G8R8, rgb(kRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0)},
                      LegacyCase{D3DFormat::G16R16, rgb(kRgb, 32, 0xFFFF, 0xFFFF0000, 0, 0)},
                      LegacyCase{D3DFormat::A2B10G10R10, rgb(kRgba, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000)},
                      LegacyCase{D3DFormat::A2R10G10B10, rgb(kRgba, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)},
                      LegacyCase{D3DFormat::R8G8B8, rgb(kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0)},
                      LegacyCase{D3DFormat::A1R5G5B5, rgb(kRgba, 16, 0x7C00, 0x3E0, 0x1F, 0x8000)},
                      LegacyCase{D3DFormat::X1R5G5B5, rgb(kRgb, 16, 0x7C00, 0x3E0, 0x1F, 0)},
                      LegacyCase{D3DFormat::R5G6B5, rgb(kRgb, 16, 0xF800, 0x7E0, 0x1F, 0)},
                      LegacyCase{D3DFormat::A4R4G4B4, rgb(kRgba, 16, 0xF00, 0xF0, 0xF, 0xF000)},
                      LegacyCase{D3DFormat::X4R4G4B4, rgb(kRgb, 16, 0xF00, 0xF0, 0xF, 0)},
                      LegacyCase{D3DFormat::A8R3G3B2, rgb(kRgba, 16, 0xE0, 0x1C, 0x3, 0xFF00)},
                      LegacyCase{D3DFormat::A8L8, rgb(kLumA, 16, 0xFF, 0, 0, 0xFF00)},
                      LegacyCase{D3DFormat::L16, rgb(kLum, 16, 0xFFFF, 0, 0, 0)},
                      LegacyCase{D3DFormat::L8, rgb(kLum, 8, 0xFF, 0, 0, 0)},
                      LegacyCase{D3DFormat::A4L4, rgb(kLumA, 8, 0xF, 0, 0, 0xF0)},
                      LegacyCase{D3DFormat::A8, rgb(kAlpha, 8, 0, 0, 0, 0xFF)},
                      LegacyCase{D3DFormat::DXT1, four("DXT1")}, LegacyCase{D3DFormat::DXT2, four("DXT2")},
                      LegacyCase{D3DFormat::DXT3, four("DXT3")}, LegacyCase{D3DFormat::DXT4, four("DXT4")},
                      LegacyCase{D3DFormat::DXT5, four("DXT5")}, LegacyCase{D3DFormat::R8G8_B8G8, four("RGBG")},
                      LegacyCase{D3DFormat::G8R8_G8B8, four("GRGB")}, LegacyCase{D3DFormat::UYVY, four("UYVY")},
                      LegacyCase{D3DFormat::YUY2, four("YUY2")}, LegacyCase{D3DFormat::A16B16G16R16, four(36)},
                      LegacyCase{D3DFormat::Q16W16V16U16, four(110)}, LegacyCase{D3DFormat::R16F, four(111)},
                      LegacyCase{D3DFormat::G16R16F, four(112)}, LegacyCase{D3DFormat::A16B16G16R16F, four(113)},
                      LegacyCase{D3DFormat::R32F, four(114)}, LegacyCase{D3DFormat::G32R32F, four(115)},
                      LegacyCase{D3DFormat::A32B32G32R32F, four(116)}, LegacyCase{D3DFormat::CXV8U8, four(117)}));

// An RGB layout with all three masks equal, an 8-bit 3-3-2 layout without alpha, ATI1 (which does
// have a DXGI format) and a default spec all parse but get no D3D name.
TEST(DdsReader, UnknownLayoutsAreNotNamed) {
  for (const DdsSpec& s : {rgb(kRgb, 32, 0xFF, 0xFF, 0xFF, 0), rgb(kRgb, 8, 0xE0, 0x1C, 0x3, 0), four("ATI1"), DdsSpec{}}) {
    auto d = parse(s);
    ASSERT_TRUE(d.ok());
    EXPECT_FALSE(d->d3d_format().has_value());
  }
}

// s0 is the expected level0_size, nullopt when nothing in the header allows it to be derived; min
// is the expected min_level_size.
struct SizeCase {
  const char* name;
  DdsSpec spec;
  std::optional<uint64_t> s0;
  uint64_t min;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
// Takes the spec by value and returns the changed copy, so it wraps the other builders' results.
DdsSpec sized(DdsSpec s, uint32_t w, uint32_t h) {
  s.width = w;
  s.height = h;
  return s;
}
DdsSpec dx10(uint32_t f) {
  DdsSpec s;
  s.dx10(f);
  return s;
}

class LevelZeroSizes : public ::testing::TestWithParam<SizeCase> {};
TEST_P(LevelZeroSizes, FollowTheDdsRules) {
  auto d = parse(GetParam().spec);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->level0_size(), GetParam().s0);
  EXPECT_EQ(d->min_level_size(), GetParam().min);
}
// Worked sizes: BC7 512×512 is 128×128 blocks of 16 bytes = 262144, but a linear size of 1000
// overrides it; BC1 6×5 rounds up to 2×2 blocks × 8 = 32; RGBA8 3×2 × 4 = 24; R16 5×1 × 2 = 10;
// RGB24 3×3 × 3 = 27; DXT5 8×8 is 2×2 blocks × 16 = 64; a pitch of 40 × height 3 = 120; 12 bits ×
// 5 = 60 bits rounds to 8 bytes per row × 2 = 16.
INSTANTIATE_TEST_SUITE_P(
    All, LevelZeroSizes,
    ::testing::Values(
        SizeCase{"linear_size_wins", sized(dx10(98).linear_size(1000), 512, 512), 1000u, 16},
        SizeCase{"bc7_blocks", sized(dx10(98), 512, 512), 262144u, 16},
        SizeCase{"bc1_partial_blocks", sized(dx10(71), 6, 5), 32u, 8},
        SizeCase{"bc4", sized(dx10(80), 4, 4), 8u, 8},
        SizeCase{"rgba8", sized(dx10(28), 3, 2), 24u, 4},
        SizeCase{"r16", sized(dx10(56), 5, 1), 10u, 2},
        SizeCase{"legacy_rgb24", sized(rgb(kRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0), 3, 3), 27u, 3},
        SizeCase{"dxt5", sized(four("DXT5"), 8, 8), 64u, 16},
        SizeCase{"pitch_of_unknown_format", [] { DdsSpec s = four("ZZZZ"); s.flags |= 0x8; s.pitch_or_linear_size = 40; s.height = 3; return s; }(), 120u, 1},
        SizeCase{"bit_count_of_unknown_layout", sized(rgb(kRgb, 12, 1, 2, 4, 0), 5, 2), 16u, 1},
        SizeCase{"nothing_known", four("ZZZZ"), std::nullopt, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Depth scales level 0 only once its flag is set: 2×2 RGBA8 is 16 bytes per slice, times 3 slices
// gives 48.
TEST(DdsReader, DepthMultipliesTheTopLevel) {
  DdsSpec s = sized(dx10(28), 2, 2);
  // The same flag the earlier test leaves unset, which makes the depth field count.
  s.flags |= 0x800000;
  s.depth = 3;
  auto d = parse(s);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->depth(), 3u);
  EXPECT_EQ(d->level0_size(), 48u);
}

// Format 71 at 8×8 gives a first level of 2×2 blocks × 8 = 32; every smaller level fits one 8-byte
// block.
TEST(DdsReader, LayerBlocksAndBytesAfterThem) {
  DdsSpec s = sized(dx10(71), 8, 8);
  s.mips(4).payload(3 * 56 + 5);  // levels 32, 8, 8, 8 = 56 bytes per layer, plus 5 spare bytes
  s.array_size = 3;
  // Each byte holds the index of the layer it falls in (i / 56), so the first and last byte of
  // each returned span show whether layer boundaries are exact; the 5 spare bytes hold 3.
  for (size_t i = 0; i < s.data.size(); ++i) s.data[i] = static_cast<uint8_t>(i / 56);
  auto d = parse(s);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->level_sizes(), (std::vector<uint64_t>{32, 8, 8, 8}));
  EXPECT_EQ(d->layer_size(), 56u);
  for (uint32_t i = 0; i < 3; ++i) {
    auto layer = d->layer_bytes(i);
    ASSERT_TRUE(layer.ok());
    ASSERT_EQ(layer->size(), 56u);
    EXPECT_EQ(layer->front(), i);
    EXPECT_EQ(layer->back(), i);
  }
  // Layer 3 would start at byte 168, where only the 5 spare bytes remain, so the request fails as
  // ShortFile instead of returning a partial layer.
  auto beyond = d->layer_bytes(3);
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().kind().tag(), DdsErrorKind::Tag::ShortFile);
}

// A mip count of 0xFFFFFFFF makes level_sizes give nothing instead of building a huge list, and
// layer_bytes then fails with a General error because it has no layer size to use.
TEST(DdsReader, AbsurdMipCountGivesNoSizesInsteadOfAHugeList) {
  DdsSpec s = dx10(98);
  s.mips(0xFFFFFFFFu);
  auto d = parse(s);
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(d->level_sizes().has_value());
  auto layer = d->layer_bytes(0);
  ASSERT_FALSE(layer.ok());
  EXPECT_EQ(layer.error().kind().tag(), DdsErrorKind::Tag::General);
}

}  // namespace
}  // namespace ostrel_render::dds
