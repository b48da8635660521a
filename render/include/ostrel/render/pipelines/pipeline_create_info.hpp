// What the pipeline builder hands to Vulkan, as a pure function of the
// caller's choices: the render pass, set layouts, shaders, vertex input,
// topology, culling, depth mode and one blend mode per colour attachment.
// Everything else is fixed here. Viewport and scissor are always dynamic, so
// a swapchain rebuild never makes a pipeline stale.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ostrel/render/vk.hpp"

namespace ostrel_render {

enum class BlendMode : uint32_t { Off = 0, Alpha = 1, PremultipliedAlpha = 2, Additive = 3 };

struct DepthTestWrite {
  bool test;
  bool write;
};
// Absent: the pipeline has no depth-stencil state.
using DepthMode = std::optional<DepthTestWrite>;

// Specialization data in the Vulkan form.
struct Specialization {
  std::vector<VkSpecializationMapEntry> entries;
  std::vector<uint8_t> data;
};

struct VertexInput {
  std::vector<VkVertexInputBindingDescription> bindings;
  std::vector<VkVertexInputAttributeDescription> attributes;
};

// Everything Pipeline::create takes besides the device, in its order.
struct PipelineSettings {
  VkViewport viewport{};  // overridden by the dynamic state while recording
  VkRect2D scissor{};     // likewise
  bool reversed_depth = true;
  VkRenderPass render_pass = VK_NULL_HANDLE;  // the pipeline uses its subpass 0
  std::vector<VkDescriptorSetLayout> set_layouts;
  VkShaderModule vertex_module = VK_NULL_HANDLE;  // null: no vertex stage
  std::optional<Specialization> vertex_specialization;
  VkShaderModule fragment_module = VK_NULL_HANDLE;  // null: no fragment stage
  std::optional<Specialization> fragment_specialization;
  std::optional<VertexInput> vertex_input;
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkCullModeFlags cull_mode = VK_CULL_MODE_NONE;
  VkFrontFace front_face = VK_FRONT_FACE_CLOCKWISE;
  DepthMode depth;
  // One per colour attachment of the subpass; empty: no colour-blend state.
  std::vector<BlendMode> blend;
};

// The attachment state of one blend mode. Alpha is never written, so every
// attachment keeps the alpha its render pass cleared or loaded.
VkPipelineColorBlendAttachmentState blend_attachment_state(BlendMode mode);

// All create-info structures of one pipeline, computed without a device.
// The Vulkan structures point into this object, so it neither copies nor
// moves; keep it alive while they are used.
class PipelineCreateInfo {
 public:
  explicit PipelineCreateInfo(const PipelineSettings& settings);
  PipelineCreateInfo(const PipelineCreateInfo&) = delete;
  PipelineCreateInfo& operator=(const PipelineCreateInfo&) = delete;

  const VkPipelineLayoutCreateInfo& layout_info() const { return layout_info_; }
  // The pipeline create info for a given layout (made from layout_info()).
  VkGraphicsPipelineCreateInfo pipeline_info(VkPipelineLayout layout) const;

  const std::vector<VkPipelineShaderStageCreateInfo>& stages() const { return stages_; }
  const VkPipelineVertexInputStateCreateInfo& vertex_input() const { return vertex_input_; }
  const VkPipelineInputAssemblyStateCreateInfo& input_assembly() const { return input_assembly_; }
  const VkPipelineViewportStateCreateInfo& viewport_state() const { return viewport_state_; }
  const VkPipelineRasterizationStateCreateInfo& rasterization() const { return rasterization_; }
  const VkPipelineMultisampleStateCreateInfo& multisample() const { return multisample_; }
  // Null when the depth mode is absent.
  const VkPipelineDepthStencilStateCreateInfo* depth_stencil() const {
    return has_depth_ ? &depth_stencil_ : nullptr;
  }
  // Null when the blend list is empty.
  const VkPipelineColorBlendStateCreateInfo* color_blend() const { return has_blend_ ? &color_blend_ : nullptr; }
  const VkPipelineDynamicStateCreateInfo& dynamic_state() const { return dynamic_state_; }

 private:
  PipelineSettings settings_;
  VkPipelineLayoutCreateInfo layout_info_{};
  std::vector<VkSpecializationInfo> specializations_;
  std::vector<VkPipelineShaderStageCreateInfo> stages_;
  VkPipelineVertexInputStateCreateInfo vertex_input_{};
  VkPipelineInputAssemblyStateCreateInfo input_assembly_{};
  VkPipelineViewportStateCreateInfo viewport_state_{};
  VkPipelineRasterizationStateCreateInfo rasterization_{};
  VkPipelineMultisampleStateCreateInfo multisample_{};
  bool has_depth_ = false;
  VkPipelineDepthStencilStateCreateInfo depth_stencil_{};
  std::vector<VkPipelineColorBlendAttachmentState> blend_attachments_;
  bool has_blend_ = false;
  VkPipelineColorBlendStateCreateInfo color_blend_{};
  std::vector<VkDynamicState> dynamic_states_;
  VkPipelineDynamicStateCreateInfo dynamic_state_{};
};

}  // namespace ostrel_render
