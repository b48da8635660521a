// The renderer's queues and command resources: the graphics queue with one
// primary command buffer (and one re-record flag) per swapchain image, and the
// transfer queue with the one command buffer every staged upload reuses.
#pragma once

#include <cstdint>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/queue_families.hpp"

namespace ostrel_render {

class CommandContext {
 public:
  // Made once, right after the first swapchain, with its image count.
  // Steps: transfer pool (TRANSIENT | RESET_COMMAND_BUFFER) on the transfer
  // family and its one buffer, the transfer queue, the graphics pool
  // (RESET_COMMAND_BUFFER) and its `image_count` buffers, the graphics queue.
  // Failure: Vulkan; what was made is released.
  static RenderResult<CommandContext> create(const DeviceRef& device, const QueueFamilies& families,
                                             uint32_t image_count);

  CommandContext(CommandContext&&) noexcept = default;
  CommandContext& operator=(CommandContext&&) noexcept = default;

  // Every frame is submitted here; one-shot layout transitions too.
  VkQueue graphics_queue = VK_NULL_HANDLE;
  // One per swapchain image: true when its command buffer must be recorded
  // again. All true after creation.
  std::vector<bool> rerecord;
  // Buffer i draws into swapchain image i.
  std::vector<VkCommandBuffer> command_buffers;
  // Staging copies are submitted here.
  VkQueue transfer_queue = VK_NULL_HANDLE;
  VkCommandBuffer transfer_buffer = VK_NULL_HANDLE;
  // The two queues' families: staged uploads hand their results over from
  // the transfer family to the graphics family when the two differ.
  uint32_t graphics_family = 0;
  uint32_t transfer_family = 0;

  VkCommandPool graphics_pool() const { return graphics_pool_.handle(); }
  VkCommandPool transfer_pool() const { return transfer_pool_.handle(); }

 private:
  CommandContext() = default;
  // Destroying a pool frees its command buffers.
  DeviceChild<VkCommandPool> graphics_pool_;
  DeviceChild<VkCommandPool> transfer_pool_;
};

}  // namespace ostrel_render
