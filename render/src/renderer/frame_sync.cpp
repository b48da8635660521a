/*
 * Creates the renderer's frame-level synchronisation and fixed state: a viewport and scissor
 * matching the swapchain, the descriptor pool, a pair of semaphores, the frame fence and a
 * timestamp query pool. resize later changes only the viewport size and the scissor extent.
 */
#include "ostrel/render/renderer/frame_sync.hpp"

#include <utility>

#include "ostrel/render/renderer/timing.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {

// With reversed depth, minDepth is 1 and maxDepth is 0, so the depth range the shaders produce is
// mapped the other way round.
VkViewport renderer_viewport(VkExtent2D extent, bool reversed_depth_buffer) {
  VkViewport v{};
  v.x = 0.0f;
  v.y = 0.0f;
  v.width = static_cast<float>(extent.width);
  v.height = static_cast<float>(extent.height);
  v.minDepth = reversed_depth_buffer ? 1.0f : 0.0f;
  v.maxDepth = reversed_depth_buffer ? 0.0f : 1.0f;
  return v;
}

RenderResult<FrameSync> FrameSync::create(const DeviceContext& context, const Config& config) {
  const VkExtent2D extent = context.swapchain.extent();
  const VkViewport viewport = renderer_viewport(extent, config.reversed_depth_buffer);
  const VkRect2D scissor{{0, 0}, extent};
  DeviceChild<VkDescriptorPool> descriptor_pool = OSTREL_TRY(setup::create_descriptor_pool(context.device, config));
  auto semaphores = OSTREL_TRY(setup::create_semaphores(context.device));
  // Flags 0 creates the fence unsignaled. Submit resets it before every use, and the frame loop
  // waits on it only after a submission.
  DeviceChild<VkFence> frame_fence = OSTREL_TRY(setup::create_fence(context.device, 0));

  VkQueryPoolCreateInfo qi{};
  qi.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
  qi.flags = 0;
  qi.queryType = VK_QUERY_TYPE_TIMESTAMP;
  // Indices 0 and 1 bracket the whole frame, and each recorded pass step uses a begin/end pair
  // from 2 upward.
  qi.queryCount = kTimestampQueryCount;
  qi.pipelineStatistics = 0;
  VkQueryPool pool = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateQueryPool(context.device->handle(), &qi, nullptr, &pool)));
  return FrameSync{viewport,
                   scissor,
                   std::move(descriptor_pool),
                   std::move(semaphores[0]),
                   std::move(semaphores[1]),
                   std::move(frame_fence),
                   DeviceChild<VkQueryPool>(context.device, pool)};
}

// Origin and depth range are kept; only the sizes follow the new extent.
void FrameSync::resize(VkExtent2D extent) {
  viewport.width = static_cast<float>(extent.width);
  viewport.height = static_cast<float>(extent.height);
  scissor.extent = extent;
}

}  // namespace ostrel_render
