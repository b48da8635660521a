// The seven fixed render passes of a frame. Each owns its Vulkan render pass
// (made once, never remade, so pipelines built against it stay valid), the
// views it made of its attachments and its framebuffer(s); after a swapchain
// rebuild only the views, framebuffers and extent are replaced.
#pragma once

#include <cstdint>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/passes/pass_description.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/passes/targets.hpp"

namespace ostrel_render {

// The views and framebuffer of one pass over the render targets.
struct TargetFramebuffer {
  // Last attachment first.
  std::vector<Shared<VkImageView>> views;
  // Declared after the views: released before them.
  Shared<VkFramebuffer> framebuffer;
  VkExtent2D extent{};
};

// The swapchain images a pass draws into, in swapchain order.
struct SwapchainImages {
  std::vector<VkImage> images;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D extent{};
};

namespace detail {

// A pass whose attachments are all render targets.
class TargetPass {
 public:
  VkRenderPass render_pass() const { return render_pass_->handle(); }
  const Shared<VkRenderPass>& shared_render_pass() const { return render_pass_; }
  VkFramebuffer framebuffer() const { return fb_.framebuffer->handle(); }
  VkExtent2D extent() const { return fb_.extent; }
  const std::vector<VkClearValue>& clear_values() const { return clear_values_; }

  // New views and framebuffer of the rebuilt targets; the old ones are
  // released afterwards. On failure the old ones stay.
  RenderResult<void> rebuild(const DeviceRef& device, const RenderTargets& targets);
  // vkCmdBeginRenderPass over the whole framebuffer, contents inline.
  void begin(VkCommandBuffer cmd) const;

  static RenderResult<TargetFramebuffer> make_framebuffer(const DeviceRef& device, PassKind kind,
                                                          VkRenderPass render_pass, const RenderTargets& targets);

 protected:
  static RenderResult<TargetPass> create_kind(const DeviceRef& device, PassKind kind, const RenderTargets& targets,
                                              bool reversed_depth);

  Shared<VkRenderPass> render_pass_;
  TargetFramebuffer fb_;
  std::vector<VkClearValue> clear_values_;
  PassKind kind_ = PassKind::Geometry;
};

// A pass that writes the swapchain image: one framebuffer per image.
class SwapchainPass {
 public:
  VkRenderPass render_pass() const { return render_pass_->handle(); }
  const Shared<VkRenderPass>& shared_render_pass() const { return render_pass_; }
  size_t framebuffer_count() const { return framebuffers_.size(); }
  VkFramebuffer framebuffer(size_t index) const { return framebuffers_.at(index)->handle(); }
  VkExtent2D extent() const { return extent_; }
  const std::vector<VkClearValue>& clear_values() const { return clear_values_; }

  // Records the pass over the framebuffer of swapchain image `image_index`;
  // an index beyond the framebuffers is a broken invariant (it comes from
  // image acquisition).
  void begin(VkCommandBuffer cmd, uint32_t image_index) const;

 protected:
  Shared<VkRenderPass> render_pass_;
  std::vector<Shared<VkImageView>> swapchain_views_;
  std::vector<Shared<VkFramebuffer>> framebuffers_;
  std::vector<VkClearValue> clear_values_;
  VkExtent2D extent_{};
};

}  // namespace detail

class GeometryPass : public detail::TargetPass {
 public:
  // `reversed_depth` fixes the depth clear (0.0 reversed, else 1.0).
  static RenderResult<GeometryPass> create(const DeviceRef& device, const RenderTargets& targets,
                                           bool reversed_depth);
  VkClearValue depth_clear() const { return clear_values_[0]; }
};

class ShadingPass : public detail::TargetPass {
 public:
  static RenderResult<ShadingPass> create(const DeviceRef& device, const RenderTargets& targets);
};

class TransparencyPass : public detail::TargetPass {
 public:
  static RenderResult<TransparencyPass> create(const DeviceRef& device, const RenderTargets& targets);
};

// Reads the shading target, writes the cleared blur target.
class Blur1Pass : public detail::TargetPass {
 public:
  static RenderResult<Blur1Pass> create(const DeviceRef& device, const RenderTargets& targets);
};

// Reads the blur target, draws on top of the kept shading target.
class Blur2Pass : public detail::TargetPass {
 public:
  static RenderResult<Blur2Pass> create(const DeviceRef& device, const RenderTargets& targets);
};

class PostPass : public detail::SwapchainPass {
 public:
  // An empty image list is a broken invariant (a swapchain has an image).
  static RenderResult<PostPass> create(const DeviceRef& device, const RenderTargets& targets,
                                       const SwapchainImages& swapchain);
  // One view of the shading target shared by every framebuffer, then one
  // view and framebuffer per swapchain image.
  static RenderResult<PostPass> make_framebuffers(const DeviceRef& device, const Shared<VkRenderPass>& render_pass,
                                                  const RenderTargets& targets, const SwapchainImages& swapchain);
  RenderResult<void> rebuild(const DeviceRef& device, const RenderTargets& targets, const SwapchainImages& swapchain);

  const Shared<VkImageView>& shading_view() const { return shading_view_; }

 private:
  Shared<VkImageView> shading_view_;
};

class UiPass : public detail::SwapchainPass {
 public:
  static RenderResult<UiPass> create(const DeviceRef& device, const SwapchainImages& swapchain);
  static RenderResult<UiPass> make_framebuffers(const DeviceRef& device, const Shared<VkRenderPass>& render_pass,
                                                const SwapchainImages& swapchain);
  RenderResult<void> rebuild(const DeviceRef& device, const SwapchainImages& swapchain);
};

}  // namespace ostrel_render
