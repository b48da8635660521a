/*
 * Builds the Vulkan objects behind each pass and records their begin commands. Offscreen passes
 * share the TargetPass base: a render pass from describe_pass plus one framebuffer over views of
 * the render targets, in pass_attachment_targets order. PostPass and UiPass draw into the
 * swapchain and keep one framebuffer per swapchain image, chosen by image index at begin. Each
 * rebuild makes new views and framebuffers with the existing render pass and swaps them in only
 * after all were created. Created handles are wrapped with share(device, ...).
 */
#include "ostrel/render/passes/passes.hpp"

#include "ostrel/base/fatal.hpp"

namespace ostrel_render {
namespace {

RenderResult<Shared<VkRenderPass>> make_render_pass(const DeviceRef& device, const PassDescription& desc) {
  VkRenderPass pass = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(create_render_pass(device->handle(), desc, &pass)));
  return share(device, pass);
}

RenderResult<Shared<VkFramebuffer>> make_framebuffer_object(const DeviceRef& device, VkRenderPass render_pass,
                                                        const std::vector<VkImageView>& views, VkExtent2D extent) {
  VkFramebufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
  info.flags = 0;
  info.renderPass = render_pass;
  info.attachmentCount = static_cast<uint32_t>(views.size());
  info.pAttachments = views.data();
  info.width = extent.width;
  info.height = extent.height;
  // The attachment order in views must match the render pass description the framebuffer is used
  // with.
  info.layers = 1;
  VkFramebuffer fb = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateFramebuffer(device->handle(), &info, nullptr, &fb)));
  return share(device, fb);
}

// Swapchain images are not our Images; their views are plain 2D colour views.
RenderResult<Shared<VkImageView>> make_swapchain_view(const DeviceRef& device, VkImage image, VkFormat format) {
  VkImageViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  info.flags = 0;
  info.image = image;
  info.viewType = VK_IMAGE_VIEW_TYPE_2D;
  info.format = format;
  info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                     VK_COMPONENT_SWIZZLE_IDENTITY};
  // Colour aspect, mip level 0 and array layer 0, one each.
  info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageView view = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateImageView(device->handle(), &info, nullptr, &view)));
  return share(device, view);
}

void begin_pass(VkCommandBuffer cmd, VkRenderPass pass, VkFramebuffer fb, VkExtent2D extent,
                const std::vector<VkClearValue>& clear_values) {
  VkRenderPassBeginInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
  info.renderPass = pass;
  info.framebuffer = fb;
  info.renderArea.offset = {0, 0};
  // The render area always covers the full extent, from the origin.
  info.renderArea.extent = extent;
  info.clearValueCount = static_cast<uint32_t>(clear_values.size());
  info.pClearValues = clear_values.data();
  // Inline contents: the pass's commands are recorded straight into this command buffer.
  vkCmdBeginRenderPass(cmd, &info, VK_SUBPASS_CONTENTS_INLINE);
}

// Views and framebuffers for every swapchain image; `first` is attachment 0
// of each framebuffer when given (the post pass's shading view).
RenderResult<void> make_swapchain_framebuffers(const DeviceRef& device, VkRenderPass render_pass,
                                               const Shared<VkImageView>* first, const SwapchainImages& swapchain,
                                               std::vector<Shared<VkImageView>>& views_out,
                                               std::vector<Shared<VkFramebuffer>>& framebuffers_out) {
  OSTREL_ASSERT(!swapchain.images.empty(), "a swapchain has at least one image");
  // Built in locals and moved out only once every image succeeded, so an error leaves the caller's
  // vectors as they were.
  std::vector<Shared<VkImageView>> views;
  std::vector<Shared<VkFramebuffer>> framebuffers;
  for (VkImage image : swapchain.images) {
    Shared<VkImageView> view = OSTREL_TRY(make_swapchain_view(device, image, swapchain.format));
    std::vector<VkImageView> attachments;
    // The same shading view is attachment 0 of every framebuffer, followed by the image's own
    // view, matching the post pass's attachment order.
    if (first != nullptr) attachments.push_back((*first)->handle());
    attachments.push_back(view->handle());
    views.push_back(std::move(view));
    framebuffers.push_back(OSTREL_TRY(make_framebuffer_object(device, render_pass, attachments, swapchain.extent)));
  }
  views_out = std::move(views);
  framebuffers_out = std::move(framebuffers);
  return {};
}

}  // namespace

namespace detail {

RenderResult<TargetFramebuffer> TargetPass::make_framebuffer(const DeviceRef& device, PassKind kind,
                                                             VkRenderPass render_pass, const RenderTargets& targets) {
  std::vector<Shared<VkImageView>> in_order;
  std::vector<VkImageView> handles;
  for (const std::optional<Target>& t : pass_attachment_targets(kind)) {
    // Only the post and UI kinds have empty entries, and they use swapchain framebuffers instead.
    OSTREL_ASSERT(t.has_value(), "a target pass attaches only render targets");
    Shared<VkImageView> view = OSTREL_TRY(targets.create_view(device, *t));
    handles.push_back(view->handle());
    in_order.push_back(std::move(view));
  }
  // The framebuffer takes the size of its first attachment's image, which is
  // the targets' extent.
  const VkExtent2D extent = targets.extent();
  TargetFramebuffer fb;
  fb.framebuffer = OSTREL_TRY(make_framebuffer_object(device, render_pass, handles, extent));
  // Views are kept in reverse of the attachment order.
  fb.views.assign(in_order.rbegin(), in_order.rend());
  fb.extent = extent;
  return fb;
}

RenderResult<TargetPass> TargetPass::create_kind(const DeviceRef& device, PassKind kind,
                                                 const RenderTargets& targets, bool reversed_depth) {
  // No swapchain format is needed: describe_pass uses it only for the post and UI kinds.
  const PassDescription desc = describe_pass(kind, VK_FORMAT_UNDEFINED, reversed_depth);
  TargetPass pass;
  pass.kind_ = kind;
  pass.render_pass_ = OSTREL_TRY(make_render_pass(device, desc));
  pass.fb_ = OSTREL_TRY(make_framebuffer(device, kind, pass.render_pass_->handle(), targets));
  // Copied from the description, one per attachment, for begin to pass along.
  pass.clear_values_ = desc.clear_values;
  return pass;
}

RenderResult<void> TargetPass::rebuild(const DeviceRef& device, const RenderTargets& targets) {
  // The render pass is kept; on failure the old framebuffer stays in place.
  TargetFramebuffer fb = OSTREL_TRY(make_framebuffer(device, kind_, render_pass_->handle(), targets));
  fb_ = std::move(fb);
  return {};
}

void TargetPass::begin(VkCommandBuffer cmd) const {
  begin_pass(cmd, render_pass_->handle(), fb_.framebuffer->handle(), fb_.extent, clear_values_);
}

void SwapchainPass::begin(VkCommandBuffer cmd, uint32_t image_index) const {
  // The image index selects that swapchain image's framebuffer.
  OSTREL_ASSERT(image_index < framebuffers_.size(), "swapchain image index beyond the pass's framebuffers");
  begin_pass(cmd, render_pass_->handle(), framebuffers_[image_index]->handle(), extent_, clear_values_);
}

}  // namespace detail

RenderResult<GeometryPass> GeometryPass::create(const DeviceRef& device, const RenderTargets& targets,
                                                bool reversed_depth) {
  GeometryPass p;
  // create_kind builds a bare TargetPass, which is assigned into this object's base part.
  static_cast<detail::TargetPass&>(p) =
      OSTREL_TRY(create_kind(device, PassKind::Geometry, targets, reversed_depth));
  return p;
}

RenderResult<ShadingPass> ShadingPass::create(const DeviceRef& device, const RenderTargets& targets) {
  ShadingPass p;
  // The depth flag only changes the geometry pass's depth clear, so its value does not matter
  // here.
  static_cast<detail::TargetPass&>(p) = OSTREL_TRY(create_kind(device, PassKind::Shading, targets, true));
  return p;
}

RenderResult<TransparencyPass> TransparencyPass::create(const DeviceRef& device, const RenderTargets& targets) {
  TransparencyPass p;
  static_cast<detail::TargetPass&>(p) = OSTREL_TRY(create_kind(device, PassKind::Transparency, targets, true));
  return p;
}

RenderResult<Blur1Pass> Blur1Pass::create(const DeviceRef& device, const RenderTargets& targets) {
  Blur1Pass p;
  static_cast<detail::TargetPass&>(p) = OSTREL_TRY(create_kind(device, PassKind::Blur1, targets, true));
  return p;
}

RenderResult<Blur2Pass> Blur2Pass::create(const DeviceRef& device, const RenderTargets& targets) {
  Blur2Pass p;
  static_cast<detail::TargetPass&>(p) = OSTREL_TRY(create_kind(device, PassKind::Blur2, targets, true));
  return p;
}

RenderResult<PostPass> PostPass::make_framebuffers(const DeviceRef& device, const Shared<VkRenderPass>& render_pass,
                                                   const RenderTargets& targets, const SwapchainImages& swapchain) {
  PostPass p;
  p.render_pass_ = render_pass;
  // One shading view is made per call and shared by all swapchain framebuffers.
  p.shading_view_ = OSTREL_TRY(targets.create_view(device, Target::Shading));
  OSTREL_TRY(make_swapchain_framebuffers(device, render_pass->handle(), &p.shading_view_, swapchain,
                                         p.swapchain_views_, p.framebuffers_));
  p.extent_ = swapchain.extent;
  return p;
}

RenderResult<PostPass> PostPass::create(const DeviceRef& device, const RenderTargets& targets,
                                        const SwapchainImages& swapchain) {
  OSTREL_ASSERT(!swapchain.images.empty(), "a swapchain has at least one image");
  const PassDescription desc = describe_pass(PassKind::Post, swapchain.format, true);
  Shared<VkRenderPass> render_pass = OSTREL_TRY(make_render_pass(device, desc));
  PostPass p = OSTREL_TRY(make_framebuffers(device, render_pass, targets, swapchain));
  // make_framebuffers returns no clear values, so they are set here from the description.
  p.clear_values_ = desc.clear_values;
  return p;
}

RenderResult<void> PostPass::rebuild(const DeviceRef& device, const RenderTargets& targets,
                                     const SwapchainImages& swapchain) {
  // Only framebuffers, views and extent are replaced; the render pass and clear values stay, and
  // nothing changes if creation fails.
  PostPass fresh = OSTREL_TRY(make_framebuffers(device, render_pass_, targets, swapchain));
  framebuffers_ = std::move(fresh.framebuffers_);
  swapchain_views_ = std::move(fresh.swapchain_views_);
  shading_view_ = std::move(fresh.shading_view_);
  extent_ = fresh.extent_;
  return {};
}

RenderResult<UiPass> UiPass::make_framebuffers(const DeviceRef& device, const Shared<VkRenderPass>& render_pass,
                                               const SwapchainImages& swapchain) {
  UiPass p;
  p.render_pass_ = render_pass;
  OSTREL_TRY(make_swapchain_framebuffers(device, render_pass->handle(), nullptr, swapchain, p.swapchain_views_,
                                         p.framebuffers_));
  p.extent_ = swapchain.extent;
  return p;
}

RenderResult<UiPass> UiPass::create(const DeviceRef& device, const SwapchainImages& swapchain) {
  OSTREL_ASSERT(!swapchain.images.empty(), "a swapchain has at least one image");
  // The depth flag has no effect on the UI description.
  const PassDescription desc = describe_pass(PassKind::Ui, swapchain.format, true);
  Shared<VkRenderPass> render_pass = OSTREL_TRY(make_render_pass(device, desc));
  UiPass p = OSTREL_TRY(make_framebuffers(device, render_pass, swapchain));
  p.clear_values_ = desc.clear_values;
  return p;
}

RenderResult<void> UiPass::rebuild(const DeviceRef& device, const SwapchainImages& swapchain) {
  // Same swap as PostPass::rebuild, without a shading view.
  UiPass fresh = OSTREL_TRY(make_framebuffers(device, render_pass_, swapchain));
  framebuffers_ = std::move(fresh.framebuffers_);
  swapchain_views_ = std::move(fresh.swapchain_views_);
  extent_ = fresh.extent_;
  return {};
}

}  // namespace ostrel_render
