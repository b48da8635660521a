/*
 * Describes each render target (format, usage, aspect, debug name) and holds fixed tables of the
 * barriers recorded before each pass of a frame. barrier_calls maps a BarrierPoint to its table,
 * and make_image_barrier turns one table entry plus an image handle into a VkImageMemoryBarrier.
 * The tables depend on each other: the layout an entry starts from is the one an earlier entry, or
 * target creation, left the image in.
 */
#include "ostrel/render/passes/target_description.hpp"

namespace ostrel_render {
namespace {

constexpr VkImageLayout kUndefined = VK_IMAGE_LAYOUT_UNDEFINED;
constexpr VkImageLayout kColor = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kDepth = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;

constexpr VkAccessFlags kNone = 0;
constexpr VkAccessFlags kColorWrite = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
constexpr VkAccessFlags kShaderRead = VK_ACCESS_SHADER_READ_BIT;
constexpr VkAccessFlags kColorRead = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT;
constexpr VkAccessFlags kDepthRead = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
constexpr VkAccessFlags kDepthWrite = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
constexpr VkAccessFlags kDepthRW =
    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

constexpr VkPipelineStageFlags kTop = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
constexpr VkPipelineStageFlags kColorOut = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags kFragment = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
constexpr VkPipelineStageFlags kEarlyTests = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
constexpr VkPipelineStageFlags kLateTests = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;

// Entry for a single target, with arguments in the order old layout, new layout, source access,
// destination access, source stage, destination stage. The count is 1, and t fills all three slots
// so that none is left unset.
constexpr BarrierCall one(Target t, VkImageLayout from, VkImageLayout to, VkAccessFlags sa, VkAccessFlags da,
                          VkPipelineStageFlags ss, VkPipelineStageFlags ds) {
  return BarrierCall{{t, t, t}, 1, from, to, sa, da, ss, ds};
}
// One entry covers all three g-buffers, so their transitions share a single vkCmdPipelineBarrier
// with the same masks and stages.
constexpr BarrierCall gbuffers(VkImageLayout from, VkImageLayout to, VkAccessFlags sa, VkAccessFlags da,
                               VkPipelineStageFlags ss, VkPipelineStageFlags ds) {
  return BarrierCall{{Target::Diffuse, Target::Normals, Target::Materials}, 3, from, to, sa, da, ss, ds};
}

// Starting from UNDEFINED discards the g-buffers' old contents, so the entry is valid whatever
// layout the previous frame left them in. Depth needs no entry: it is already in attachment
// layout, from creation on the first frame and from kBeforeTransparency after that.
constexpr BarrierCall kBeforeGeometry[] = {
    gbuffers(kUndefined, kColor, kNone, kColorWrite, kTop, kColorOut)};
// An image moved to SHADER_READ_ONLY_OPTIMAL is both sampled by the next
// pass's fragment shader and loaded by that pass as an input attachment: the
// load reads it as an attachment (colour output or early fragment tests), so
// the barrier makes the image visible to both.
constexpr BarrierCall kBeforeShading[] = {
    one(Target::Depth, kDepth, kRead, kDepthRW, kShaderRead | kDepthRead, kEarlyTests, kFragment | kEarlyTests),
    gbuffers(kColor, kRead, kColorWrite, kShaderRead | kColorRead, kColorOut, kFragment | kColorOut),
    one(Target::Shading, kUndefined, kColor, kNone, kColorWrite, kTop, kColorOut)};
// The shading pass stores the depth buffer it loaded (a depth write of the
// late fragment tests), which the layout change here must wait for.
constexpr BarrierCall kBeforeTransparency[] = {
    one(Target::Depth, kRead, kDepth, kShaderRead | kDepthWrite, kDepthRW, kFragment | kLateTests, kEarlyTests)};
// Blur1 samples the shading target. The blur target starts from UNDEFINED each frame because blur1
// overwrites it.
constexpr BarrierCall kBeforeBlur1[] = {
    one(Target::Shading, kColor, kRead, kColorWrite, kShaderRead | kColorRead, kColorOut, kFragment | kColorOut),
    one(Target::Blur, kUndefined, kColor, kNone, kColorWrite, kTop, kColorOut)};
// blur2 loads the shading target to draw on top of it.
constexpr BarrierCall kBeforeBlur2[] = {
    one(Target::Blur, kColor, kRead, kColorWrite, kShaderRead | kColorRead, kColorOut, kFragment | kColorOut),
    one(Target::Shading, kRead, kColor, kShaderRead, kColorRead | kColorWrite, kFragment, kColorOut)};
// Over one frame the shading target goes UNDEFINED, colour, read, colour, read, so the next
// frame's UNDEFINED start always matches.
constexpr BarrierCall kBeforePost[] = {
    one(Target::Shading, kColor, kRead, kColorWrite, kShaderRead | kColorRead, kColorOut, kFragment | kColorOut)};

}  // namespace

// Every enumerator has a case, so the final return is reached only for a value outside the enum.
VkFormat target_format(Target t) {
  switch (t) {
    case Target::Blur:
    case Target::Shading: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case Target::Materials: return VK_FORMAT_R8G8B8A8_UNORM;
    case Target::Normals:
    case Target::Diffuse: return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case Target::Depth: return VK_FORMAT_D32_SFLOAT;
  }
  return VK_FORMAT_UNDEFINED;
}

// Every target can be sampled and used as an input attachment. Depth also gets the depth-stencil
// attachment use, and every other target gets the colour attachment use.
VkImageUsageFlags target_usage(Target t) {
  const VkImageUsageFlags common = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
  if (t == Target::Depth) return common | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  return common | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
}

std::string_view target_debug_name(Target t) {
  switch (t) {
    case Target::Blur: return "Blur Target";
    case Target::Shading: return "Shading Target";
    case Target::Materials: return "Materials g-buffer";
    case Target::Normals: return "Normals g-buffer";
    case Target::Diffuse: return "Diffuse g-buffer";
    case Target::Depth: return "Depth Buffer";
  }
  return "?";
}

VkImageAspectFlags target_aspect(Target t) {
  return t == Target::Depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// The span views a constant table and stays valid for the whole program. A value outside the enum
// gives an empty span, so record_barriers records nothing.
std::span<const BarrierCall> barrier_calls(BarrierPoint point) {
  switch (point) {
    case BarrierPoint::Geometry: return kBeforeGeometry;
    case BarrierPoint::Shading: return kBeforeShading;
    case BarrierPoint::Transparency: return kBeforeTransparency;
    case BarrierPoint::Blur1: return kBeforeBlur1;
    case BarrierPoint::Blur2: return kBeforeBlur2;
    case BarrierPoint::Post: return kBeforePost;
  }
  return {};
}

// The barrier covers only mip 0 and layer 0. Both queue families are IGNORED, so no ownership
// transfer happens. For a g-buffer entry the caller makes one barrier per target from the same
// call.
VkImageMemoryBarrier make_image_barrier(const BarrierCall& call, Target target, VkImage image) {
  VkImageMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = call.src_access;
  b.dstAccessMask = call.dst_access;
  b.oldLayout = call.old_layout;
  b.newLayout = call.new_layout;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange.aspectMask = target_aspect(target);
  b.subresourceRange.baseMipLevel = 0;
  b.subresourceRange.levelCount = 1;
  b.subresourceRange.baseArrayLayer = 0;
  b.subresourceRange.layerCount = 1;
  return b;
}

}  // namespace ostrel_render
