// What depends on the window's size: the six render targets and the seven
// passes over them and the swapchain images. The render passes themselves are
// made once and survive a rebuild (pipelines are built against them); the
// targets, the passes' views and framebuffers are made anew. Declared in
// creation order (targets first), released in the reverse.
#pragma once

#include <cstdint>

#include "ostrel/render/error.hpp"
#include "ostrel/render/passes/passes.hpp"
#include "ostrel/render/passes/targets.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/device_context.hpp"

namespace ostrel_render {

// The swapchain's images as the passes see them.
SwapchainImages swapchain_images(const Swapchain& swapchain);

struct SizeDependent {
  RenderTargets targets;
  GeometryPass geometry;
  ShadingPass shading;
  TransparencyPass transparency;
  Blur1Pass blur1;
  Blur2Pass blur2;
  PostPass post;
  UiPass ui;

  // The targets at the swapchain extent, then the passes in frame order.
  static RenderResult<SizeDependent> create(DeviceContext& context, bool reversed_depth_buffer);

  // After a swapchain rebuild: a new set of targets at the new extent, then
  // new views and framebuffers for every pass, in frame order. The first
  // failure is returned with the steps before it done.
  RenderResult<void> rebuild(DeviceContext& context);

  // Begins pass `pass` over the framebuffer of swapchain image `image` (the
  // image matters to the post and ui passes only).
  void begin(PassKind pass, VkCommandBuffer cmd, uint32_t image) const;
  // The render pass a plug-in pipeline of `pass` is built against.
  VkRenderPass render_pass(PluginPass pass) const;
};

}  // namespace ostrel_render
