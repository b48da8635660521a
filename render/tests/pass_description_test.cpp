/*
 * Checks the Vulkan render-pass data that describe_pass builds for each PassKind against
 * hand-written tables. It covers the attachment descriptions, the input, colour and depth
 * references, the subpass dependencies and the clear values, for a given swapchain format and
 * depth direction. A parameterised test compares each pass's attachments and references row by
 * row. A map of expected dependencies is walked in kPassOrder. Further tests tie the geometry
 * depth clear to the reversed flag and check which attachment slots of pass_attachment_targets
 * hold the swapchain image.
 */
#include "ostrel/render/passes/pass_description.hpp"

#include <gtest/gtest.h>

#include <map>

namespace ostrel_render {
namespace {

constexpr VkImageLayout kColor = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kDepth = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
constexpr auto L = VK_ATTACHMENT_LOAD_OP_LOAD;
constexpr auto C = VK_ATTACHMENT_LOAD_OP_CLEAR;
constexpr auto S = VK_ATTACHMENT_STORE_OP_STORE;
constexpr auto D = VK_ATTACHMENT_STORE_OP_DONT_CARE;
constexpr VkFormat kSwap = VK_FORMAT_B8G8R8A8_SRGB;

// One expected attachment. Flags, sample count and stencil ops are the same for every pass and are
// checked in the test body; finalLayout must equal layout.
struct AttachmentRow {
  VkFormat format;
  VkAttachmentLoadOp load;
  VkAttachmentStoreOp store;
  VkImageLayout layout;
};

// Expected shape of one pass; the numbers in inputs, colors and depth are indices into
// attachments.
struct PassCase {
  PassKind kind;
  std::vector<AttachmentRow> attachments;
  std::vector<uint32_t> inputs;
  std::vector<uint32_t> colors;
  int depth;  // -1: none
};

class PassAttachmentsTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassAttachmentsTest, AttachmentsAndSubpassReferences) {
  const PassCase& c = GetParam();
  // The depth direction is fixed to reversed here; the clear-value tests below vary it.
  const PassDescription d = describe_pass(c.kind, kSwap, true);
  ASSERT_EQ(d.attachments.size(), c.attachments.size());
  for (size_t i = 0; i < c.attachments.size(); ++i) {
    SCOPED_TRACE(i);
    const VkAttachmentDescription& a = d.attachments[i];
    EXPECT_EQ(a.flags, 0u);
    EXPECT_EQ(a.format, c.attachments[i].format);
    EXPECT_EQ(a.samples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(a.loadOp, c.attachments[i].load);
    EXPECT_EQ(a.storeOp, c.attachments[i].store);
    EXPECT_EQ(a.stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(a.stencilStoreOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    EXPECT_EQ(a.initialLayout, c.attachments[i].layout);
    // A pass never changes a layout.
    EXPECT_EQ(a.finalLayout, a.initialLayout);
  }
  ASSERT_EQ(d.input_refs.size(), c.inputs.size());
  for (size_t i = 0; i < c.inputs.size(); ++i) {
    EXPECT_EQ(d.input_refs[i].attachment, c.inputs[i]);
    EXPECT_EQ(d.input_refs[i].layout, kRead);
  }
  ASSERT_EQ(d.color_refs.size(), c.colors.size());
  for (size_t i = 0; i < c.colors.size(); ++i) {
    EXPECT_EQ(d.color_refs[i].attachment, c.colors[i]);
    EXPECT_EQ(d.color_refs[i].layout, kColor);
  }
  if (c.depth < 0) {
    EXPECT_FALSE(d.depth_ref.has_value());
  } else {
    ASSERT_TRUE(d.depth_ref.has_value());
    EXPECT_EQ(d.depth_ref->attachment, static_cast<uint32_t>(c.depth));
    EXPECT_EQ(d.depth_ref->layout, kDepth);
  }
  // Every attachment gets a clear value and a target slot, even those with load op LOAD, so index
  // i means the same attachment in all three arrays.
  EXPECT_EQ(d.clear_values.size(), d.attachments.size());
  EXPECT_EQ(pass_attachment_targets(c.kind).size(), d.attachments.size());
}

constexpr VkFormat kD32 = VK_FORMAT_D32_SFLOAT;
constexpr VkFormat kA2 = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
constexpr VkFormat kRgba8 = VK_FORMAT_R8G8B8A8_UNORM;
constexpr VkFormat kF16 = VK_FORMAT_R16G16B16A16_SFLOAT;

// Reading a row: Shading loads the four geometry outputs in read-only layout as input attachments
// 0 to 3. It discards the three colour ones (D) but stores depth (S), which Transparency loads as
// its depth attachment. It clears its F16 output at index 4. Test names come from pass_name, so
// each row reports under its pass.
INSTANTIATE_TEST_SUITE_P(
    SevenPasses, PassAttachmentsTest,
    ::testing::Values(
        PassCase{PassKind::Geometry,
                 {{kD32, C, S, kDepth}, {kA2, C, S, kColor}, {kA2, C, S, kColor}, {kRgba8, C, S, kColor}},
                 {},
                 {1, 2, 3},
                 0},
        PassCase{
            PassKind::Shading,
            {{kD32, L, S, kRead}, {kA2, L, D, kRead}, {kA2, L, D, kRead}, {kRgba8, L, D, kRead}, {kF16, C, S, kColor}},
            {0, 1, 2, 3},
            {4},
            -1},
        PassCase{PassKind::Transparency, {{kD32, L, D, kDepth}, {kF16, L, S, kColor}}, {}, {1}, 0},
        PassCase{PassKind::Blur1, {{kF16, L, S, kRead}, {kF16, C, S, kColor}}, {0}, {1}, -1},
        PassCase{PassKind::Blur2, {{kF16, L, D, kRead}, {kF16, L, S, kColor}}, {0}, {1}, -1},
        PassCase{PassKind::Post, {{kF16, L, D, kRead}, {kSwap, C, S, kColor}}, {0}, {1}, -1},
        PassCase{PassKind::Ui, {{kSwap, L, S, kColor}}, {}, {0}, -1}),
    [](const ::testing::TestParamInfo<PassCase>& i) { return std::string(pass_name(i.param.kind)); });

// Expected fields of one VkSubpassDependency; X as a subpass index is VK_SUBPASS_EXTERNAL, meaning
// work outside this render pass.
struct Dep {
  uint32_t src, dst;
  VkPipelineStageFlags src_stage, dst_stage;
  VkAccessFlags src_access, dst_access;
};

constexpr uint32_t X = VK_SUBPASS_EXTERNAL;
constexpr VkPipelineStageFlags kLate = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
constexpr VkPipelineStageFlags kEarly = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
constexpr VkPipelineStageFlags kOut = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags kFrag = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
constexpr VkAccessFlags kDW = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
constexpr VkAccessFlags kDR = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
constexpr VkAccessFlags kCW = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
// Sampling in the fragment shader (see passes_description.cpp).
constexpr VkAccessFlags kSR = VK_ACCESS_SHADER_READ_BIT;
// The full-screen passes' own subpass: its stores wait for its sampled reads.
constexpr Dep kSelf = {0, 0, kFrag, kOut | kLate, 0, 0};

TEST(PassDependenciesTest, EveryPassHasItsDependenciesInOrder) {
  // Dependencies are compared by position, so order matters. Each pass that writes colour has a
  // 0→X dependency from colour output to fragment-shader reads, letting a later pass sample the
  // result. Geometry adds a depth dependency from late to early fragment tests. Post's outgoing
  // dependency waits at colour output instead, matching Ui, which loads that image as a colour
  // attachment.
  const std::map<PassKind, std::vector<Dep>> expected = {
      {PassKind::Geometry, {{0, X, kLate, kEarly, kDW, kDR}, {0, X, kOut, kFrag, kCW, kSR}}},
      {PassKind::Shading,
       {{X, 0, kLate, kFrag, kDW, kSR}, {X, 0, kOut, kFrag, kCW, kSR}, {0, X, kOut, kFrag, kCW, kSR}, kSelf}},
      {PassKind::Transparency, {{X, 0, kOut, kOut, kCW, kCW}, {0, X, kOut, kFrag, kCW, kSR}}},
      {PassKind::Blur1, {{X, 0, kOut, kFrag, kCW, kSR}, {0, X, kOut, kFrag, kCW, kSR}, kSelf}},
      {PassKind::Blur2, {{X, 0, kOut, kFrag, kCW, kSR}, {0, X, kOut, kFrag, kCW, kSR}, kSelf}},
      {PassKind::Post, {{X, 0, kOut, kFrag, kCW, kSR}, {0, X, kOut, kOut, kCW, kCW}, kSelf}},
      {PassKind::Ui, {{X, 0, kOut, kOut, kCW, kCW}}},
  };
  // Only kinds in kPassOrder are checked; expected.at throws for a kind missing from the map,
  // which fails the test.
  for (PassKind kind : kPassOrder) {
    SCOPED_TRACE(pass_name(kind));
    const PassDescription d = describe_pass(kind, kSwap, true);
    const std::vector<Dep>& want = expected.at(kind);
    ASSERT_EQ(d.dependencies.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      const VkSubpassDependency& g = d.dependencies[i];
      EXPECT_EQ(g.srcSubpass, want[i].src);
      EXPECT_EQ(g.dstSubpass, want[i].dst);
      EXPECT_EQ(g.srcStageMask, want[i].src_stage);
      EXPECT_EQ(g.dstStageMask, want[i].dst_stage);
      EXPECT_EQ(g.srcAccessMask, want[i].src_access);
      EXPECT_EQ(g.dstAccessMask, want[i].dst_access);
      // Every dependency is by-region, kSelf included.
      EXPECT_EQ(g.dependencyFlags, static_cast<VkDependencyFlags>(VK_DEPENDENCY_BY_REGION_BIT));
    }
  }
}

// With reversed depth the geometry depth buffer clears to 0, the far value in that convention;
// otherwise it clears to 1.
TEST(PassClearValuesTest, GeometryDepthClearFollowsDepthDirection) {
  for (bool reversed : {true, false}) {
    const PassDescription d = describe_pass(PassKind::Geometry, kSwap, reversed);
    EXPECT_EQ(d.clear_values[0].depthStencil.depth, reversed ? 0.0f : 1.0f);
    EXPECT_EQ(d.clear_values[0].depthStencil.stencil, 0u);
    // Only red and alpha of the three G-buffer colour clears are checked.
    for (size_t i = 1; i < 4; ++i) {
      EXPECT_EQ(d.clear_values[i].color.float32[0], 0.0f);
      EXPECT_EQ(d.clear_values[i].color.float32[3], 1.0f);
    }
  }
}

// reversed is false here, yet any other depth clear is expected to be 0, so only the geometry pass
// follows the depth-direction flag.
TEST(PassClearValuesTest, OtherPassesClearColourToOpaqueBlack) {
  for (PassKind kind : kPassOrder) {
    if (kind == PassKind::Geometry) continue;
    SCOPED_TRACE(pass_name(kind));
    const PassDescription d = describe_pass(kind, kSwap, false);
    const auto targets = pass_attachment_targets(kind);
    for (size_t i = 0; i < d.clear_values.size(); ++i) {
      // targets[i] decides which member of the clear-value union is meaningful for that
      // attachment.
      if (targets[i] == Target::Depth) {
        EXPECT_EQ(d.clear_values[i].depthStencil.depth, 0.0f);
        EXPECT_EQ(d.clear_values[i].depthStencil.stencil, 0u);
      } else {
        const float* c = d.clear_values[i].color.float32;
        EXPECT_EQ(c[0], 0.0f);
        EXPECT_EQ(c[1], 0.0f);
        EXPECT_EQ(c[2], 0.0f);
        EXPECT_EQ(c[3], 1.0f);
      }
    }
  }
}

// std::nullopt stands for the swapchain image, which has no Target of its own, so Post's output
// slot and Ui's only slot are empty.
TEST(PassAttachmentTargetsTest, PostAndUiAttachTheSwapchainImage) {
  EXPECT_EQ(pass_attachment_targets(PassKind::Post),
            (std::vector<std::optional<Target>>{Target::Shading, std::nullopt}));
  EXPECT_EQ(pass_attachment_targets(PassKind::Ui), (std::vector<std::optional<Target>>{std::nullopt}));
  EXPECT_EQ(pass_attachment_targets(PassKind::Blur2),
            (std::vector<std::optional<Target>>{Target::Blur, Target::Shading}));
  // The swapchain format only reaches the passes that attach the swapchain.
  EXPECT_EQ(describe_pass(PassKind::Ui, VK_FORMAT_A2B10G10R10_UNORM_PACK32, true).attachments[0].format,
            VK_FORMAT_A2B10G10R10_UNORM_PACK32);
}

}  // namespace
}  // namespace ostrel_render
