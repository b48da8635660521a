// Device-free parts of images: the kind's creation parameters, the copy
// regions of a staged upload, and the hand-over barriers.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "ostrel/render/image.hpp"

namespace ostrel_render {
namespace {

// Image, Block and Buffer must be move-only, with moves that cannot throw; a std::vector of them
// can then move its elements when it grows instead of needing a copy.
static_assert(!std::is_copy_constructible_v<Image> && std::is_nothrow_move_constructible_v<Image>);
static_assert(!std::is_copy_constructible_v<Block> && std::is_nothrow_move_constructible_v<Block>);
static_assert(!std::is_copy_constructible_v<Buffer> && std::is_nothrow_move_constructible_v<Buffer>);

// One row of the table: the kind and the requested tiling go in, and the flags, layer count,
// tiling and usage are what image_create_params must return for them.
struct ParamsCase {
  ImageKind kind;
  VkImageTiling tiling;
  VkImageCreateFlags flags;
  uint32_t layers;
  VkImageTiling made_tiling;
  VkImageUsageFlags made_usage;
};

class ImageParamsTest : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(ImageParamsTest, TheKindAdjustsFlagsLayersTilingAndUsage) {
  const ParamsCase c = GetParam();
  // Every row requests only sampled usage, so any further bit in made_usage is one that the kind
  // added.
  const ImageCreateParams p = image_create_params(c.kind, c.tiling, VK_IMAGE_USAGE_SAMPLED_BIT);
  EXPECT_EQ(p.flags, c.flags);
  EXPECT_EQ(p.array_layers, c.layers);
  EXPECT_EQ(p.tiling, c.made_tiling);
  EXPECT_EQ(p.usage, c.made_usage);
}

constexpr VkImageUsageFlags kSampled = VK_IMAGE_USAGE_SAMPLED_BIT;
// Depth replaces a linear request with optimal tiling and adds depth-stencil attachment usage.
// Cube sets the cube-compatible flag and six layers. Flat passes either tiling through with one
// layer and no flags.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageParamsTest,
    ::testing::Values(ParamsCase{ImageKind::Depth, VK_IMAGE_TILING_LINEAR, 0, 1, VK_IMAGE_TILING_OPTIMAL,
                                 kSampled | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT},
                      ParamsCase{ImageKind::Cube, VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT, 6,
                                 VK_IMAGE_TILING_OPTIMAL, kSampled},
                      ParamsCase{ImageKind::Flat, VK_IMAGE_TILING_LINEAR, 0, 1, VK_IMAGE_TILING_LINEAR, kSampled},
                      ParamsCase{ImageKind::Flat, VK_IMAGE_TILING_OPTIMAL, 0, 1, VK_IMAGE_TILING_OPTIMAL, kSampled}));

TEST(StagingRegionsTest, LevelsQuarterDownToTheMinimumSize) {
  // A 256 x 256 BC1 texture with 9 levels.
  const auto regions = staging_regions(ImageKind::Flat, {256, 256, 1}, 9, 32768, 8);
  ASSERT_EQ(regions.size(), 9u);
  // Level sizes start at 32768 and quarter at each step but stop at the minimum of 8: 32768, 8192,
  // 2048, 512, 128, 32, 8, 8, 8. Each offset is the sum of the sizes of the levels before it.
  const std::vector<VkDeviceSize> offsets = {0, 32768, 40960, 43008, 43520, 43648, 43680, 43688, 43696};
  const std::vector<uint32_t> sides = {256, 128, 64, 32, 16, 8, 4, 2, 1};
  for (uint32_t k = 0; k < 9; ++k) {
    const VkBufferImageCopy& r = regions[k];
    EXPECT_EQ(r.bufferOffset, offsets[k]) << k;
    // A zero row length and a zero image height tell Vulkan that the level's bytes are tightly
    // packed to its extent.
    EXPECT_EQ(r.bufferRowLength, 0u);
    EXPECT_EQ(r.bufferImageHeight, 0u);
    EXPECT_EQ(r.imageSubresource.aspectMask, VK_IMAGE_ASPECT_COLOR_BIT);
    EXPECT_EQ(r.imageSubresource.mipLevel, k);
    EXPECT_EQ(r.imageSubresource.baseArrayLayer, 0u);
    EXPECT_EQ(r.imageSubresource.layerCount, 1u);
    EXPECT_EQ(r.imageOffset.x, 0);
    EXPECT_EQ(r.imageOffset.y, 0);
    EXPECT_EQ(r.imageOffset.z, 0);
    EXPECT_EQ(r.imageExtent.width, sides[k]) << k;
    EXPECT_EQ(r.imageExtent.height, sides[k]) << k;
    EXPECT_EQ(r.imageExtent.depth, 1u);
  }
}

TEST(StagingRegionsTest, ANarrowSideStaysAtOneOnceItGetsThere) {
  // Width and height halve independently and each is clamped at 1, so the 64-pixel height reaches
  // 1 at level 6 and stays there while the width keeps halving.
  const auto regions = staging_regions(ImageKind::Flat, {256, 64, 1}, 9, 16384, 16);
  const std::vector<uint32_t> widths = {256, 128, 64, 32, 16, 8, 4, 2, 1};
  const std::vector<uint32_t> heights = {64, 32, 16, 8, 4, 2, 1, 1, 1};
  ASSERT_EQ(regions.size(), 9u);
  for (uint32_t k = 0; k < 9; ++k) {
    EXPECT_EQ(regions[k].imageExtent.width, widths[k]) << k;
    EXPECT_EQ(regions[k].imageExtent.height, heights[k]) << k;
  }
}

TEST(StagingRegionsTest, CubeMapsCopySixLayersAndDepthImagesTheDepthAspect) {
  // A cube map is copied as one region per level that spans all six layers, not one region per
  // face.
  const auto cube = staging_regions(ImageKind::Cube, {16, 16, 1}, 1, 1024, 4);
  ASSERT_EQ(cube.size(), 1u);
  EXPECT_EQ(cube[0].imageSubresource.layerCount, 6u);
  EXPECT_EQ(cube[0].imageSubresource.aspectMask, VK_IMAGE_ASPECT_COLOR_BIT);
  const auto depth = staging_regions(ImageKind::Depth, {16, 16, 1}, 2, 1024, 4);
  ASSERT_EQ(depth.size(), 2u);
  EXPECT_EQ(depth[1].imageSubresource.aspectMask, VK_IMAGE_ASPECT_DEPTH_BIT);
  EXPECT_EQ(depth[1].imageSubresource.layerCount, 1u);
  // With a level-0 size of 1024, the second depth level starts right after it; asking for zero
  // levels gives no regions at all.
  EXPECT_EQ(depth[1].bufferOffset, 1024u);
  EXPECT_TRUE(staging_regions(ImageKind::Flat, {16, 16, 1}, 0, 1024, 4).empty());
}

TEST(ImageHandOverTest, BarriersKeepTheLayoutAndNameBothFamilies) {
  // The barriers are only built, not recorded, so an arbitrary nonzero handle is enough to check
  // that it is carried into both.
  const auto image = reinterpret_cast<VkImage>(uintptr_t{0x80});
  // The fields are aspect, base level, level count, base layer and layer count, so this range
  // covers levels 0 to 8 and layers 0 to 5.
  const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 9, 0, 6};
  const VkImageMemoryBarrier release =
      upload::image_release_barrier(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range, 1, 0);
  const VkImageMemoryBarrier acquire =
      upload::image_acquire_barrier(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range, 1, 0);
  // The release and the acquire of one ownership transfer carry identical layouts and families:
  // the layout stays as it is, and the image moves from family 1 to family 0.
  for (const VkImageMemoryBarrier& b : {release, acquire}) {
    EXPECT_EQ(b.oldLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(b.newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(b.srcQueueFamilyIndex, 1u);
    EXPECT_EQ(b.dstQueueFamilyIndex, 0u);
    EXPECT_EQ(b.image, image);
    EXPECT_EQ(b.subresourceRange.levelCount, 9u);
    EXPECT_EQ(b.subresourceRange.layerCount, 6u);
  }
  // Only the release names the transfer writes to make available; the acquire's source access
  // stays 0, because Vulkan does not use it on the acquiring side.
  EXPECT_EQ(release.srcAccessMask, VK_ACCESS_TRANSFER_WRITE_BIT);
  EXPECT_EQ(acquire.srcAccessMask, 0u);
}

}  // namespace
}  // namespace ostrel_render
