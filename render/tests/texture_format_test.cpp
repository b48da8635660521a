/*
 * Checks the texture format mapping used for loaded assets. It tests every DXGI format number from
 * 0 to 200 against a table of the supported ones, the names given to DXGI formats, and the two D3D
 * formats that map with a component swizzle. It also checks, through a capturing log sink, the one
 * trace record that each mapping writes.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ostrel/base/log.hpp"
#include "ostrel/render/assets/format.hpp"

namespace ostrel_render::format {
namespace {

// The supported DXGI format numbers and the Vulkan format each maps to; any number not listed must
// map to nothing.
const std::map<uint32_t, VkFormat> kExpected = {
    {2, VK_FORMAT_R32G32B32A32_SFLOAT}, {3, VK_FORMAT_R32G32B32A32_UINT}, {4, VK_FORMAT_R32G32B32A32_SINT},
    {6, VK_FORMAT_R32G32B32_SFLOAT}, {7, VK_FORMAT_R32G32B32_UINT}, {8, VK_FORMAT_R32G32B32_SINT},
    {10, VK_FORMAT_R16G16B16A16_SFLOAT}, {11, VK_FORMAT_R16G16B16A16_UNORM}, {12, VK_FORMAT_R16G16B16A16_UINT},
    {13, VK_FORMAT_R16G16B16A16_SNORM}, {14, VK_FORMAT_R16G16B16A16_SINT}, {16, VK_FORMAT_R32G32_SFLOAT},
    {17, VK_FORMAT_R32G32_UINT}, {18, VK_FORMAT_R32G32_SINT}, {20, VK_FORMAT_D32_SFLOAT_S8_UINT},
    {28, VK_FORMAT_R8G8B8A8_UNORM}, {29, VK_FORMAT_R8G8B8A8_SRGB}, {30, VK_FORMAT_R8G8B8A8_UINT},
    {31, VK_FORMAT_R8G8B8A8_SNORM}, {32, VK_FORMAT_R8G8B8A8_SINT}, {34, VK_FORMAT_R16G16_SFLOAT},
    {35, VK_FORMAT_R16G16_UNORM}, {36, VK_FORMAT_R16G16_UINT}, {37, VK_FORMAT_R16G16_SNORM},
    {38, VK_FORMAT_R16G16_SINT}, {40, VK_FORMAT_D32_SFLOAT}, {41, VK_FORMAT_R32_SFLOAT},
    {42, VK_FORMAT_R32_UINT}, {43, VK_FORMAT_R32_SINT}, {45, VK_FORMAT_D24_UNORM_S8_UINT},
    {49, VK_FORMAT_R8G8_UNORM}, {50, VK_FORMAT_R8G8_UINT}, {51, VK_FORMAT_R8G8_SNORM}, {52, VK_FORMAT_R8G8_SINT},
    {54, VK_FORMAT_R16_SFLOAT}, {55, VK_FORMAT_D16_UNORM}, {56, VK_FORMAT_R16_UNORM}, {57, VK_FORMAT_R16_UINT},
    {58, VK_FORMAT_R16_SNORM}, {59, VK_FORMAT_R16_SINT}, {61, VK_FORMAT_R8_UNORM}, {62, VK_FORMAT_R8_UINT},
    {63, VK_FORMAT_R8_SNORM}, {64, VK_FORMAT_R8_SINT}, {71, VK_FORMAT_BC1_RGB_UNORM_BLOCK},
    {72, VK_FORMAT_BC1_RGB_SRGB_BLOCK}, {74, VK_FORMAT_BC2_UNORM_BLOCK}, {75, VK_FORMAT_BC2_SRGB_BLOCK},
    {77, VK_FORMAT_BC3_UNORM_BLOCK}, {78, VK_FORMAT_BC3_SRGB_BLOCK}, {80, VK_FORMAT_BC4_UNORM_BLOCK},
    {81, VK_FORMAT_BC4_SNORM_BLOCK}, {83, VK_FORMAT_BC5_UNORM_BLOCK}, {84, VK_FORMAT_BC5_SNORM_BLOCK},
    {85, VK_FORMAT_R5G6B5_UNORM_PACK16}, {86, VK_FORMAT_A1R5G5B5_UNORM_PACK16}, {87, VK_FORMAT_B8G8R8A8_UNORM},
    {91, VK_FORMAT_B8G8R8A8_SRGB}, {95, VK_FORMAT_BC6H_UFLOAT_BLOCK}, {96, VK_FORMAT_BC6H_SFLOAT_BLOCK},
    {98, VK_FORMAT_BC7_UNORM_BLOCK}, {99, VK_FORMAT_BC7_SRGB_BLOCK},
};

TEST(FromDxgi, MapsExactlyTheSixtyTwoSupportedFormats) {
  ASSERT_EQ(kExpected.size(), 62u);
  // Sweeps past the highest listed number, so unlisted values on both sides of the table are
  // checked.
  for (uint32_t f = 0; f <= 200; ++f) {
    auto it = kExpected.find(f);
    if (it != kExpected.end()) {
      EXPECT_EQ(from_dxgi(f), it->second) << dxgi_name(f);
    } else {
      EXPECT_FALSE(from_dxgi(f).has_value()) << dxgi_name(f);
    }
  }
}

TEST(FromDxgi, NamesFormats) {
  EXPECT_EQ(dxgi_name(98), "BC7_UNORM");
  // Names reach beyond the mapped set: 27 is unmapped yet named, and a number with no name prints
  // as DXGI_FORMAT(number).
  EXPECT_EQ(dxgi_name(27), "R8G8B8A8_TYPELESS");
  EXPECT_EQ(dxgi_name(200), "DXGI_FORMAT(200)");
}

TEST(FromD3d, OnlyTheTwo32BitRgbaLayoutsMatch) {
  // A8B8G8R8 maps with an identity swizzle, while A8R8G8B8 gets the same Vulkan format with red
  // and blue swapped through the component mapping.
  auto abgr = from_d3d(dds::D3DFormat::A8B8G8R8);
  ASSERT_TRUE(abgr.has_value());
  EXPECT_EQ(abgr->format, VK_FORMAT_R8G8B8A8_SRGB);
  EXPECT_EQ(abgr->components.r, VK_COMPONENT_SWIZZLE_IDENTITY);
  EXPECT_EQ(abgr->components.b, VK_COMPONENT_SWIZZLE_IDENTITY);

  auto argb = from_d3d(dds::D3DFormat::A8R8G8B8);
  ASSERT_TRUE(argb.has_value());
  EXPECT_EQ(argb->format, VK_FORMAT_R8G8B8A8_SRGB);
  EXPECT_EQ(argb->components.r, VK_COMPONENT_SWIZZLE_B);
  EXPECT_EQ(argb->components.g, VK_COMPONENT_SWIZZLE_IDENTITY);
  EXPECT_EQ(argb->components.b, VK_COMPONENT_SWIZZLE_R);
  EXPECT_EQ(argb->components.a, VK_COMPONENT_SWIZZLE_IDENTITY);

  // Every other D3D format up to CXV8U8 maps to nothing.
  for (int i = 0; i <= static_cast<int>(dds::D3DFormat::CXV8U8); ++i) {
    auto f = static_cast<dds::D3DFormat>(i);
    if (f == dds::D3DFormat::A8B8G8R8 || f == dds::D3DFormat::A8R8G8B8) continue;
    EXPECT_FALSE(from_d3d(f).has_value()) << dds::d3d_format_name(f);
  }
}

// Collects the records of the format target.
class Capture final : public ostrel::log::Sink {
 public:
  // The vector is shared, so the test can still read it after the logger has taken ownership of
  // the sink.
  explicit Capture(std::shared_ptr<std::vector<std::string>> out) : out_(std::move(out)) {}
  // Accepts every record here; the filtering to the format target at Trace level happens in log.
  bool enabled(ostrel::log::Level, std::string_view) const override { return true; }
  void log(const ostrel::log::Record& r) const override {
    if (r.target == "ostrel_render::format" && r.level == ostrel::log::Level::Trace) out_->emplace_back(r.message);
  }
  void flush() const override {}

 private:
  std::shared_ptr<std::vector<std::string>> out_;
};

TEST(FormatTrace, EachMappingWritesOneRecordNamingItsInput) {
  // Starts from a reset logger so that set_logger can install the capture sink.
  ostrel::log::testing_hooks::reset();
  auto lines = std::make_shared<std::vector<std::string>>();
  ASSERT_TRUE(ostrel::log::set_logger(std::make_unique<Capture>(lines)));
  ostrel::log::set_max_level(ostrel::log::Level::Trace);
  (void)from_dxgi(98);
  (void)from_dxgi(26);
  (void)from_d3d(dds::D3DFormat::L8);
  // Resets again before reading, which removes the capture sink before later tests run.
  ostrel::log::testing_hooks::reset();
  // Each call writes one record naming its input, mapped or not: 26 is absent from the table and
  // still logs R11G11B10_FLOAT.
  EXPECT_EQ(*lines, (std::vector<std::string>{"Looking to match format BC7_UNORM",
                                              "Looking to match format R11G11B10_FLOAT",
                                              "Looking to match format L8"}));
}

}  // namespace
}  // namespace ostrel_render::format
