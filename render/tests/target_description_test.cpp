/*
 * Checks the static description of the render targets and of the barriers between passes: each
 * target's format, usage, aspect and name; which barrier calls run at each point, with what
 * layouts and access; and the image barrier built from one call. It also walks the pass order to
 * check that loaded attachments are visible to attachment reads, and that layouts chain from pass
 * to pass and from frame to frame.
 */
#include "ostrel/render/passes/target_description.hpp"

#include <gtest/gtest.h>

#include <map>

#include "ostrel/render/passes/pass_description.hpp"

namespace ostrel_render {
namespace {

TEST(TargetsDescriptionTest, FormatsUsagesAndNames) {
  // One expected row per target. The depth flag selects the depth attachment usage and aspect
  // instead of the colour ones.
  struct Row {
    Target t;
    VkFormat format;
    const char* name;
    bool depth;
  };
  const Row rows[] = {
      {Target::Blur, VK_FORMAT_R16G16B16A16_SFLOAT, "Blur Target", false},
      {Target::Shading, VK_FORMAT_R16G16B16A16_SFLOAT, "Shading Target", false},
      {Target::Materials, VK_FORMAT_R8G8B8A8_UNORM, "Materials g-buffer", false},
      {Target::Normals, VK_FORMAT_A2B10G10R10_UNORM_PACK32, "Normals g-buffer", false},
      {Target::Diffuse, VK_FORMAT_A2B10G10R10_UNORM_PACK32, "Diffuse g-buffer", false},
      {Target::Depth, VK_FORMAT_D32_SFLOAT, "Depth Buffer", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(target_format(r.t), r.format);
    EXPECT_EQ(target_debug_name(r.t), r.name);
    const VkImageUsageFlags attach =
        r.depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Every target can be sampled and used as an input attachment, as well as drawn to.
    EXPECT_EQ(target_usage(r.t), VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT | attach);
    EXPECT_EQ(target_aspect(r.t),
              static_cast<VkImageAspectFlags>(r.depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT));
  }
  // Depth is made first, and the layout walk below starts it in the attachment layout that its
  // creation transition leaves.
  EXPECT_EQ(kCreationOrder[0], Target::Depth);
}

TEST(TargetBarriersTest, TenCallsPerFrameAndTheGBuffersTravelTogether) {
  size_t calls = 0;
  for (BarrierPoint p : kBarrierPoints) calls += barrier_calls(p).size();
  // Ten barrier calls in all across the points of one frame.
  EXPECT_EQ(calls, 10u);

  const auto geometry = barrier_calls(BarrierPoint::Geometry);
  ASSERT_EQ(geometry.size(), 1u);
  EXPECT_EQ(std::vector<Target>(geometry[0].targets().begin(), geometry[0].targets().end()),
            (std::vector<Target>{Target::Diffuse, Target::Normals, Target::Materials}));
  // Coming from UNDEFINED with no source access at the top of the pipe, the g-buffers' old
  // contents are discarded before the geometry pass.
  EXPECT_EQ(geometry[0].old_layout, VK_IMAGE_LAYOUT_UNDEFINED);
  EXPECT_EQ(geometry[0].src_access, 0u);
  EXPECT_EQ(geometry[0].src_stage, static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT));

  const auto shading = barrier_calls(BarrierPoint::Shading);
  ASSERT_EQ(shading.size(), 3u);
  EXPECT_EQ(shading[0].targets()[0], Target::Depth);
  EXPECT_EQ(shading[0].src_access, static_cast<VkAccessFlags>(VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                                              VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT));
  EXPECT_EQ(shading[0].src_stage, static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT));
  // One call can carry several targets: here three images share a single set of layouts and masks.
  EXPECT_EQ(shading[1].image_count, 3u);
  EXPECT_EQ(shading[2].targets()[0], Target::Shading);

  const auto blur2 = barrier_calls(BarrierPoint::Blur2);
  ASSERT_EQ(blur2.size(), 2u);
  EXPECT_EQ(blur2[0].targets()[0], Target::Blur);
  EXPECT_EQ(blur2[1].targets()[0], Target::Shading);
  EXPECT_EQ(blur2[1].old_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  // blur2 loads the shading target it draws on.
  EXPECT_EQ(blur2[1].dst_access,
            static_cast<VkAccessFlags>(VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT));
}

TEST(TargetBarriersTest, ImageBarrierCoversTheWholeImage) {
  // Builds one image barrier from the first call at the transparency point; the handle 0x77 is
  // only compared and never used on a device.
  const BarrierCall& call = barrier_calls(BarrierPoint::Transparency)[0];
  const VkImage image = reinterpret_cast<VkImage>(uintptr_t{0x77});
  const VkImageMemoryBarrier b = make_image_barrier(call, Target::Depth, image);
  EXPECT_EQ(b.sType, VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
  EXPECT_EQ(b.image, image);
  EXPECT_EQ(b.oldLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
  EXPECT_EQ(b.newLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
  // The shading pass's sampled reads, and its store of the depth buffer.
  EXPECT_EQ(b.srcAccessMask,
            static_cast<VkAccessFlags>(VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT));
  // Queue families are ignored, so the barrier transfers no ownership.
  EXPECT_EQ(b.srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
  EXPECT_EQ(b.dstQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
  EXPECT_EQ(b.subresourceRange.aspectMask, static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_DEPTH_BIT));
  // The range covers mip 0 and layer 0 only, one of each, which is the whole image for these
  // single-level targets.
  EXPECT_EQ(b.subresourceRange.baseMipLevel, 0u);
  EXPECT_EQ(b.subresourceRange.levelCount, 1u);
  EXPECT_EQ(b.subresourceRange.baseArrayLayer, 0u);
  EXPECT_EQ(b.subresourceRange.layerCount, 1u);
  // The aspect follows the target: colour for the shading target.
  EXPECT_EQ(
      make_image_barrier(barrier_calls(BarrierPoint::Post)[0], Target::Shading, image).subresourceRange.aspectMask,
      static_cast<VkImageAspectFlags>(VK_IMAGE_ASPECT_COLOR_BIT));
}

// Every pass that loads an attachment whose layout the barrier before it
// changes reads it as an attachment (the load), so that barrier must make it
// visible to attachment reads at the stage of the load, not only to the
// fragment shader that samples it.
TEST(TargetBarriersTest, APassLoadingAnAttachmentFindsItVisibleToAttachmentReads) {
  // Maps each pass to the barrier point run just before it; the UI pass has none and is left out.
  const std::map<PassKind, BarrierPoint> before = {{PassKind::Geometry, BarrierPoint::Geometry},
                                                   {PassKind::Shading, BarrierPoint::Shading},
                                                   {PassKind::Transparency, BarrierPoint::Transparency},
                                                   {PassKind::Blur1, BarrierPoint::Blur1},
                                                   {PassKind::Blur2, BarrierPoint::Blur2},
                                                   {PassKind::Post, BarrierPoint::Post}};
  int checked = 0;
  for (const auto& [kind, point] : before) {
    SCOPED_TRACE(pass_name(kind));
    const PassDescription d = describe_pass(kind, VK_FORMAT_B8G8R8A8_SRGB, true);
    const auto targets = pass_attachment_targets(kind);
    for (const BarrierCall& call : barrier_calls(point)) {
      for (Target t : call.targets()) {
        SCOPED_TRACE(target_debug_name(t));
        for (size_t i = 0; i < targets.size(); ++i) {
          // Only attachments the pass loads are checked, because cleared or discarded ones do not
          // read the old contents.
          if (targets[i] != t || d.attachments[i].loadOp != VK_ATTACHMENT_LOAD_OP_LOAD) continue;
          const bool depth = t == Target::Depth;
          const VkAccessFlags read =
              depth ? VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT : VK_ACCESS_COLOR_ATTACHMENT_READ_BIT;
          const VkPipelineStageFlags stage =
              depth ? VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT : VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
          // The masks must contain the read bit and the stage; other bits may be set too.
          EXPECT_EQ(call.dst_access & read, read);
          EXPECT_EQ(call.dst_stage & stage, stage);
          ++checked;
        }
      }
    }
  }
  // shading (depth and three g-buffers), transparency (depth), blur1, blur2
  // (both attachments) and post.
  EXPECT_EQ(checked, 9);
}

// Walks frames through the barriers and passes: every barrier starts from
// the layout the image is in (or discards it from UNDEFINED), every pass
// finds its target attachments in its initial layout, and the frame ends in
// the state the next frame expects.
TEST(TargetBarriersTest, LayoutsFitTogetherThroughConsecutiveFrames) {
  // The current layout of each target as the frame walk goes on; every target starts UNDEFINED
  // except depth.
  std::map<Target, VkImageLayout> layout;
  for (Target t : kAllTargets) layout[t] = VK_IMAGE_LAYOUT_UNDEFINED;
  layout[Target::Depth] = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;  // the creation transition

  // The UI pass runs with no barrier before it, hence nullopt.
  const std::map<PassKind, std::optional<BarrierPoint>> before = {{PassKind::Geometry, BarrierPoint::Geometry},
                                                                  {PassKind::Shading, BarrierPoint::Shading},
                                                                  {PassKind::Transparency, BarrierPoint::Transparency},
                                                                  {PassKind::Blur1, BarrierPoint::Blur1},
                                                                  {PassKind::Blur2, BarrierPoint::Blur2},
                                                                  {PassKind::Post, BarrierPoint::Post},
                                                                  {PassKind::Ui, std::nullopt}};

  // Walks three frames, so the state each frame ends in is checked as the start of the next.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    for (PassKind kind : kPassOrder) {
      SCOPED_TRACE(pass_name(kind));
      if (const auto point = before.at(kind)) {
        for (const BarrierCall& call : barrier_calls(*point)) {
          for (Target t : call.targets()) {
            // A barrier from UNDEFINED is accepted whatever layout the image holds, since it
            // discards the contents.
            if (call.old_layout != VK_IMAGE_LAYOUT_UNDEFINED) {
              EXPECT_EQ(layout[t], call.old_layout);
            }
            // Every target of the call moves to the new layout, even when the old layout was not
            // checked.
            layout[t] = call.new_layout;
          }
        }
      }
      const PassDescription d = describe_pass(kind, VK_FORMAT_B8G8R8A8_SRGB, true);
      const auto targets = pass_attachment_targets(kind);
      for (size_t i = 0; i < targets.size(); ++i) {
        // An attachment with no target is not tracked by this walk.
        if (!targets[i]) continue;
        // The pass expects the attachment in the layout the last barrier left it in, and in the
        // target's own format.
        EXPECT_EQ(layout[*targets[i]], d.attachments[i].initialLayout) << target_debug_name(*targets[i]);
        EXPECT_EQ(d.attachments[i].format, target_format(*targets[i]));
      }
    }
    // At the end of a frame, depth is back in its attachment layout and every colour target is
    // left ready for sampling.
    EXPECT_EQ(layout[Target::Depth], VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    for (Target t : {Target::Diffuse, Target::Normals, Target::Materials, Target::Shading, Target::Blur})
      EXPECT_EQ(layout[t], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) << target_debug_name(t);
  }
}

}  // namespace
}  // namespace ostrel_render
