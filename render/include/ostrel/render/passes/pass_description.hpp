// The seven fixed render passes of a frame as plain data: attachments,
// subpass references, dependencies and clear values. The pass objects
// (passes.hpp) create their Vulkan render passes from these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ostrel/render/passes/target_description.hpp"
#include "ostrel/render/vk.hpp"

namespace ostrel_render {

// In frame order.
enum class PassKind : uint32_t { Geometry, Shading, Transparency, Blur1, Blur2, Post, Ui };

inline constexpr std::array<PassKind, 7> kPassOrder = {PassKind::Geometry, PassKind::Shading, PassKind::Transparency,
                                                       PassKind::Blur1,    PassKind::Blur2,   PassKind::Post,
                                                       PassKind::Ui};

std::string_view pass_name(PassKind kind);

struct PassDescription {
  // Initial layout equals final layout in every attachment: passes never
  // change a layout, the explicit target barriers do.
  std::vector<VkAttachmentDescription> attachments;
  std::vector<VkAttachmentReference> input_refs;
  std::vector<VkAttachmentReference> color_refs;
  std::optional<VkAttachmentReference> depth_ref;
  std::vector<VkSubpassDependency> dependencies;
  // One per attachment, in attachment order.
  std::vector<VkClearValue> clear_values;
};

// The full-screen passes (shading, blur1, blur2, post) sample images that
// are also their own input attachments, and the pass then stores those
// attachments (a store is a write, also DONT_CARE). Each of these passes
// declares a dependency of its subpass on itself from the fragment shader's
// reads to the stores, and follows its full-screen draw with a matching
// execution barrier (record_reads_before_stores). Both are by region
// (VK_DEPENDENCY_BY_REGION_BIT): the store of a framebuffer region waits for
// the reads made by the fragments of that same region, not for every read
// of the pass. A fragment that samples pixels other than its own (the blur
// passes read their neighbours) is not ordered by them before the stores of
// those pixels.
inline constexpr VkPipelineStageFlags kSampledReadStage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
inline constexpr VkPipelineStageFlags kAttachmentStoreStages =
    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
VkSubpassDependency reads_before_stores_dependency();
// The execution barrier inside a full-screen pass, after its draw.
void record_reads_before_stores(VkCommandBuffer cmd);

// The depth clear of the geometry pass: 0.0 with a reversed depth buffer
// (1.0 near, 0.0 far), else 1.0; stencil 0.
VkClearValue geometry_depth_clear(bool reversed_depth);

// `swapchain_format` is used by the post and ui passes only, `reversed_depth`
// by the geometry pass only.
PassDescription describe_pass(PassKind kind, VkFormat swapchain_format, bool reversed_depth);

// The render target held by each attachment of a pass, in attachment order;
// absent for the swapchain image (post and ui).
std::vector<std::optional<Target>> pass_attachment_targets(PassKind kind);

// Creates the render pass of a description (one subpass, graphics).
VkResult create_render_pass(VkDevice device, const PassDescription& desc, VkRenderPass* out);

}  // namespace ostrel_render
