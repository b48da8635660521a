// Swapchain choices from surface facts alone: image count, present mode,
// surface format with surface_needs_gamma, extent, sharing, and the
// descriptor pool sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/names.hpp"
#include "ostrel/render/setup/swapchain.hpp"

namespace ostrel_render {
namespace {

// Surface capabilities with only the image-count limits set; every other field is zero.
VkSurfaceCapabilitiesKHR caps(uint32_t min_images, uint32_t max_images) {
  VkSurfaceCapabilitiesKHR c{};
  c.minImageCount = min_images;
  c.maxImageCount = max_images;
  return c;
}

TEST(ImageCount, ThreeWithinTheSurfaceLimits) {
  const struct {
    uint32_t min, max, expected;
  } cases[] = {{2, 8, 3}, {2, 2, 2}, {4, 0, 4}, {1, 0, 3}, {1, 3, 3}, {5, 7, 5}};
  for (const auto& c : cases)
    EXPECT_EQ(choose_image_count(caps(c.min, c.max)), c.expected) << c.min << " " << c.max;
}

TEST(PresentMode, RanksAndFirstAmongEquals) {
  // A lower rank is preferred, and every mode outside the three ranked ones gets 99.
  EXPECT_EQ(present_mode_rank(VK_PRESENT_MODE_MAILBOX_KHR), 1u);
  EXPECT_EQ(present_mode_rank(VK_PRESENT_MODE_FIFO_RELAXED_KHR), 2u);
  EXPECT_EQ(present_mode_rank(VK_PRESENT_MODE_FIFO_KHR), 3u);
  EXPECT_EQ(present_mode_rank(VK_PRESENT_MODE_IMMEDIATE_KHR), 99u);
  EXPECT_EQ(present_mode_rank(VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR), 99u);

  using V = std::vector<VkPresentModeKHR>;
  // The lowest rank wins and ties keep the first mode listed, so IMMEDIATE beats
  // SHARED_DEMAND_REFRESH by position. An empty list falls back to FIFO.
  const struct {
    V modes;
    VkPresentModeKHR expected;
  } cases[] = {
      {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, VK_PRESENT_MODE_MAILBOX_KHR},
      {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR}, VK_PRESENT_MODE_FIFO_KHR},
      {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR}, VK_PRESENT_MODE_FIFO_RELAXED_KHR},
      {{VK_PRESENT_MODE_IMMEDIATE_KHR}, VK_PRESENT_MODE_IMMEDIATE_KHR},
      {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_SHARED_DEMAND_REFRESH_KHR}, VK_PRESENT_MODE_IMMEDIATE_KHR},
      {{}, VK_PRESENT_MODE_FIFO_KHR},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_present_mode(c.modes), c.expected) << vk_present_mode_name(c.expected);
}

constexpr VkColorSpaceKHR kSrgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
constexpr VkColorSpaceKHR kP3 = VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT;

struct FormatCase {
  const char* name;
  std::vector<VkSurfaceFormatKHR> formats;
  int expected_index;  // -1: NoSuitableSurfaceFormat
  bool needs_gamma;
};

class SurfaceFormatChoice : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SurfaceFormatChoice, ChoosesByRankAndTellsAboutGamma) {
  const FormatCase& c = GetParam();
  VkPresentModeKHR fifo = VK_PRESENT_MODE_FIFO_KHR;
  // Caps (2, 8) and a single FIFO mode keep the image count and present mode fixed, so only the
  // format choice varies between cases.
  auto r = SurfaceData::choose(caps(2, 8), c.formats, std::span<const VkPresentModeKHR>(&fifo, 1));
  if (c.expected_index < 0) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::NoSuitableSurfaceFormat);
    return;
  }
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->format_index, static_cast<size_t>(c.expected_index));
  EXPECT_EQ(r->surface_needs_gamma, c.needs_gamma);
  EXPECT_EQ(r->image_count, 3u);
}

// A higher format rank wins: the ten-bit format ranks above B8G8R8A8 SRGB, which ranks above
// B8G8R8A8 UNORM. An empty or all-unranked list is an error. surface_needs_gamma is set when the
// chosen UNORM format is in the SRGB colour space, but not in Display P3. Among equal ranks the
// first entry stays, so in SameFormatTwice the P3 entry at index 1 is taken and no gamma is
// needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceFormatChoice,
    ::testing::Values(
        FormatCase{"SrgbBeforeUnorm", {{VK_FORMAT_B8G8R8A8_SRGB, kSrgb}, {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}}, 0, false},
        FormatCase{"TenBitWins",
                   {{VK_FORMAT_B8G8R8A8_UNORM, kSrgb}, {VK_FORMAT_A2B10G10R10_UNORM_PACK32, kSrgb}},
                   1,
                   true},
        FormatCase{"NothingAcceptable", {{VK_FORMAT_R8G8B8A8_UNORM, kSrgb}}, -1, false},
        FormatCase{"NoFormats", {}, -1, false},
        FormatCase{"UnormInOtherColourSpace", {{VK_FORMAT_B8G8R8A8_UNORM, kP3}}, 0, false},
        FormatCase{"UnormInSrgbNeedsGamma", {{VK_FORMAT_B8G8R8A8_UNORM, kSrgb}}, 0, true},
        FormatCase{"SameFormatTwiceFirstTaken",
                   {{VK_FORMAT_R8G8B8A8_UNORM, kSrgb}, {VK_FORMAT_B8G8R8A8_UNORM, kP3}, {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}},
                   1,
                   false},
        FormatCase{"LowerRankNeverReplaces",
                   {{VK_FORMAT_B8G8R8A8_SRGB, kSrgb}, {VK_FORMAT_B8G8R8A8_UNORM, kSrgb}, {VK_FORMAT_B8G8R8A8_SRGB, kP3}},
                   0,
                   false}),
    [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

// R8G8B8A8_SRGB ranks 0, below every format these tests see chosen.
TEST(SurfaceFormat, Ranks) {
  EXPECT_EQ(format_rank(VK_FORMAT_A2B10G10R10_UNORM_PACK32), 3u);
  EXPECT_EQ(format_rank(VK_FORMAT_B8G8R8A8_SRGB), 2u);
  EXPECT_EQ(format_rank(VK_FORMAT_B8G8R8A8_UNORM), 1u);
  EXPECT_EQ(format_rank(VK_FORMAT_R8G8B8A8_SRGB), 0u);
}

TEST(SwapchainExtent, SurfaceExtentWinsOtherwiseTheClampedWindowSize) {
  VkSurfaceCapabilitiesKHR c = caps(2, 8);
  c.minImageExtent = {1, 1};
  c.maxImageExtent = {4096, 4096};
  c.currentExtent = {1920, 1080};
  // A defined current extent is used as it is, whatever the window size.
  EXPECT_EQ(swapchain_extent(c, {800, 600}).width, 1920u);
  EXPECT_EQ(swapchain_extent(c, {800, 600}).height, 1080u);

  // A current extent of 0xFFFFFFFF in both fields makes the window size decide instead.
  c.currentExtent = {0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_EQ(swapchain_extent(c, {1000, 700}).width, 1000u);
  EXPECT_EQ(swapchain_extent(c, {1000, 700}).height, 700u);
  // Clamped to the surface's limits.
  EXPECT_EQ(swapchain_extent(c, {5000, 0}).width, 4096u);
  // The width of 5000 is cut to the maximum 4096, and the height of 0 is raised to the minimum 1.
  EXPECT_EQ(swapchain_extent(c, {5000, 0}).height, 1u);
}

TEST(SwapchainSharing, ExclusiveOnOneFamilyConcurrentOtherwise) {
  // The result pairs the sharing mode with the queue family list. Exclusive mode leaves the list
  // empty, and concurrent mode lists the distinct families, here 0 and 1.
  auto same = Swapchain::sharing({{1, 0}, {0, 0}, {0, 0}});
  EXPECT_EQ(same.first, VK_SHARING_MODE_EXCLUSIVE);
  EXPECT_TRUE(same.second.empty());
  auto split = Swapchain::sharing({{2, 0}, {0, 0}, {1, 0}});
  EXPECT_EQ(split.first, VK_SHARING_MODE_CONCURRENT);
  EXPECT_EQ(split.second, (std::vector<uint32_t>{0, 1}));
}

TEST(Names, ReadableFormsOfVulkanValues) {
  EXPECT_EQ(vk_format_name(VK_FORMAT_B8G8R8A8_SRGB), "B8G8R8A8_SRGB");
  // Unknown values fall back to the type name with the number in brackets.
  EXPECT_EQ(vk_format_name(static_cast<VkFormat>(999)), "VkFormat(999)");
  EXPECT_EQ(vk_color_space_name(VK_COLOR_SPACE_SRGB_NONLINEAR_KHR), "SRGB_NONLINEAR");
  EXPECT_EQ(vk_present_mode_name(VK_PRESENT_MODE_MAILBOX_KHR), "MAILBOX");
  // Flag sets list their bit names joined by " | ", and an empty set prints "(empty)".
  EXPECT_EQ(vk_format_features_name(0), "(empty)");
  EXPECT_EQ(vk_format_features_name(VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT),
            "SAMPLED_IMAGE | VERTEX_BUFFER");
}

TEST(DescriptorPoolSizes, SixInOrderAndZeroLeftOut) {
  Config config;
  auto sizes = setup::descriptor_pool_sizes(config);
  ASSERT_EQ(sizes.size(), 6u);
  const VkDescriptorType types[] = {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,         VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER,
                                    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_DESCRIPTOR_TYPE_SAMPLER,
                                    VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,          VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER};
  const uint32_t counts[] = {2, 2, 2, 2, 2, 10};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(sizes[i].type, types[i]);
    EXPECT_EQ(sizes[i].descriptorCount, counts[i]);
  }
  // With no samplers, the SAMPLER entry is dropped rather than kept at count zero, which Vulkan
  // does not allow in a pool size. The later entries move up one place.
  config.max_samplers = 0;
  sizes = setup::descriptor_pool_sizes(config);
  ASSERT_EQ(sizes.size(), 5u);
  EXPECT_EQ(sizes[3].type, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
}

TEST(DeviceFeatures, ExactlyTheThreeRequired) {
  VkPhysicalDeviceFeatures f = required_device_features();
  // Reads the features struct as an array of VkBool32, which works because every member has that
  // type, and counts the ones that are set.
  const auto* b = reinterpret_cast<const VkBool32*>(&f);
  size_t set = 0;
  for (size_t i = 0; i < sizeof(f) / sizeof(VkBool32); ++i) set += b[i] ? 1 : 0;
  EXPECT_EQ(set, 3u);
  EXPECT_TRUE(f.largePoints && f.samplerAnisotropy && f.textureCompressionBC);
}

}  // namespace
}  // namespace ostrel_render
