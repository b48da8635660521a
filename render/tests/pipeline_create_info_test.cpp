/*
 * Checks how PipelineCreateInfo turns a PipelineSettings into the Vulkan structures for a graphics
 * pipeline and its layout. blend_attachment_state maps one BlendMode to one colour attachment
 * state. The constructor builds stage, vertex-input, depth-stencil, colour-blend, layout and fixed
 * state, and pipeline_info(layout) assembles a VkGraphicsPipelineCreateInfo whose pointers refer
 * back to the object's own members. Parameterised suites cover the four blend modes and each depth
 * mode in both depth directions; plain tests cover fixed state, stage order, vertex input and the
 * layout.
 */
#include "ostrel/render/pipelines/pipeline_create_info.hpp"

#include <gtest/gtest.h>

namespace ostrel_render {
namespace {

constexpr VkColorComponentFlags kRgb = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT;

struct BlendCase {
  BlendMode mode;
  VkBool32 enable;
  VkBlendFactor src_color;
  VkBlendFactor dst_color;
};

class BlendModeTest : public ::testing::TestWithParam<BlendCase> {};

TEST_P(BlendModeTest, AttachmentStateFollowsTheMode) {
  const BlendCase& c = GetParam();
  const VkPipelineColorBlendAttachmentState s = blend_attachment_state(c.mode);
  EXPECT_EQ(s.blendEnable, c.enable);
  EXPECT_EQ(s.srcColorBlendFactor, c.src_color);
  EXPECT_EQ(s.dstColorBlendFactor, c.dst_color);
  // Only blendEnable and the colour factors vary by mode. The alpha channel always uses ONE and
  // ZERO with ADD, so source alpha passes straight through whenever blending is on.
  EXPECT_EQ(s.colorBlendOp, VK_BLEND_OP_ADD);
  EXPECT_EQ(s.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
  EXPECT_EQ(s.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
  EXPECT_EQ(s.alphaBlendOp, VK_BLEND_OP_ADD);
  // Alpha is never written, whatever the mode.
  EXPECT_EQ(s.colorWriteMask, kRgb);
}

// Off still expects SRC_ALPHA and ONE_MINUS_SRC_ALPHA as colour factors, just with blendEnable
// false, so the factors of a disabled attachment are checked too.
INSTANTIATE_TEST_SUITE_P(
    AllModes, BlendModeTest,
    ::testing::Values(
        BlendCase{BlendMode::Off, VK_FALSE, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
        BlendCase{BlendMode::Alpha, VK_TRUE, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
        BlendCase{BlendMode::PremultipliedAlpha, VK_TRUE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
        BlendCase{BlendMode::Additive, VK_TRUE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE}));

// Settings shared by the tests: a 640x480 viewport and scissor, distinct handle values so each can
// be traced to the field it lands in, both shader modules set, and one colour attachment with
// blending off.
PipelineSettings base_settings() {
  PipelineSettings s;
  // minDepth 1 and maxDepth 0 are passed through as given; the fixed-state test reads minDepth
  // back as 1.
  s.viewport = VkViewport{0.0f, 0.0f, 640.0f, 480.0f, 1.0f, 0.0f};
  s.scissor = VkRect2D{{0, 0}, {640, 480}};
  s.render_pass = reinterpret_cast<VkRenderPass>(uintptr_t{0x1000});
  s.vertex_module = reinterpret_cast<VkShaderModule>(uintptr_t{0x2000});
  s.fragment_module = reinterpret_cast<VkShaderModule>(uintptr_t{0x3000});
  s.blend = {BlendMode::Off};
  return s;
}

// When has_state is false no depth-stencil state is expected, and compare and the bounds are not
// read. min_bound and max_bound follow the depth direction.
struct DepthCase {
  const char* name;
  bool reversed;
  DepthMode depth;
  bool has_state;
  VkCompareOp compare;
  float min_bound, max_bound;
};

class DepthModeTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthModeTest, DepthStencilStateFollowsModeAndDirection) {
  const DepthCase& c = GetParam();
  PipelineSettings s = base_settings();
  s.reversed_depth = c.reversed;
  s.depth = c.depth;
  const PipelineCreateInfo info(s);
  const VkGraphicsPipelineCreateInfo gp = info.pipeline_info(VK_NULL_HANDLE);
  // Without a DepthMode the create info carries a null depth-stencil pointer, not a disabled
  // state.
  if (!c.has_state) {
    EXPECT_EQ(info.depth_stencil(), nullptr);
    EXPECT_EQ(gp.pDepthStencilState, nullptr);
    return;
  }
  const VkPipelineDepthStencilStateCreateInfo* d = info.depth_stencil();
  ASSERT_NE(d, nullptr);
  // pipeline_info must point at the very object depth_stencil returns, so info must stay alive as
  // long as gp is used.
  EXPECT_EQ(gp.pDepthStencilState, d);
  EXPECT_EQ(d->sType, VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
  EXPECT_EQ(d->flags, 0u);
  EXPECT_EQ(d->depthTestEnable, c.depth->test ? VK_TRUE : VK_FALSE);
  EXPECT_EQ(d->depthWriteEnable, c.depth->write ? VK_TRUE : VK_FALSE);
  // Reversed depth flips both the compare op and the bounds: GREATER_OR_EQUAL with min 1 and max
  // 0, against LESS_OR_EQUAL with 0 and 1. The bounds test itself stays disabled.
  EXPECT_EQ(d->depthCompareOp, c.compare);
  EXPECT_EQ(d->depthBoundsTestEnable, VK_FALSE);
  EXPECT_EQ(d->minDepthBounds, c.min_bound);
  EXPECT_EQ(d->maxDepthBounds, c.max_bound);
  EXPECT_EQ(d->stencilTestEnable, VK_FALSE);
  // Stencil testing is off, and both faces carry the same KEEP/ALWAYS state with zero masks and
  // reference.
  for (const VkStencilOpState* f : {&d->front, &d->back}) {
    EXPECT_EQ(f->failOp, VK_STENCIL_OP_KEEP);
    EXPECT_EQ(f->passOp, VK_STENCIL_OP_KEEP);
    EXPECT_EQ(f->depthFailOp, VK_STENCIL_OP_KEEP);
    EXPECT_EQ(f->compareOp, VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(f->compareMask, 0u);
    EXPECT_EQ(f->writeMask, 0u);
    EXPECT_EQ(f->reference, 0u);
  }
}

// Each case's name field becomes the test name, so a failure shows which mode and direction broke.
INSTANTIATE_TEST_SUITE_P(
    Modes, DepthModeTest,
    ::testing::Values(
        DepthCase{"ReversedTestWrite", true, DepthTestWrite{true, true}, true, VK_COMPARE_OP_GREATER_OR_EQUAL, 1.0f,
                  0.0f},
        DepthCase{"ForwardTestWrite", false, DepthTestWrite{true, true}, true, VK_COMPARE_OP_LESS_OR_EQUAL, 0.0f,
                  1.0f},
        // The transparency pass: tests against the geometry's depth, keeps it.
        DepthCase{"ReversedTestOnly", true, DepthTestWrite{true, false}, true, VK_COMPARE_OP_GREATER_OR_EQUAL, 1.0f,
                  0.0f},
        DepthCase{"ForwardWriteOnly", false, DepthTestWrite{false, true}, true, VK_COMPARE_OP_LESS_OR_EQUAL, 0.0f,
                  1.0f},
        DepthCase{"AbsentReversed", true, std::nullopt, false, VK_COMPARE_OP_NEVER, 0.0f, 0.0f},
        DepthCase{"AbsentForward", false, std::nullopt, false, VK_COMPARE_OP_NEVER, 0.0f, 0.0f}),
    [](const ::testing::TestParamInfo<DepthCase>& i) { return std::string(i.param.name); });

// Only topology, cull mode, front face, viewport and scissor come from the settings. Polygon fill,
// one sample, no depth bias or clamp, line width 1 and no primitive restart are fixed.
TEST(PipelineCreateInfoTest, FixedStateIsAlwaysTheSame) {
  PipelineSettings s = base_settings();
  s.topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
  s.cull_mode = VK_CULL_MODE_BACK_BIT;
  s.front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  const PipelineCreateInfo info(s);

  const auto& ia = info.input_assembly();
  EXPECT_EQ(ia.flags, 0u);
  EXPECT_EQ(ia.topology, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP);
  EXPECT_EQ(ia.primitiveRestartEnable, VK_FALSE);

  const auto& vp = info.viewport_state();
  ASSERT_EQ(vp.viewportCount, 1u);
  ASSERT_EQ(vp.scissorCount, 1u);
  EXPECT_EQ(vp.pViewports->width, 640.0f);
  EXPECT_EQ(vp.pViewports->minDepth, 1.0f);
  EXPECT_EQ(vp.pScissors->extent.height, 480u);

  const auto& rs = info.rasterization();
  EXPECT_EQ(rs.depthClampEnable, VK_FALSE);
  EXPECT_EQ(rs.rasterizerDiscardEnable, VK_FALSE);
  EXPECT_EQ(rs.polygonMode, VK_POLYGON_MODE_FILL);
  EXPECT_EQ(rs.cullMode, static_cast<VkCullModeFlags>(VK_CULL_MODE_BACK_BIT));
  EXPECT_EQ(rs.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
  EXPECT_EQ(rs.depthBiasEnable, VK_FALSE);
  EXPECT_EQ(rs.depthBiasConstantFactor, 0.0f);
  EXPECT_EQ(rs.depthBiasClamp, 0.0f);
  EXPECT_EQ(rs.depthBiasSlopeFactor, 0.0f);
  EXPECT_EQ(rs.lineWidth, 1.0f);

  const auto& ms = info.multisample();
  EXPECT_EQ(ms.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
  EXPECT_EQ(ms.sampleShadingEnable, VK_FALSE);
  EXPECT_EQ(ms.minSampleShading, 0.0f);
  EXPECT_EQ(ms.pSampleMask, nullptr);
  EXPECT_EQ(ms.alphaToCoverageEnable, VK_FALSE);
  EXPECT_EQ(ms.alphaToOneEnable, VK_FALSE);

  const auto& dyn = info.dynamic_state();
  // Viewport and scissor are dynamic, in this order, so command recording must set them; the baked
  // values in viewport_state are not what the draw uses.
  ASSERT_EQ(dyn.dynamicStateCount, 2u);
  EXPECT_EQ(dyn.pDynamicStates[0], VK_DYNAMIC_STATE_VIEWPORT);
  EXPECT_EQ(dyn.pDynamicStates[1], VK_DYNAMIC_STATE_SCISSOR);

  const auto layout = reinterpret_cast<VkPipelineLayout>(uintptr_t{0x4000});
  const VkGraphicsPipelineCreateInfo gp = info.pipeline_info(layout);
  EXPECT_EQ(gp.flags, 0u);
  EXPECT_EQ(gp.layout, layout);
  EXPECT_EQ(gp.renderPass, s.render_pass);
  EXPECT_EQ(gp.subpass, 0u);
  EXPECT_EQ(gp.basePipelineHandle, VK_NULL_HANDLE);
  // A null base handle with index -1 means the pipeline is not derived from another.
  EXPECT_EQ(gp.basePipelineIndex, -1);
  EXPECT_EQ(gp.pTessellationState, nullptr);
  // Pointer equality shows pipeline_info refers to the object's own members rather than to copies.
  EXPECT_EQ(gp.pDynamicState, &info.dynamic_state());
  EXPECT_EQ(gp.pInputAssemblyState, &info.input_assembly());
}

// An empty blend list leaves pColorBlendState null. Otherwise there is one attachment state per
// entry, in list order.
TEST(PipelineCreateInfoTest, ColourBlendListGivesOneStatePerAttachmentOrNone) {
  PipelineSettings s = base_settings();
  s.blend = {};
  {
    const PipelineCreateInfo info(s);
    EXPECT_EQ(info.color_blend(), nullptr);
    EXPECT_EQ(info.pipeline_info(VK_NULL_HANDLE).pColorBlendState, nullptr);
  }
  // The geometry pass's three g-buffers.
  s.blend = {BlendMode::Off, BlendMode::Additive, BlendMode::Off};
  const PipelineCreateInfo info(s);
  const VkPipelineColorBlendStateCreateInfo* cb = info.color_blend();
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->logicOpEnable, VK_FALSE);
  EXPECT_EQ(cb->logicOp, VK_LOGIC_OP_COPY);
  // Logic op off with COPY and zero blend constants are fixed, whatever the list holds.
  for (float c : cb->blendConstants) EXPECT_EQ(c, 0.0f);
  ASSERT_EQ(cb->attachmentCount, 3u);
  EXPECT_EQ(cb->pAttachments[0].blendEnable, VK_FALSE);
  EXPECT_EQ(cb->pAttachments[1].blendEnable, VK_TRUE);
  EXPECT_EQ(cb->pAttachments[1].dstColorBlendFactor, VK_BLEND_FACTOR_ONE);
  // The RGB-only write mask applies to Off attachments as well.
  EXPECT_EQ(cb->pAttachments[2].colorWriteMask, kRgb);
}

// Stages come out vertex first, then fragment, each with entry point main. A specialization is
// attached only to the stage that was given one.
TEST(PipelineCreateInfoTest, StagesAndSpecializationInOrder) {
  PipelineSettings s = base_settings();
  // Two 4-byte map entries for constants 0 and 1, at offsets 0 and 4, over 8 bytes of data.
  s.fragment_specialization = Specialization{{{0, 0, 4}, {1, 4, 4}}, std::vector<uint8_t>(8, 0x3f)};
  const PipelineCreateInfo info(s);
  ASSERT_EQ(info.stages().size(), 2u);
  const auto& vs = info.stages()[0];
  const auto& fs = info.stages()[1];
  EXPECT_EQ(vs.stage, VK_SHADER_STAGE_VERTEX_BIT);
  EXPECT_EQ(vs.module, s.vertex_module);
  EXPECT_STREQ(vs.pName, "main");
  EXPECT_EQ(vs.pSpecializationInfo, nullptr);
  EXPECT_EQ(fs.stage, VK_SHADER_STAGE_FRAGMENT_BIT);
  EXPECT_EQ(fs.module, s.fragment_module);
  EXPECT_STREQ(fs.pName, "main");
  ASSERT_NE(fs.pSpecializationInfo, nullptr);
  EXPECT_EQ(fs.pSpecializationInfo->mapEntryCount, 2u);
  EXPECT_EQ(fs.pSpecializationInfo->pMapEntries[1].offset, 4u);
  EXPECT_EQ(fs.pSpecializationInfo->dataSize, 8u);

  // Only a vertex stage when no fragment module is given.
  s.fragment_module = VK_NULL_HANDLE;
  s.vertex_specialization = Specialization{{{0, 0, 4}}, std::vector<uint8_t>(4, 0)};
  const PipelineCreateInfo vertex_only(s);
  ASSERT_EQ(vertex_only.stages().size(), 1u);
  EXPECT_EQ(vertex_only.stages()[0].stage, VK_SHADER_STAGE_VERTEX_BIT);
  ASSERT_NE(vertex_only.stages()[0].pSpecializationInfo, nullptr);
  EXPECT_EQ(vertex_only.pipeline_info(VK_NULL_HANDLE).stageCount, 1u);
}

// With no VertexInput both description counts are zero. Otherwise bindings and attributes are
// passed on unchanged and in order.
TEST(PipelineCreateInfoTest, VertexInputPassedUnchangedOrEmpty) {
  PipelineSettings s = base_settings();
  {
    const PipelineCreateInfo info(s);
    EXPECT_EQ(info.vertex_input().vertexBindingDescriptionCount, 0u);
    EXPECT_EQ(info.vertex_input().vertexAttributeDescriptionCount, 0u);
  }
  // Binding 1 advances per instance with a 16-byte stride. The attribute at location 3 reads
  // binding 1 at offset 8.
  s.vertex_input = VertexInput{{{0, 32, VK_VERTEX_INPUT_RATE_VERTEX}, {1, 16, VK_VERTEX_INPUT_RATE_INSTANCE}},
                               {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {3, 1, VK_FORMAT_R32G32_SFLOAT, 8}}};
  const PipelineCreateInfo info(s);
  const auto& vi = info.vertex_input();
  ASSERT_EQ(vi.vertexBindingDescriptionCount, 2u);
  EXPECT_EQ(vi.pVertexBindingDescriptions[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
  EXPECT_EQ(vi.pVertexBindingDescriptions[0].stride, 32u);
  ASSERT_EQ(vi.vertexAttributeDescriptionCount, 2u);
  EXPECT_EQ(vi.pVertexAttributeDescriptions[1].location, 3u);
  EXPECT_EQ(vi.pVertexAttributeDescriptions[1].offset, 8u);
}

// Set layouts keep their order, since array position is the set number shaders use. No
// push-constant ranges are requested.
TEST(PipelineCreateInfoTest, LayoutHasTheSetsInOrderAndNoPushConstants) {
  PipelineSettings s = base_settings();
  s.set_layouts = {reinterpret_cast<VkDescriptorSetLayout>(uintptr_t{0x10}),
                   reinterpret_cast<VkDescriptorSetLayout>(uintptr_t{0x20})};
  const PipelineCreateInfo info(s);
  const auto& l = info.layout_info();
  EXPECT_EQ(l.flags, 0u);
  ASSERT_EQ(l.setLayoutCount, 2u);
  EXPECT_EQ(l.pSetLayouts[0], s.set_layouts[0]);
  EXPECT_EQ(l.pSetLayouts[1], s.set_layouts[1]);
  EXPECT_EQ(l.pushConstantRangeCount, 0u);
  EXPECT_EQ(l.pPushConstantRanges, nullptr);
}

}  // namespace
}  // namespace ostrel_render
