// The render library's 2D images (depth attachments, flat images and cube
// maps) with their memory, views, layout barriers, one-shot transitions and
// the level-by-level upload from the staging buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/render/buffer.hpp"
#include "ostrel/render/command_context.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/memory/block.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {

enum class ImageKind : uint8_t { Depth = 0, Flat = 1, Cube = 2 };


// Everything vkCreateImage is given, after the kind's adjustments.
struct ImageCreateParams {
  VkImageCreateFlags flags = 0;
  uint32_t array_layers = 1;
  VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL;
  VkImageUsageFlags usage = 0;
};
// Depth adds DEPTH_STENCIL_ATTACHMENT and forces OPTIMAL tiling; Cube is
// CUBE_COMPATIBLE with 6 layers; Flat is 1 layer as asked.
ImageCreateParams image_create_params(ImageKind kind, VkImageTiling tiling, VkImageUsageFlags usage);

// One copy region per mip level of a staged upload: level sizes quarter down
// from `level0_size` but never below `min_level_size`, packed one after the
// other from byte 0.
std::vector<VkBufferImageCopy> staging_regions(ImageKind kind, VkExtent3D extent, uint32_t mip_levels,
                                               uint32_t level0_size, uint32_t min_level_size);

// What Image::create makes, filled with designated initialisers:
//   Image::create(device, memory, {.format = VK_FORMAT_R8G8B8A8_UNORM, .extent = {64, 64, 1},
//                                  .usage = VK_IMAGE_USAGE_SAMPLED_BIT, .name = "picture"});
struct ImageDescription {
  VkFormat format = VK_FORMAT_UNDEFINED;
  // Kept with the image and applied by every view of it.
  VkComponentMapping components{};  // identity
  uint32_t mip_levels = 1;
  VkExtent3D extent{};
  ImageKind kind = ImageKind::Flat;
  VkImageLayout initial_layout = VK_IMAGE_LAYOUT_UNDEFINED;
  // Depth images are always OPTIMAL, whatever is asked for.
  VkImageTiling tiling = VK_IMAGE_TILING_OPTIMAL;
  VkImageUsageFlags usage = 0;
  // true: an ordinary block whose space returns to its chunk; false: a
  // permanent one.
  bool reusable = true;
  // true: a dedicated allocation of the image's own (render targets).
  bool solo = false;
  // Shown in the memory report.
  std::string name{};
};

class Image {
 public:
  // Creates the image and its device-local memory: a dedicated allocation
  // with `solo`, otherwise a block (pool Nonlinear for OPTIMAL tiling, Linear
  // otherwise). After any failure nothing of the image remains.
  static RenderResult<Image> create(const DeviceRef& device, Memory& memory, const ImageDescription& description);

  // A view of every level and layer (CUBE for cube maps, 2D otherwise).
  RenderResult<Shared<VkImageView>> create_view(const DeviceRef& device) const;
  VkImageViewCreateInfo view_create_info() const;

  // Records one image barrier (queue families ignored) into `cmd`.
  static void barrier(VkImage image, VkCommandBuffer cmd, VkImageLayout old_layout, VkImageLayout new_layout,
                      VkAccessFlags src_access, VkAccessFlags dst_access, VkPipelineStageFlags src_stage,
                      VkPipelineStageFlags dst_stage, const VkImageSubresourceRange& range);

  // The barrier run at once on the graphics queue, in the context's first
  // graphics command buffer, and waited for. Only where that command buffer
  // is not executing and is recorded afresh before its next submission.
  static RenderResult<void> transition(const DeviceRef& device, VkImage image, VkImageLayout old_layout,
                                       VkImageLayout new_layout, VkAccessFlags src_access, VkAccessFlags dst_access,
                                       VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage,
                                       const VkImageSubresourceRange& range, const CommandContext& commands);

  // Copies every level from the staging buffer (written level after level
  // from byte 0 and flushed by the caller) on the transfer queue and waits.
  // The image is left in TRANSFER_DST_OPTIMAL, owned by the graphics family.
  RenderResult<void> copy_from_staging(const DeviceRef& device, const CommandContext& commands,
                                       const Buffer& staging, uint32_t level0_size, uint32_t min_level_size) const;

  // The aspect of the image's views, barriers and copies.
  VkImageAspectFlags aspect() const;
  // Every level and every layer.
  VkImageSubresourceRange full_range() const;

  Shared<VkImage> shared_image() const { return image_; }
  VkImage handle() const { return image_->handle(); }
  const std::optional<Block>& block() const { return block_; }
  const memory::SharedDeviceMemory& solo_memory() const { return solo_memory_; }
  VkFormat format() const { return format_; }
  VkExtent3D extent() const { return extent_; }
  uint32_t mip_levels() const { return mip_levels_; }
  VkImageTiling tiling() const { return tiling_; }
  VkImageUsageFlags usage() const { return usage_; }
  VkComponentMapping components() const { return components_; }
  ImageKind kind() const { return kind_; }
  uint32_t layer_count() const { return kind_ == ImageKind::Cube ? 6 : 1; }

  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

 private:
  Image() = default;

  // Memory first, image share last: the VkImage share goes before its memory
  // is given back.
  std::optional<Block> block_;
  memory::SharedDeviceMemory solo_memory_;
  Shared<VkImage> image_;
  VkFormat format_ = VK_FORMAT_UNDEFINED;
  VkExtent3D extent_{};
  uint32_t mip_levels_ = 1;
  VkImageTiling tiling_ = VK_IMAGE_TILING_OPTIMAL;
  VkImageUsageFlags usage_ = 0;
  VkComponentMapping components_{};
  ImageKind kind_ = ImageKind::Flat;
};

namespace upload {
// The two halves of handing a whole image over from the transfer family to
// the graphics family, staying in `layout`.
VkImageMemoryBarrier image_release_barrier(VkImage image, VkImageLayout layout, const VkImageSubresourceRange& range,
                                           uint32_t transfer_family, uint32_t graphics_family);
VkImageMemoryBarrier image_acquire_barrier(VkImage image, VkImageLayout layout, const VkImageSubresourceRange& range,
                                           uint32_t transfer_family, uint32_t graphics_family);
}  // namespace upload

}  // namespace ostrel_render
