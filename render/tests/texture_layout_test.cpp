/*
 * Checks that plan_texture turns a parsed DDS file into an upload plan. The plan covers the Vulkan
 * format and component mapping, one copy region per mip level at consecutive buffer offsets, the
 * bytes to stage, and which files are refused with which error. Each test file is described by a
 * DdsSpec, written out as bytes and parsed before planning. A second group hands
 * check_device_support a plan built by hand and checks it against a device's dimension limits and
 * format features.
 */
#include "ostrel/render/assets/texture_layout.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "ostrel/render/image.hpp"
#include "ostrel/render/testing/dds_files.hpp"

namespace ostrel_render::assets {
namespace {

using testing::DdsSpec;

// Builds the file's bytes and parses them before planning. Every spec in this file is expected to
// parse, so each refusal checked below comes from plan_texture, with DDS errors reaching the
// caller wrapped in a DdsTexture error.
ostrel::Result<TextureLayout, RenderError> plan(const DdsSpec& spec) {
  auto bytes = spec.bytes();
  auto d = dds::Dds::parse(bytes);
  EXPECT_TRUE(d.ok());
  return plan_texture(d.value());
}

// A file with the extended header, naming its format by the DXGI code `dxgi`, with `levels` mip
// levels and `data` bytes of pixel data after the headers.
DdsSpec bc(uint32_t dxgi, uint32_t w, uint32_t h, uint32_t levels, uint64_t data) {
  DdsSpec s;
  s.width = w;
  s.height = h;
  s.dx10(dxgi).mips(levels).payload(data);
  return s;
}

TEST(TextureLayout, Bc7WithTwelveLevelsCopiesEachLevelFromItsOffset) {
  // 2048 x 2048: 4 MiB top level, quartered down to one 16-byte block.
  uint64_t sizes[12], total = 0;
  for (int k = 0; k < 12; ++k) {
    // Level k is the 4 MiB top level shifted right by 2k bits, floored at one 16-byte block. That
    // gives 16 at k = 9, and also at k = 10 and 11, whose extents are below 4 x 4; the twelve
    // sizes sum to 5592432.
    sizes[k] = std::max<uint64_t>((uint64_t{4} << 20) >> (2 * k), 16);
    total += sizes[k];
  }
  // The stated linear size equals the top level: 512 x 512 blocks of 16 bytes.
  auto t = plan(bc(98, 2048, 2048, 12, total).linear_size(4u << 20));
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_EQ(t->format, VK_FORMAT_BC7_UNORM_BLOCK);
  EXPECT_EQ(t->mip_levels, 12u);
  EXPECT_EQ(t->layer_size, total);
  ASSERT_EQ(t->regions.size(), 12u);
  uint64_t offset = 0;
  for (uint32_t k = 0; k < 12; ++k) {
    const auto& r = t->regions[k];
    // Each region starts where the previous level ended, so the offsets are running sums of the
    // level sizes.
    EXPECT_EQ(r.bufferOffset, offset) << k;
    EXPECT_EQ(r.imageSubresource.mipLevel, k);
    EXPECT_EQ(r.imageSubresource.layerCount, 1u);
    EXPECT_EQ(r.imageExtent.width, 2048u >> k);
    EXPECT_EQ(r.imageExtent.height, 2048u >> k);
    // A row length of 0 tells Vulkan the buffer rows are packed tightly to the image extent.
    EXPECT_EQ(r.bufferRowLength, 0u);
    offset += sizes[k];
  }
}

TEST(TextureLayout, Bc1OfNineLevelsHasTheQuarteredOffsets) {
  auto t = plan(bc(71, 256, 256, 9, 43704).linear_size(32768));
  ASSERT_TRUE(t.ok()) << t.error().display();
  // The top level is 32768 bytes, 64 x 64 blocks of 8. Each next level is a quarter of the one
  // before, down to 32 bytes at 8 x 8. The 4 x 4, 2 x 2 and 1 x 1 levels each take one whole
  // 8-byte block, which is why min_level_size is 8 and the last three offsets step by 8 to 43704.
  const uint64_t offsets[] = {0, 32768, 40960, 43008, 43520, 43648, 43680, 43688, 43696};
  const uint32_t extents[] = {256, 128, 64, 32, 16, 8, 4, 2, 1};
  ASSERT_EQ(t->regions.size(), 9u);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(t->regions[k].bufferOffset, offsets[k]);
    EXPECT_EQ(t->regions[k].imageExtent.width, extents[k]);
  }
  EXPECT_EQ(t->level0_size, 32768u);
  EXPECT_EQ(t->min_level_size, 8u);
  EXPECT_EQ(t->staged_size, 43704u);
}

TEST(TextureLayout, NonSquareLevelsNeverShrinkBelowOne) {
  // 512 x 256 RGBA8, 10 levels: the last is 1 x 1.
  auto t = plan(bc(28, 512, 256, 10, 700000));
  ASSERT_TRUE(t.ok()) << t.error().display();
  const auto& last = t->regions.back();
  EXPECT_EQ(last.imageExtent.width, 1u);
  EXPECT_EQ(last.imageExtent.height, 1u);
  EXPECT_EQ(last.imageExtent.depth, 1u);
  // 256 x 64: height reaches 1 at level 6 (64 >> 6) and is clamped there for levels 7 and 8, while
  // width keeps halving.
  auto u = plan(bc(28, 256, 64, 9, 100000));
  ASSERT_TRUE(u.ok()) << u.error().display();
  for (uint32_t k = 6; k < 9; ++k) EXPECT_EQ(u->regions[k].imageExtent.height, 1u);
}

struct FormatCase {
  const char* name;
  DdsSpec spec;
  VkFormat format;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
// A file with only a legacy four-character code and 64 bytes of data, at the spec's default size.
DdsSpec legacy(const char* code) {
  DdsSpec s;
  s.fourcc(code).payload(64);
  return s;
}
// A 32-bit legacy file described by channel masks instead of a code. The next test checks that it
// maps to R8G8B8A8 through a component swizzle.
DdsSpec argb() {
  DdsSpec s;
  s.rgb(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000).payload(64);
  return s;
}
class FormatChoice : public ::testing::TestWithParam<FormatCase> {};
TEST_P(FormatChoice, PicksTheVulkanFormat) {
  auto t = plan(GetParam().spec);
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_EQ(t->format, GetParam().format);
}
// The three DXT codes map to sRGB formats and the two ATI codes to UNORM ones.
INSTANTIATE_TEST_SUITE_P(All, FormatChoice,
                         ::testing::Values(FormatCase{"dxt1", legacy("DXT1"), VK_FORMAT_BC1_RGB_SRGB_BLOCK},
                                           FormatCase{"dxt3", legacy("DXT3"), VK_FORMAT_BC2_SRGB_BLOCK},
                                           FormatCase{"dxt5", legacy("DXT5"), VK_FORMAT_BC3_SRGB_BLOCK},
                                           FormatCase{"ati1", legacy("ATI1"), VK_FORMAT_BC4_UNORM_BLOCK},
                                           FormatCase{"ati2", legacy("ATI2"), VK_FORMAT_BC5_UNORM_BLOCK},
                                           FormatCase{"a8r8g8b8", argb(), VK_FORMAT_R8G8B8A8_SRGB}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextureLayout, A8R8G8B8SwapsRedAndBlueInItsMapping) {
  auto t = plan(argb());
  ASSERT_TRUE(t.ok());
  // The format stays R8G8B8A8, and the view's component mapping swaps red and blue, so sampling R
  // reads the stored B and the reverse.
  EXPECT_EQ(t->components.r, VK_COMPONENT_SWIZZLE_B);
  EXPECT_EQ(t->components.b, VK_COMPONENT_SWIZZLE_R);
}

struct RefusalCase {
  const char* name;
  DdsSpec spec;
  RenderErrorKind::Tag tag;
  // Set only for refusals that wrap a DDS error; it names that error's kind.
  std::optional<DdsErrorKind::Tag> dds_tag;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A 4 x 4 BC file with `levels` levels, `array_size` array entries, and the caps2 and misc_flag
// bits under which plan_texture reports a cube, as CubeMapOfSixSingleLevelLayersCopiesSixLayers
// checks.
DdsSpec cube(uint32_t array_size, uint32_t levels, uint64_t data) {
  DdsSpec s = bc(72, 4, 4, levels, data);
  s.caps2 = 0x200 | 0xFC00;
  s.misc_flag = 0x4;
  s.array_size = array_size;
  return s;
}
// A legacy-header file carrying the same caps2 bits and 48 bytes of data; without the extended
// header it is refused.
DdsSpec legacy_cube() {
  DdsSpec s = legacy("DXT1");
  s.payload(6 * 8);
  s.caps2 = 0x200 | 0xFC00;
  return s;
}
// An 8-bit legacy file with a single mask, which has no Vulkan format here.
DdsSpec lum8() {
  DdsSpec s;
  s.rgb(0x20000, 8, 0xFF, 0, 0, 0).payload(16);
  return s;
}

class TextureRefusals : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(TextureRefusals, NothingIsPlanned) {
  auto t = plan(GetParam().spec);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().kind().tag(), GetParam().tag);
  if (GetParam().dds_tag) {
    // This is an ASSERT, not an EXPECT, because the wrapped DDS error is read through this pointer
    // on the next line.
    ASSERT_NE(t.error().kind().dds_error(), nullptr);
    EXPECT_EQ(t.error().kind().dds_error()->kind().tag(), *GetParam().dds_tag);
  }
}
using DT = DdsErrorKind::Tag;
// The sizes behind these cases: a 4 x 4 BC7 level is one 16-byte block. So 8 x 8 with two levels
// needs 64 + 16 = 80 bytes, and 79 is short. Two 4 x 4 layers need 32 bytes but get 16. A 4 x 4
// chain has three levels (4, 2, 1), so four is invalid. An 8 x 8 extent needs a 64-byte top level,
// more than a stated linear size of 16.
INSTANTIATE_TEST_SUITE_P(
    All, TextureRefusals,
    ::testing::Values(
        RefusalCase{"r10g10b10a2", bc(24, 4, 4, 1, 64), RenderErrorKind::Tag::UnsupportedFormat, {}},
        RefusalCase{"r11g11b10", bc(26, 4, 4, 1, 64), RenderErrorKind::Tag::UnsupportedFormat, {}},
        RefusalCase{"rgba8_typeless", bc(27, 4, 4, 1, 64), RenderErrorKind::Tag::UnsupportedFormat, {}},
        RefusalCase{"bc7_typeless", bc(97, 4, 4, 1, 64), RenderErrorKind::Tag::UnsupportedFormat, {}},
        RefusalCase{"legacy_l8", lum8(), RenderErrorKind::Tag::UnsupportedFormat, {}},
        RefusalCase{"no_format_at_all", DdsSpec{}, RenderErrorKind::Tag::UnsupportedFormat, {}},
        RefusalCase{"data_short_of_the_levels", bc(98, 8, 8, 2, 79), RenderErrorKind::Tag::DdsTexture, DT::ShortFile},
        RefusalCase{"data_short_of_the_layers", [] { DdsSpec s = bc(98, 4, 4, 1, 16); s.array_size = 2; return s; }(), RenderErrorKind::Tag::DdsTexture, DT::ShortFile},
        RefusalCase{"cube_in_one_array_entry", cube(1, 1, 6 * 8), RenderErrorKind::Tag::DdsTexture, DT::General},
        RefusalCase{"legacy_cube_without_extended_header", legacy_cube(), RenderErrorKind::Tag::DdsTexture, DT::General},
        RefusalCase{"array_size_zero", [] { DdsSpec s = bc(98, 4, 4, 1, 16); s.array_size = 0; return s; }(), RenderErrorKind::Tag::DdsTexture, DT::General},
        RefusalCase{"no_levels", bc(98, 4, 4, 0, 16), RenderErrorKind::Tag::DdsTexture, DT::InvalidField},
        RefusalCase{"more_levels_than_the_chain", bc(98, 4, 4, 4, 64), RenderErrorKind::Tag::DdsTexture, DT::InvalidField},
        RefusalCase{"zero_width", bc(98, 0, 4, 1, 16), RenderErrorKind::Tag::DdsTexture, DT::InvalidField},
        RefusalCase{"linear_size_too_small_for_the_extent", bc(98, 8, 8, 1, 64).linear_size(16), RenderErrorKind::Tag::DdsTexture, DT::General},
        // Depth and stencil formats: the colour copy of an upload cannot
        // fill them.
        RefusalCase{"d32_float", bc(40, 4, 4, 1, 64), RenderErrorKind::Tag::DdsTexture, DT::InvalidField},
        RefusalCase{"d32_float_s8x24", bc(20, 4, 4, 1, 128), RenderErrorKind::Tag::DdsTexture, DT::InvalidField},
        RefusalCase{"d24_unorm_s8", bc(45, 4, 4, 1, 64), RenderErrorKind::Tag::DdsTexture, DT::InvalidField},
        RefusalCase{"d16_unorm", bc(55, 4, 4, 1, 32), RenderErrorKind::Tag::DdsTexture, DT::InvalidField}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextureLayout, CubeMapOfSixSingleLevelLayersCopiesSixLayers) {
  // Six entries of one 8-byte 4 x 4 block each: 48 bytes staged, and a single region covers all
  // six layers.
  auto t = plan(cube(6, 1, 6 * 8));
  ASSERT_TRUE(t.ok()) << t.error().display();
  EXPECT_TRUE(t->cube);
  EXPECT_EQ(t->layers, 6u);
  EXPECT_EQ(t->staged_size, 48u);
  ASSERT_EQ(t->regions.size(), 1u);
  EXPECT_EQ(t->regions[0].imageSubresource.layerCount, 6u);
  EXPECT_EQ(t->format, VK_FORMAT_BC1_RGB_SRGB_BLOCK);
}

// The expected regions are rebuilt from only the plan's kind, extent, level count, and top and
// smallest level sizes. Both sizes are narrowed to 32 bits, which every file here fits. The BC7
// file's payload is 16 bytes beyond the 5592432 its chain needs, and planning ignores the extra
// bytes.
TEST(TextureLayout, RegionsAreThoseTheStagingCopyRecords) {
  // The bounds check reasons about the regions the image upload will record.
  const DdsSpec files[] = {bc(98, 2048, 2048, 12, 5592448).linear_size(4u << 20), bc(71, 256, 256, 9, 43704),
                           bc(28, 512, 256, 10, 700000), cube(6, 1, 48)};
  for (const DdsSpec& f : files) {
    auto t = plan(f);
    ASSERT_TRUE(t.ok()) << t.error().display();
    auto expected = staging_regions(t->cube ? ImageKind::Cube : ImageKind::Flat, {t->width, t->height, 1},
                                    t->mip_levels, static_cast<uint32_t>(t->level0_size),
                                    static_cast<uint32_t>(t->min_level_size));
    ASSERT_EQ(t->regions.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(t->regions[k].bufferOffset, expected[k].bufferOffset) << k;
      EXPECT_EQ(t->regions[k].imageSubresource.mipLevel, expected[k].imageSubresource.mipLevel);
      EXPECT_EQ(t->regions[k].imageSubresource.layerCount, expected[k].imageSubresource.layerCount);
      EXPECT_EQ(t->regions[k].imageExtent.width, expected[k].imageExtent.width);
      EXPECT_EQ(t->regions[k].imageExtent.height, expected[k].imageExtent.height);
      EXPECT_EQ(t->regions[k].imageExtent.depth, expected[k].imageExtent.depth);
    }
  }
}

TEST(TextureLayout, BytesAfterTheLastLayerAreIgnored) {
  // One 16-byte block is the whole chain, so the 100 trailing bytes are not staged.
  auto t = plan(bc(98, 4, 4, 1, 16 + 100));
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->staged_size, 16u);
}

TEST(TextureLayout, FurtherArrayLayersAreStagedButOnlyTheFirstCopied) {
  DdsSpec s = bc(98, 4, 4, 1, 48);
  // All three 16-byte layers are staged (48 bytes), yet the plan is flat and its one region copies
  // only layer 0.
  s.array_size = 3;
  auto t = plan(s);
  ASSERT_TRUE(t.ok());
  EXPECT_FALSE(t->cube);
  EXPECT_EQ(t->staged_size, 48u);
  EXPECT_EQ(t->regions[0].imageSubresource.layerCount, 1u);
}

}  // namespace
}  // namespace ostrel_render::assets

namespace ostrel_render::assets {
namespace {

// reports_transfer says whether the device names transfer features at all. When it is false, a
// missing transfer-destination bit does not count against the format.
struct SupportCase {
  const char* name;
  uint32_t width, height;
  bool cube;
  VkFormatFeatureFlags features;
  bool reports_transfer;
  bool accepted;
};
void PrintTo(const SupportCase& c, std::ostream* os) { *os << c.name; }

class DeviceSupport : public ::testing::TestWithParam<SupportCase> {};
TEST_P(DeviceSupport, RefusesWhatTheDeviceCannotMakeOrFill) {
  const SupportCase& c = GetParam();
  // A plan built by hand in BC7 with the case's extent and cube flag. The limits are 4096 for 2D
  // and 2048 per cube face, and each refusal must carry the DdsTexture tag.
  TextureLayout t;
  t.format = VK_FORMAT_BC7_UNORM_BLOCK;
  t.width = c.width;
  t.height = c.height;
  t.cube = c.cube;
  TextureDeviceSupport d;
  d.max_image_dimension_2d = 4096;
  d.max_image_dimension_cube = 2048;
  d.features = c.features;
  d.reports_transfer = c.reports_transfer;
  auto r = check_device_support(t, d);
  EXPECT_EQ(r.ok(), c.accepted);
  if (!r.ok()) {
    EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::DdsTexture) << r.error().display();
  }
}
constexpr VkFormatFeatureFlags kSampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
constexpr VkFormatFeatureFlags kCopyInto = VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
// Each extent is accepted at exactly the limit and refused one past it, and a cube must also be
// square. Sampled and transfer-destination features are both required, unless the device reports
// no transfer features, in which case sampled alone passes.
INSTANTIATE_TEST_SUITE_P(
    All, DeviceSupport,
    ::testing::Values(SupportCase{"largest_2d", 4096, 4096, false, kSampled | kCopyInto, true, true},
                      SupportCase{"wider_than_the_largest_2d", 4097, 1, false, kSampled | kCopyInto, true, false},
                      SupportCase{"taller_than_the_largest_2d", 1, 4097, false, kSampled | kCopyInto, true, false},
                      SupportCase{"largest_cube", 2048, 2048, true, kSampled | kCopyInto, true, true},
                      SupportCase{"cube_beyond_the_largest_cube", 4096, 4096, true, kSampled | kCopyInto, true, false},
                      SupportCase{"cube_not_square", 64, 32, true, kSampled | kCopyInto, true, false},
                      SupportCase{"format_not_sampled", 64, 64, false, kCopyInto, true, false},
                      SupportCase{"format_not_copied_into", 64, 64, false, kSampled, true, false},
                      // A device before Vulkan 1.1 names no transfer features.
                      SupportCase{"no_transfer_features_told", 64, 64, false, kSampled, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel_render::assets
