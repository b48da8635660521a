#include "ostrel/render/passes/targets.hpp"

#include <string>
#include <vector>

namespace ostrel_render {
namespace {

constexpr VkComponentMapping kIdentity = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                          VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};

RenderResult<Image> create_target(const DeviceRef& device, Memory& memory, Target t, uint32_t width,
                                  uint32_t height) {
  // Each target has memory of its own (solo), not a place in a shared chunk.
  return Image::create(device, memory,
                       {.format = target_format(t),
                        .extent = VkExtent3D{width, height, 1},
                        .kind = t == Target::Depth ? ImageKind::Depth : ImageKind::Flat,
                        .usage = target_usage(t),
                        .reusable = false,
                        .solo = true,
                        .name = std::string(target_debug_name(t))});
}

}  // namespace

RenderResult<RenderTargets> RenderTargets::create(const DeviceRef& device, Memory& memory,
                                                  const CommandContext& commands, uint32_t width, uint32_t height) {
  // Built in a local set: on failure the images made so far go with it.
  RenderTargets targets;
  for (Target t : kCreationOrder) {
    Image image = OSTREL_TRY(create_target(device, memory, t, width, height));
    if (t == Target::Depth) {
      // The depth buffer is in the geometry pass's layout from the start;
      // the colour targets are first touched by a frame's barriers.
      OSTREL_TRY(Image::transition(device, image.handle(), VK_IMAGE_LAYOUT_UNDEFINED,
                                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0,
                                   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                                   VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT,
                                   VkImageSubresourceRange{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1}, commands));
    }
    targets.images_[static_cast<size_t>(t)].emplace(std::move(image));
  }
  targets.extent_ = VkExtent2D{width, height};
  return targets;
}

RenderResult<void> RenderTargets::recreate(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                           uint32_t width, uint32_t height) {
  // The whole new set exists before the old one is released.
  RenderTargets fresh = OSTREL_TRY(create(device, memory, commands, width, height));
  *this = std::move(fresh);
  return {};
}

void RenderTargets::record_barriers(BarrierPoint point, VkCommandBuffer cmd) const {
  for (const BarrierCall& call : barrier_calls(point)) {
    VkImageMemoryBarrier barriers[3];
    uint32_t n = 0;
    for (Target t : call.targets()) barriers[n++] = make_image_barrier(call, t, image(t).handle());
    vkCmdPipelineBarrier(cmd, call.src_stage, call.dst_stage, 0, 0, nullptr, 0, nullptr, n, barriers);
  }
}

void RenderTargets::barrier_before_geometry(VkCommandBuffer cmd) const { record_barriers(BarrierPoint::Geometry, cmd); }
void RenderTargets::barrier_before_shading(VkCommandBuffer cmd) const { record_barriers(BarrierPoint::Shading, cmd); }
void RenderTargets::barrier_before_transparency(VkCommandBuffer cmd) const {
  record_barriers(BarrierPoint::Transparency, cmd);
}
void RenderTargets::barrier_before_blur1(VkCommandBuffer cmd) const { record_barriers(BarrierPoint::Blur1, cmd); }
void RenderTargets::barrier_before_blur2(VkCommandBuffer cmd) const { record_barriers(BarrierPoint::Blur2, cmd); }
void RenderTargets::barrier_before_post(VkCommandBuffer cmd) const { record_barriers(BarrierPoint::Post, cmd); }

RenderResult<Shared<VkImageView>> RenderTargets::create_view(const DeviceRef& device, Target t) const {
  // 2D, the image's format, aspect DEPTH or COLOR, mip 0 and layer 0.
  return image(t).create_view(device);
}

}  // namespace ostrel_render
