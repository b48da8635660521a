/*
 * Creates 2D images of the flat, cube or depth kind, binds memory to them, makes views, and
 * records the barriers and staging copies that fill them. image_create_params adjusts tiling,
 * usage, flags and layer count for each kind. Image::create makes the VkImage, records its
 * description, and binds either a dedicated allocation or a pooled block whose pool depends on
 * tiling. copy_from_staging copies one region per mip level on the transfer queue; when
 * upload::needs_ownership_transfer reports a transfer is needed, it releases the image there and
 * acquires it with a second submission on the graphics queue. transition runs a single barrier
 * through the first graphics command buffer.
 */
#include "ostrel/render/image.hpp"

#include <algorithm>

#include "ostrel/base/fatal.hpp"

namespace ostrel_render {

namespace {
}  // namespace

// Depth images always get optimal tiling and depth-stencil attachment usage, whatever tiling was
// requested. Cube images get the cube-compatible flag and six layers. Flat images keep the
// defaults of ImageCreateParams.
ImageCreateParams image_create_params(ImageKind kind, VkImageTiling tiling, VkImageUsageFlags usage) {
  ImageCreateParams p;
  p.tiling = tiling;
  p.usage = usage;
  switch (kind) {
    case ImageKind::Depth:
      p.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
      p.tiling = VK_IMAGE_TILING_OPTIMAL;
      break;
    case ImageKind::Cube:
      p.flags = VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
      p.array_layers = 6;
      break;
    case ImageKind::Flat:
      break;
  }
  return p;
}

// Lays the mip levels back to back in the staging buffer, and each level's size is a quarter of
// the previous one but never below min_level_size. Example: level0_size 4096, min 16 and 3 levels
// give offsets 0, 4096 and 5120 for sizes 4096, 1024 and 256. With a 256x128 extent, level 2 is
// 64x32. A mip_levels of 0 returns an empty vector.
std::vector<VkBufferImageCopy> staging_regions(ImageKind kind, VkExtent3D extent, uint32_t mip_levels,
                                               uint32_t level0_size, uint32_t min_level_size) {
  std::vector<VkBufferImageCopy> regions;
  regions.reserve(mip_levels);
  uint64_t offset = 0;
  uint32_t level_size = level0_size;
  for (uint32_t k = 0; k < mip_levels; ++k) {
    VkBufferImageCopy r{};
    r.bufferOffset = offset;
    // In Vulkan, zero row length and zero image height mean the buffer data is packed tightly to
    // imageExtent.
    r.bufferRowLength = 0;
    r.bufferImageHeight = 0;
    r.imageSubresource.aspectMask =
        kind == ImageKind::Depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
    r.imageSubresource.mipLevel = k;
    r.imageSubresource.baseArrayLayer = 0;
    // For a cube, a single region per level covers all six faces.
    r.imageSubresource.layerCount = kind == ImageKind::Cube ? 6 : 1;
    r.imageOffset = {0, 0, 0};
    // Shifts of 32 or more would be undefined; such levels are 1 wide.
    r.imageExtent.width = k < 32 ? std::max(1u, extent.width >> k) : 1;
    r.imageExtent.height = k < 32 ? std::max(1u, extent.height >> k) : 1;
    // Depth is not reduced per level; the same extent.depth is used at every level.
    r.imageExtent.depth = extent.depth;
    regions.push_back(r);
    offset += level_size;
    // The divide by 4 follows width and height each halving per level; the floor keeps small
    // levels at min_level_size, so with min 32 a 64-byte level is followed by 32 rather than 16.
    level_size = std::max(level_size / 4, min_level_size);
  }
  return regions;
}

RenderResult<Image> Image::create(const DeviceRef& device, Memory& memory, const ImageDescription& d) {
  const ImageCreateParams params = image_create_params(d.kind, d.tiling, d.usage);
  VkImageCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.pNext = nullptr;
  info.flags = params.flags;
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = d.format;
  info.extent = d.extent;
  info.mipLevels = d.mip_levels;
  info.arrayLayers = params.array_layers;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = params.tiling;
  info.usage = params.usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.queueFamilyIndexCount = 0;
  info.pQueueFamilyIndices = nullptr;
  info.initialLayout = d.initial_layout;
  VkImage handle = VK_NULL_HANDLE;
  // A failure here returns before any Image owns the handle.
  OSTREL_TRY(vk_check(vkCreateImage(device->handle(), &info, nullptr, &handle)));

  Image image;
  // From here on `image` destroys the VkImage (and releases its memory) on
  // every failure path.
  image.image_ = share(device, handle);
  image.format_ = d.format;
  image.extent_ = d.extent;
  image.mip_levels_ = d.mip_levels;
  image.tiling_ = params.tiling;
  image.usage_ = params.usage;
  image.components_ = d.components;
  image.kind_ = d.kind;

  // The requirements are taken from the created image, so the allocation's size, alignment and
  // memory type bits match it.
  VkMemoryRequirements requirements{};
  vkGetImageMemoryRequirements(device->handle(), handle, &requirements);
  // A solo image gets its own allocation, bound at offset 0; otherwise it is bound at the block's
  // offset within its shared chunk.
  if (d.solo) {
    image.solo_memory_ = OSTREL_TRY(memory.allocate_solo(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, d.name));
    OSTREL_TRY(vk_check(vkBindImageMemory(device->handle(), handle, image.solo_memory_->handle(), 0)));
  } else {
    // Optimally tiled images are drawn from the Nonlinear pool and all others from the Linear
    // pool.
    const MemoryKind pool = params.tiling == VK_IMAGE_TILING_OPTIMAL ? MemoryKind::Nonlinear : MemoryKind::Linear;
    image.block_ = OSTREL_TRY(
        memory.allocate(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, std::nullopt, pool, d.reusable, d.name));
    OSTREL_TRY(vk_check(vkBindImageMemory(device->handle(), handle, image.block_->memory_handle(),
                                          image.block_->offset_in_chunk())));
  }
  return image;
}

VkImageAspectFlags Image::aspect() const {
  return kind_ == ImageKind::Depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Covers every mip level and the kind's layer count, starting from level 0 and layer 0.
VkImageSubresourceRange Image::full_range() const {
  return VkImageSubresourceRange{aspect(), 0, mip_levels_, 0, layer_count()};
}

VkImageViewCreateInfo Image::view_create_info() const {
  VkImageViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.flags = 0;
  // A default-constructed Image with no image_ yields a null handle in the create info.
  info.image = image_ ? image_->handle() : VK_NULL_HANDLE;
  // Only the Cube kind gets a cube view; Flat and Depth get a plain 2D view.
  info.viewType = kind_ == ImageKind::Cube ? VK_IMAGE_VIEW_TYPE_CUBE : VK_IMAGE_VIEW_TYPE_2D;
  info.format = format_;
  info.components = components_;
  info.subresourceRange = full_range();
  return info;
}

RenderResult<Shared<VkImageView>> Image::create_view(const DeviceRef& device) const {
  const VkImageViewCreateInfo info = view_create_info();
  VkImageView view = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateImageView(device->handle(), &info, nullptr, &view)));
  return share(device, view);
}

// Both queue family indices are VK_QUEUE_FAMILY_IGNORED, so this barrier changes layout and access
// only and never ownership.
void Image::barrier(VkImage image, VkCommandBuffer cmd, VkImageLayout old_layout, VkImageLayout new_layout,
                    VkAccessFlags src_access, VkAccessFlags dst_access, VkPipelineStageFlags src_stage,
                    VkPipelineStageFlags dst_stage, const VkImageSubresourceRange& range) {
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = src_access;
  b.dstAccessMask = dst_access;
  b.oldLayout = old_layout;
  b.newLayout = new_layout;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = range;
  vkCmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, nullptr, 0, nullptr, 1, &b);
}

RenderResult<void> Image::transition(const DeviceRef& device, VkImage image, VkImageLayout old_layout,
                                     VkImageLayout new_layout, VkAccessFlags src_access, VkAccessFlags dst_access,
                                     VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage,
                                     const VkImageSubresourceRange& range, const CommandContext& commands) {
  // The first graphics buffer is used; a context created with an image_count of 0 would fail this
  // check.
  OSTREL_ASSERT(!commands.command_buffers.empty(), "the command context has no graphics command buffer");
  return upload::submit_and_wait(device, commands.command_buffers.front(), commands.graphics_queue,
                                 [&](VkCommandBuffer cmd) {
                                   barrier(image, cmd, old_layout, new_layout, src_access, dst_access, src_stage,
                                           dst_stage, range);
                                 });
}

RenderResult<void> Image::copy_from_staging(const DeviceRef& device, const CommandContext& commands,
                                            const Buffer& staging, uint32_t level0_size,
                                            uint32_t min_level_size) const {
  const std::vector<VkBufferImageCopy> regions =
      staging_regions(kind_, extent_, mip_levels_, level0_size, min_level_size);
  const VkImageSubresourceRange range = full_range();
  // The decision is taken once, so the release recorded below and the acquire submitted afterwards
  // always come as a pair.
  const bool hand_over = upload::needs_ownership_transfer(commands);
  const VkImage target = handle();
  OSTREL_TRY(upload::submit_and_wait(device, commands.transfer_buffer, commands.transfer_queue, [&](VkCommandBuffer cmd) {
    // Starting from UNDEFINED lets the previous contents be discarded before the copy writes into
    // the image.
    barrier(target, cmd, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
            VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, range);
    vkCmdCopyBufferToImage(cmd, staging.handle(), target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                           static_cast<uint32_t>(regions.size()), regions.data());
    // The release is recorded at the end of the same transfer submission. The layout stays
    // TRANSFER_DST_OPTIMAL, so the transfer changes only ownership.
    if (hand_over) {
      const VkImageMemoryBarrier release = upload::image_release_barrier(
          target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range, commands.transfer_family, commands.graphics_family);
      vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                           nullptr, 1, &release);
    }
  }));
  // In both paths the image ends in TRANSFER_DST_OPTIMAL.
  if (!hand_over) return {};
  // The acquire must use the same families, layout and range as the release; it is submitted on
  // the graphics side only after the transfer submission has returned.
  return upload::run_on_graphics_queue(device, commands, [&](VkCommandBuffer cmd) {
    const VkImageMemoryBarrier acquire = upload::image_acquire_barrier(
        target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, range, commands.transfer_family, commands.graphics_family);
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &acquire);
  });
}

namespace upload {

// oldLayout equals newLayout, so this barrier moves queue family ownership without changing the
// layout.
VkImageMemoryBarrier image_release_barrier(VkImage image, VkImageLayout layout, const VkImageSubresourceRange& range,
                                           uint32_t transfer_family, uint32_t graphics_family) {
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  b.dstAccessMask = 0;  // ignored on the releasing queue
  b.oldLayout = layout;
  b.newLayout = layout;
  b.srcQueueFamilyIndex = transfer_family;
  b.dstQueueFamilyIndex = graphics_family;
  b.image = image;
  b.subresourceRange = range;
  return b;
}

// Builds on the release barrier so that families, layout and range match exactly, and changes only
// the access masks for the acquiring side.
VkImageMemoryBarrier image_acquire_barrier(VkImage image, VkImageLayout layout, const VkImageSubresourceRange& range,
                                           uint32_t transfer_family, uint32_t graphics_family) {
  VkImageMemoryBarrier b = image_release_barrier(image, layout, range, transfer_family, graphics_family);
  b.srcAccessMask = 0;  // ignored on the acquiring queue
  b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_MEMORY_READ_BIT;
  return b;
}

}  // namespace upload

}  // namespace ostrel_render
