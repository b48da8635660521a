// The six off-screen render targets (depth, three g-buffers, the high-range
// shading target and the blur target), made at the swapchain extent and made
// anew after every swapchain rebuild, and the layout barriers recorded
// before each pass of a frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ostrel/render/command_context.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/image.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/passes/target_description.hpp"

namespace ostrel_render {

class RenderTargets {
 public:
  // Creates depth (moved at once to DEPTH_STENCIL_ATTACHMENT_OPTIMAL), then
  // diffuse, normals, materials, shading and blur, each with memory of its
  // own. On failure the images made so far are released.
  static RenderResult<RenderTargets> create(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                            uint32_t width, uint32_t height);

  // A complete new set at the new extent, then the old set is released
  // (both exist for a moment). On failure the old set stays in place.
  RenderResult<void> recreate(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                              uint32_t width, uint32_t height);

  // Recording a barrier cannot fail.
  void barrier_before_geometry(VkCommandBuffer cmd) const;
  void barrier_before_shading(VkCommandBuffer cmd) const;
  void barrier_before_transparency(VkCommandBuffer cmd) const;
  void barrier_before_blur1(VkCommandBuffer cmd) const;
  void barrier_before_blur2(VkCommandBuffer cmd) const;
  void barrier_before_post(VkCommandBuffer cmd) const;
  // The calls of one barrier point (the operations above).
  void record_barriers(BarrierPoint point, VkCommandBuffer cmd) const;

  const Image& image(Target t) const { return *images_[static_cast<size_t>(t)]; }
  // A 2D view of a whole target (aspect DEPTH for the depth buffer).
  RenderResult<Shared<VkImageView>> create_view(const DeviceRef& device, Target t) const;

  VkExtent2D extent() const { return extent_; }

 private:
  RenderTargets() = default;
  // Indexed by Target: blur, shading, materials, normals, diffuse, depth.
  std::array<std::optional<Image>, 6> images_;
  VkExtent2D extent_{};
};

}  // namespace ostrel_render
