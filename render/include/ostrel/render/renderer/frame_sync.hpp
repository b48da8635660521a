// What the frame loop and every recorded frame share besides the passes: the
// viewport and scissor each recording sets, the descriptor pool every set of
// the library and its plug-ins comes from, the two semaphores and the fence
// of the frame in flight, and the timestamp queries. Declared in creation
// order, released in the reverse.
#pragma once

#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/renderer/device_context.hpp"
#include "ostrel/render/setup/handles.hpp"

namespace ostrel_render {

// The one viewport of the renderer: the whole extent, depth 1.0 -> 0.0 with
// a reversed depth buffer, 0.0 -> 1.0 otherwise.
VkViewport renderer_viewport(VkExtent2D extent, bool reversed_depth_buffer);

struct FrameSync {
  VkViewport viewport{};
  VkRect2D scissor{};
  DeviceChild<VkDescriptorPool> descriptor_pool;
  // Signalled by image acquisition, waited on by the submit.
  DeviceChild<VkSemaphore> image_available;
  // Signalled by the submit, waited on by the present.
  DeviceChild<VkSemaphore> render_finished;
  // Signalled when the last submitted frame has finished; made unsignalled.
  DeviceChild<VkFence> frame_fence;
  // Sixteen timestamp queries, written by every recorded frame.
  DeviceChild<VkQueryPool> timestamp_pool;

  // Viewport and scissor from the swapchain extent, the descriptor pool from
  // the configuration's pool sizes, the semaphores, the fence, the query
  // pool; the first failure is returned.
  static RenderResult<FrameSync> create(const DeviceContext& context, const Config& config);

  // A new extent: the viewport's width and height and the scissor's extent;
  // the depth range and offsets stay.
  void resize(VkExtent2D extent);
};

}  // namespace ostrel_render
