// Images on the headless device: each kind created, viewed, transitioned and
// filled level by level from the staging buffer, then read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "ostrel/render/buffer.hpp"
#include "ostrel/render/image.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/testing/staging_rig.hpp"

namespace ostrel_render {
namespace {

using testing::read_back;
using testing::upload_levels;

constexpr VkComponentMapping kIdentity{VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                       VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
// Sampled plus both transfer directions: upload_levels copies into the image from the staging
// buffer, read_back copies out of it, and shaders may sample it.
constexpr VkImageUsageFlags kUpload =
    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

// Byte i is the low eight bits of i * 7 + seed + i / 256. Because 256 * 7 is a multiple of 256,
// the i >> 8 term is what keeps each 256-byte span from repeating the one before it. With seed 3,
// byte 0 is 3 and byte 256 is 1796 mod 256 = 4, so a level copied 256 bytes off its place reads
// back different.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return out;
}

// Walks every chunk of every memory type in the pool and matches on the device memory handle. A
// pooled image's block is found this way; a solo image's memory is not.
bool contains(const Memory::Pool& pool, VkDeviceMemory memory) {
  for (const auto& [type, chunks] : pool) {
    for (const Chunk& c : chunks) {
      if (c.memory()->handle() == memory) return true;
    }
  }
  return false;
}

// Adds nothing to StagingTest; the tests use its vk() and rig() accessors.
class ImageTest : public testing::StagingTest {};

// Depth values in [0, 1] for a 16 x 16 image and its 8 x 8 level, as bytes.
std::vector<uint8_t> depth_ramp() {
  // 256 + 64 floats cover the 16 x 16 level and the 8 x 8 level. Value i / 320 runs from 0 up to
  // 319 / 320, so every depth stays below 1.
  std::vector<float> depths(256 + 64);
  for (size_t i = 0; i < depths.size(); ++i) depths[i] = static_cast<float>(i) / static_cast<float>(depths.size());
  std::vector<uint8_t> data(depths.size() * 4);
  // Copies the raw float bytes in host order, four per texel: 1024 bytes for level 0 and 256 for
  // level 1, matching the depth case's sizes.
  std::memcpy(data.data(), depths.data(), data.size());
  return data;
}

// Each kind and format is made, filled level by level from the staging
// buffer and read back equal (leaving it in TRANSFER_SRC_OPTIMAL); then the
// checks of its own.
TEST_F(ImageTest, EachKindIsFilledLevelByLevelAndReadsBackEqual) {
  auto& d = vk();
  // Each case carries every level's bytes back to back, the sizes of the largest and smallest
  // level that upload_levels and read_back are given, and extra checks run once read-back has
  // passed.
  struct Case {
    const char* what;
    ImageDescription description;
    uint32_t level0;    // bytes of the largest level
    uint32_t min_size;  // bytes of the smallest
    std::vector<uint8_t> data;
    std::function<void(const Image&)> check;
  };
  // The flat case has 4 bytes per pixel: 64 * 64 * 4 = 16384 bytes at level 0, quartering down to
  // 1 x 1 = 4 bytes at level 6, for 21844 bytes in all.
  const Case cases[] = {
      {"flat RGBA8, 64 x 64 with 7 levels: 16384, 4096, ..., 4 bytes",
       {.format = VK_FORMAT_R8G8B8A8_UNORM, .mip_levels = 7, .extent = {64, 64, 1}, .usage = kUpload, .name = "flat"},
       16384, 4, pattern(16384 + 4096 + 1024 + 256 + 64 + 16 + 4, 3),
       [&](const Image& image) {
         // A non-solo image takes a block inside one of the Nonlinear pool's chunks rather than
         // memory of its own.
         ASSERT_TRUE(image.block().has_value());
         EXPECT_TRUE(contains(rig().memory.pool(MemoryKind::Nonlinear), image.block()->memory_handle()));
         EXPECT_FALSE(image.solo_memory());
         auto view = image.create_view(d.device);
         ASSERT_TRUE(view.ok()) << view.error().display();
         const VkImageViewCreateInfo info = image.view_create_info();
         EXPECT_EQ(info.viewType, VK_IMAGE_VIEW_TYPE_2D);
         EXPECT_EQ(info.subresourceRange.aspectMask, VK_IMAGE_ASPECT_COLOR_BIT);
         // The view covers all 7 levels and the single layer.
         EXPECT_EQ(info.subresourceRange.levelCount, 7u);
         EXPECT_EQ(info.subresourceRange.layerCount, 1u);
         // From where read_back left it to ready for shader reads.
         auto moved = Image::transition(d.device, image.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                                        VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, image.full_range(), *d.commands);
         EXPECT_TRUE(moved.ok());
       }},
      // The compressed levels use the quartering offsets: 32768 + 8192 + ...
      // + 8 + 8 + 8 = 43704 bytes.
      {"BC1, 256 x 256 with 9 levels",
       {.format = VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
        .mip_levels = 9,
        .extent = {256, 256, 1},
        .usage = kUpload,
        .name = "bc1"},
       32768, 8, pattern(43704, 9), [](const Image&) {}},
      {"cube RGBA8, six layers of 16 x 16",
       {.format = VK_FORMAT_R8G8B8A8_UNORM,
        .extent = {16, 16, 1},
        .kind = ImageKind::Cube,
        .usage = kUpload,
        .name = "sky"},
       1024, 1024, pattern(6 * 1024, 5),
       [&](const Image& image) {
         // Six layers come from the Cube kind alone, as the description gives an extent depth of 1
         // and no layer count.
         EXPECT_EQ(image.layer_count(), 6u);
         auto view = image.create_view(d.device);
         ASSERT_TRUE(view.ok()) << view.error().display();
         const VkImageViewCreateInfo info = image.view_create_info();
         EXPECT_EQ(info.viewType, VK_IMAGE_VIEW_TYPE_CUBE);
         EXPECT_EQ(info.subresourceRange.layerCount, 6u);
         EXPECT_EQ(info.subresourceRange.levelCount, 1u);
       }},
      // Optimal whatever the tiling asked for.
      {"depth D32, 16 x 16 with 2 levels, asked for linear tiling",
       {.format = VK_FORMAT_D32_SFLOAT,
        .mip_levels = 2,
        .extent = {16, 16, 1},
        .kind = ImageKind::Depth,
        .tiling = VK_IMAGE_TILING_LINEAR,
        .usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
        .name = "depth"},
       1024, 256, depth_ramp(),
       [&](const Image& image) {
         // Linear tiling was requested but optimal is reported. The depth-stencil attachment bit
         // is also present although the description asked only for transfer usage.
         EXPECT_EQ(image.tiling(), VK_IMAGE_TILING_OPTIMAL);
         EXPECT_TRUE(image.usage() & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
         ASSERT_TRUE(image.block().has_value());
         EXPECT_TRUE(contains(rig().memory.pool(MemoryKind::Nonlinear), image.block()->memory_handle()));
         EXPECT_EQ(image.aspect(), VK_IMAGE_ASPECT_DEPTH_BIT);
         auto view = image.create_view(d.device);
         ASSERT_TRUE(view.ok()) << view.error().display();
         EXPECT_EQ(image.view_create_info().subresourceRange.aspectMask, VK_IMAGE_ASPECT_DEPTH_BIT);
         // Moving to the depth attachment layout needs an image created with the attachment usage
         // bit checked above.
         auto attached = Image::transition(d.device, image.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                           VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                                           VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                           VK_PIPELINE_STAGE_TRANSFER_BIT,
                                           VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, image.full_range(),
                                           *d.commands);
         EXPECT_TRUE(attached.ok());
       }},
  };
  // SCOPED_TRACE tags every failure with the case's description. An ASSERT inside a check lambda
  // returns only from that lambda, while one in this loop ends the whole test. The check runs
  // last, so it finds the image where read_back left it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = Image::create(d.device, rig().memory, c.description);
    ASSERT_TRUE(image.ok()) << image.error().display();
    upload_levels(d, rig(), *image, c.data, c.level0, c.min_size);
    // The total byte count tells read_back how much to return across all levels and layers.
    EXPECT_EQ(read_back(d, rig(), *image, c.level0, c.min_size, c.data.size()), c.data);
    c.check(*image);
  }
}

TEST_F(ImageTest, ASoloImageHasMemoryOfItsOwnListedInTheReport) {
  auto& d = vk();
  {
    // With solo set, the image gets memory of its own instead of a pool block.
    auto image = Image::create(d.device, rig().memory,
                               {.format = VK_FORMAT_D32_SFLOAT,
                                .extent = {640, 480, 1},
                                .kind = ImageKind::Depth,
                                .usage = VK_IMAGE_USAGE_SAMPLED_BIT,
                                .solo = true,
                                .name = "Depth Buffer"});
    ASSERT_TRUE(image.ok()) << image.error().display();
    EXPECT_FALSE(image->block().has_value());
    ASSERT_TRUE(image->solo_memory());
    // The solo memory backs none of the pool's chunks.
    EXPECT_FALSE(contains(rig().memory.pool(MemoryKind::Nonlinear), image->solo_memory()->handle()));
    // The source is UNDEFINED with no access and the top-of-pipe stage, since nothing has been
    // written to the image yet.
    auto attached = Image::transition(d.device, image->handle(), VK_IMAGE_LAYOUT_UNDEFINED,
                                      VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0,
                                      VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                      VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                                      image->full_range(), *d.commands);
    EXPECT_TRUE(attached.ok());
  }
  // The image is destroyed at the end of the block above, yet its record stays, so records outlive
  // the images they describe.
  ASSERT_EQ(rig().memory.solo_records().size(), 1u);
  EXPECT_EQ(rig().memory.solo_records()[0].name, "Depth Buffer");
  const auto lines = rig().memory.report_lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const ReportLine& l) {
    // Only the start and end of the line are matched; the text inside the parentheses is not
    // checked.
    return l.text.starts_with("  Solo    (") && l.text.ends_with(")            Depth Buffer");
  }));
}

TEST_F(ImageTest, DroppingAnImageGivesItsBlockBack) {
  auto& d = vk();
  // An optional lets the test move the image out and then empty the optional.
  std::optional<Image> image;
  {
    auto made =
        Image::create(d.device, rig().memory,
                      {.format = VK_FORMAT_R8G8B8A8_UNORM, .extent = {32, 32, 1}, .usage = kUpload, .name = "first"});
    ASSERT_TRUE(made.ok());
    image = std::move(made).value();
  }
  const uint64_t offset = image->block()->offset_in_chunk();
  // Taken as the chunk holding the image: the first chunk of the first memory type in the
  // Nonlinear pool.
  const Chunk& chunk = rig().memory.pool(MemoryKind::Nonlinear).begin()->second.front();
  Image moved = std::move(*image);
  image.reset();
  // Moving the image out and resetting the now-empty optional gives nothing back, so a moved-from
  // Image releases no block.
  EXPECT_EQ(chunk.pending_releases(), 0u);
  { Image gone = std::move(moved); }
  EXPECT_EQ(chunk.pending_releases(), 1u);
  auto again =
      Image::create(d.device, rig().memory,
                    {.format = VK_FORMAT_R8G8B8A8_UNORM, .extent = {32, 32, 1}, .usage = kUpload, .name = "second"});
  ASSERT_TRUE(again.ok());
  // A new image of the same size gets the same offset, so the queued release is reclaimed by the
  // next allocation in that chunk.
  EXPECT_EQ(again->block()->offset_in_chunk(), offset);
}

TEST_F(ImageTest, AnImageLargerThanAChunkIsRefusedAndLeavesNothing) {
  auto& d = vk();
  auto refused =
      Image::create(d.device, rig().memory,
                    {.format = VK_FORMAT_R8G8B8A8_UNORM, .extent = {4096, 4096, 1}, .usage = kUpload, .name = "huge"});
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().display().starts_with("Memory requested is greater than chunk size: "));
  EXPECT_TRUE(refused.error().display().ends_with(" > 33554432"));
  // The refusal comes before any chunk is made, so the pool stays empty.
  EXPECT_TRUE(rig().memory.pool(MemoryKind::Nonlinear).empty());
}

}  // namespace
}  // namespace ostrel_render
