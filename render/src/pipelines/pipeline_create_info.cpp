/*
 * Turns a PipelineSettings into the Vulkan structures a graphics pipeline needs. The constructor
 * copies the settings and fills one member per state block; layout_info gives the layout create
 * info, and pipeline_info joins the blocks with a layout handle. The blocks hold pointers into
 * this object's own fields, including the copied settings, so the object must stay in place and
 * alive until the pipeline has been created.
 */
#include "ostrel/render/pipelines/pipeline_create_info.hpp"

namespace ostrel_render {

// Starts from plain alpha blending, src*a + dst*(1-a), and each mode changes only what differs.
// PremultipliedAlpha gives src + dst*(1-a). Additive gives src + dst, so 0.2 over 0.5 gives 0.7.
VkPipelineColorBlendAttachmentState blend_attachment_state(BlendMode mode) {
  VkPipelineColorBlendAttachmentState s{};
  s.blendEnable = VK_TRUE;
  s.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
  s.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  s.colorBlendOp = VK_BLEND_OP_ADD;
  // The alpha factors only matter for the blend equation, since the write mask below never writes
  // alpha.
  s.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
  s.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
  s.alphaBlendOp = VK_BLEND_OP_ADD;
  // Never A: the attachment keeps the alpha its render pass cleared or loaded.
  s.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;
  switch (mode) {
    case BlendMode::Off:
      s.blendEnable = VK_FALSE;
      break;
    case BlendMode::Alpha:
      break;
    case BlendMode::PremultipliedAlpha:
      s.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
      break;
    case BlendMode::Additive:
      s.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
      s.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
      break;
  }
  return s;
}

PipelineCreateInfo::PipelineCreateInfo(const PipelineSettings& settings) : settings_(settings) {
  const PipelineSettings& s = settings_;

  layout_info_.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  layout_info_.flags = 0;
  layout_info_.setLayoutCount = static_cast<uint32_t>(s.set_layouts.size());
  layout_info_.pSetLayouts = s.set_layouts.empty() ? nullptr : s.set_layouts.data();
  layout_info_.pushConstantRangeCount = 0;
  layout_info_.pPushConstantRanges = nullptr;

  // Reserve first: the stages point into this vector.
  specializations_.reserve(2);
  auto add_stage = [&](VkShaderStageFlagBits stage, VkShaderModule module, const std::optional<Specialization>& spec) {
    // A null module leaves out that stage altogether, together with its specialization.
    if (module == VK_NULL_HANDLE) return;
    VkPipelineShaderStageCreateInfo st{};
    st.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    st.flags = 0;
    st.stage = stage;
    st.module = module;
    st.pName = "main";
    st.pSpecializationInfo = nullptr;
    if (spec.has_value()) {
      VkSpecializationInfo info{};
      info.mapEntryCount = static_cast<uint32_t>(spec->entries.size());
      info.pMapEntries = spec->entries.empty() ? nullptr : spec->entries.data();
      info.dataSize = spec->data.size();
      info.pData = spec->data.empty() ? nullptr : spec->data.data();
      specializations_.push_back(info);
      st.pSpecializationInfo = &specializations_.back();
    }
    stages_.push_back(st);
  };
  add_stage(VK_SHADER_STAGE_VERTEX_BIT, s.vertex_module, s.vertex_specialization);
  add_stage(VK_SHADER_STAGE_FRAGMENT_BIT, s.fragment_module, s.fragment_specialization);

  vertex_input_.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  vertex_input_.flags = 0;
  if (s.vertex_input.has_value()) {
    const VertexInput& vi = *s.vertex_input;
    vertex_input_.vertexBindingDescriptionCount = static_cast<uint32_t>(vi.bindings.size());
    vertex_input_.pVertexBindingDescriptions = vi.bindings.empty() ? nullptr : vi.bindings.data();
    vertex_input_.vertexAttributeDescriptionCount = static_cast<uint32_t>(vi.attributes.size());
    vertex_input_.pVertexAttributeDescriptions = vi.attributes.empty() ? nullptr : vi.attributes.data();
  }

  input_assembly_.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  input_assembly_.flags = 0;
  input_assembly_.topology = s.topology;
  input_assembly_.primitiveRestartEnable = VK_FALSE;

  viewport_state_.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  viewport_state_.flags = 0;
  viewport_state_.viewportCount = 1;
  // These point at settings_, the copy, not at the caller's settings. Viewport and scissor are
  // dynamic states below, so only the count of 1 is fixed here; the rectangles come from the
  // command buffer.
  viewport_state_.pViewports = &s.viewport;
  viewport_state_.scissorCount = 1;
  viewport_state_.pScissors = &s.scissor;

  rasterization_.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  rasterization_.flags = 0;
  rasterization_.depthClampEnable = VK_FALSE;
  rasterization_.rasterizerDiscardEnable = VK_FALSE;
  rasterization_.polygonMode = VK_POLYGON_MODE_FILL;
  rasterization_.cullMode = s.cull_mode;
  rasterization_.frontFace = s.front_face;
  rasterization_.depthBiasEnable = VK_FALSE;
  rasterization_.depthBiasConstantFactor = 0.0f;
  rasterization_.depthBiasClamp = 0.0f;
  rasterization_.depthBiasSlopeFactor = 0.0f;
  rasterization_.lineWidth = 1.0f;

  multisample_.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  multisample_.flags = 0;
  multisample_.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  multisample_.sampleShadingEnable = VK_FALSE;
  multisample_.minSampleShading = 0.0f;
  multisample_.pSampleMask = nullptr;
  multisample_.alphaToCoverageEnable = VK_FALSE;
  multisample_.alphaToOneEnable = VK_FALSE;

  // has_depth_ and has_blend_ record whether these blocks were filled in, for the depth_stencil()
  // and color_blend() used by pipeline_info.
  if (s.depth.has_value()) {
    has_depth_ = true;
    depth_stencil_.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth_stencil_.flags = 0;
    depth_stencil_.depthTestEnable = s.depth->test ? VK_TRUE : VK_FALSE;
    depth_stencil_.depthWriteEnable = s.depth->write ? VK_TRUE : VK_FALSE;
    // With a reversed depth buffer, a fragment at 0.8 passes over a stored 0.5; otherwise it
    // fails.
    depth_stencil_.depthCompareOp = s.reversed_depth ? VK_COMPARE_OP_GREATER_OR_EQUAL : VK_COMPARE_OP_LESS_OR_EQUAL;
    depth_stencil_.depthBoundsTestEnable = VK_FALSE;
    // The depth bounds test is disabled, so these two values have no effect.
    depth_stencil_.minDepthBounds = s.reversed_depth ? 1.0f : 0.0f;
    depth_stencil_.maxDepthBounds = s.reversed_depth ? 0.0f : 1.0f;
    depth_stencil_.stencilTestEnable = VK_FALSE;
    VkStencilOpState face{};
    face.failOp = VK_STENCIL_OP_KEEP;
    face.passOp = VK_STENCIL_OP_KEEP;
    face.depthFailOp = VK_STENCIL_OP_KEEP;
    face.compareOp = VK_COMPARE_OP_ALWAYS;
    face.compareMask = 0;
    face.writeMask = 0;
    face.reference = 0;
    depth_stencil_.front = face;
    depth_stencil_.back = face;
  }

  if (!s.blend.empty()) {
    has_blend_ = true;
    // One blend state per entry, in order, and each entry should match a colour attachment of the
    // render pass's subpass 0.
    for (BlendMode mode : s.blend) blend_attachments_.push_back(blend_attachment_state(mode));
    color_blend_.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    color_blend_.flags = 0;
    color_blend_.logicOpEnable = VK_FALSE;
    // Ignored because logic ops are disabled.
    color_blend_.logicOp = VK_LOGIC_OP_COPY;
    color_blend_.attachmentCount = static_cast<uint32_t>(blend_attachments_.size());
    color_blend_.pAttachments = blend_attachments_.data();
    for (float& c : color_blend_.blendConstants) c = 0.0f;
  }

  dynamic_states_ = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  dynamic_state_.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dynamic_state_.flags = 0;
  dynamic_state_.dynamicStateCount = static_cast<uint32_t>(dynamic_states_.size());
  dynamic_state_.pDynamicStates = dynamic_states_.data();
}

VkGraphicsPipelineCreateInfo PipelineCreateInfo::pipeline_info(VkPipelineLayout layout) const {
  VkGraphicsPipelineCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info.flags = 0;
  info.stageCount = static_cast<uint32_t>(stages_.size());
  info.pStages = stages_.empty() ? nullptr : stages_.data();
  info.pVertexInputState = &vertex_input_;
  info.pInputAssemblyState = &input_assembly_;
  info.pTessellationState = nullptr;
  info.pViewportState = &viewport_state_;
  info.pRasterizationState = &rasterization_;
  info.pMultisampleState = &multisample_;
  info.pDepthStencilState = depth_stencil();
  info.pColorBlendState = color_blend();
  info.pDynamicState = &dynamic_state_;
  info.layout = layout;
  info.renderPass = settings_.render_pass;
  info.subpass = 0;
  info.basePipelineHandle = VK_NULL_HANDLE;
  // No derivative flag is set, so neither base pipeline field is used.
  info.basePipelineIndex = -1;
  return info;
}

}  // namespace ostrel_render
