/*
 * Builds and rebuilds the render targets and the seven passes that draw into them, all sized from
 * the current swapchain extent. Targets are made first because every pass except the UI pass is
 * created from them, and the post and UI passes also take the swapchain images. rebuild repeats
 * the same order in place after the swapchain changes. begin starts one chosen pass on a command
 * buffer, and render_pass hands out the render passes that plugins draw into.
 */
#include "ostrel/render/renderer/size_dependent.hpp"

#include <utility>

namespace ostrel_render {

// Bundles the swapchain's images with their format and extent, which is the form the post and UI
// passes take.
SwapchainImages swapchain_images(const Swapchain& s) { return SwapchainImages{s.images(), s.format(), s.extent()}; }

RenderResult<SizeDependent> SizeDependent::create(DeviceContext& context, bool reversed_depth_buffer) {
  const DeviceRef& device = context.device;
  const VkExtent2D extent = context.swapchain.extent();
  RenderTargets targets =
      OSTREL_TRY(RenderTargets::create(device, context.memory, context.commands, extent.width, extent.height));
  const SwapchainImages images = swapchain_images(context.swapchain);
  // Only the geometry pass receives the reversed-depth choice; the other passes are built from the
  // targets alone.
  GeometryPass geometry = OSTREL_TRY(GeometryPass::create(device, targets, reversed_depth_buffer));
  ShadingPass shading = OSTREL_TRY(ShadingPass::create(device, targets));
  TransparencyPass transparency = OSTREL_TRY(TransparencyPass::create(device, targets));
  Blur1Pass blur1 = OSTREL_TRY(Blur1Pass::create(device, targets));
  Blur2Pass blur2 = OSTREL_TRY(Blur2Pass::create(device, targets));
  // The post and UI passes are the ones tied to the swapchain images; the passes before them only
  // see the offscreen targets.
  PostPass post = OSTREL_TRY(PostPass::create(device, targets, images));
  UiPass ui = OSTREL_TRY(UiPass::create(device, images));
  return SizeDependent{std::move(targets), std::move(geometry), std::move(shading), std::move(transparency),
                       std::move(blur1),   std::move(blur2),    std::move(post),    std::move(ui)};
}

RenderResult<void> SizeDependent::rebuild(DeviceContext& context) {
  const DeviceRef& device = context.device;
  const VkExtent2D e = context.swapchain.extent();
  // Targets are recreated before any pass rebuilds, since each pass rebuild reads them; a failure
  // at any step returns at once and skips the steps after it.
  OSTREL_TRY(targets.recreate(device, context.memory, context.commands, e.width, e.height));
  // The swapchain images are read again here, so the post and UI passes pick up the images of the
  // current swapchain.
  const SwapchainImages images = swapchain_images(context.swapchain);
  OSTREL_TRY(geometry.rebuild(device, targets));
  OSTREL_TRY(shading.rebuild(device, targets));
  OSTREL_TRY(transparency.rebuild(device, targets));
  OSTREL_TRY(blur1.rebuild(device, targets));
  OSTREL_TRY(blur2.rebuild(device, targets));
  OSTREL_TRY(post.rebuild(device, targets, images));
  OSTREL_TRY(ui.rebuild(device, images));
  return {};
}

// image is the swapchain image index, and only the post and UI passes use it; the other passes
// ignore it.
void SizeDependent::begin(PassKind pass, VkCommandBuffer cmd, uint32_t image) const {
  switch (pass) {
    case PassKind::Geometry: geometry.begin(cmd); break;
    case PassKind::Shading: shading.begin(cmd); break;
    case PassKind::Transparency: transparency.begin(cmd); break;
    case PassKind::Blur1: blur1.begin(cmd); break;
    case PassKind::Blur2: blur2.begin(cmd); break;
    case PassKind::Post: post.begin(cmd, image); break;
    case PassKind::Ui: ui.begin(cmd, image); break;
  }
}

VkRenderPass SizeDependent::render_pass(PluginPass pass) const {
  switch (pass) {
    case PluginPass::Geometry: return geometry.render_pass();
    case PluginPass::Transparent: return transparency.render_pass();
    case PluginPass::Ui: return ui.render_pass();
  }
  // Reached only for a value outside the three listed PluginPass cases.
  return VK_NULL_HANDLE;
}

}  // namespace ostrel_render
