/*
 * Describes the single-subpass Vulkan render pass of each PassKind — attachments, attachment
 * references, dependencies and clear values — and creates a VkRenderPass from such a description.
 * pass_attachment_targets lists, in the same attachment order, which render target backs each
 * attachment, with an empty entry for the swapchain image, so framebuffers can be built to match.
 * Every attachment keeps one layout throughout a pass, so images must already be in that layout
 * when the pass begins. The reads-before-stores self-dependency and record_reads_before_stores
 * belong together: the barrier recorded inside the subpass is permitted by that dependency.
 */
#include "ostrel/render/passes/pass_description.hpp"


namespace ostrel_render {
namespace {

// Single-sampled, with stencil ignored; initial and final layouts are the same, so beginning or
// ending the pass performs no layout transition.
VkAttachmentDescription attachment(VkFormat format, VkAttachmentLoadOp load, VkAttachmentStoreOp store,
                                   VkImageLayout layout) {
  VkAttachmentDescription a{};
  a.flags = 0;
  a.format = format;
  a.samples = VK_SAMPLE_COUNT_1_BIT;
  a.loadOp = load;
  a.storeOp = store;
  a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  a.initialLayout = layout;
  a.finalLayout = layout;
  return a;
}

VkSubpassDependency dependency(uint32_t src, uint32_t dst, VkPipelineStageFlags src_stage,
                               VkPipelineStageFlags dst_stage, VkAccessFlags src_access, VkAccessFlags dst_access) {
  VkSubpassDependency d{};
  d.srcSubpass = src;
  d.dstSubpass = dst;
  d.srcStageMask = src_stage;
  d.dstStageMask = dst_stage;
  d.srcAccessMask = src_access;
  d.dstAccessMask = dst_access;
  // Every dependency is by region, letting each pixel region proceed on its own.
  d.dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
  return d;
}

// Opaque black.
VkClearValue color_clear() {
  VkClearValue v{};
  v.color.float32[0] = 0.0f;
  v.color.float32[1] = 0.0f;
  v.color.float32[2] = 0.0f;
  v.color.float32[3] = 1.0f;
  return v;
}

// Stencil is cleared to 0 alongside the given depth.
VkClearValue depth_clear(float depth) {
  VkClearValue v{};
  v.depthStencil.depth = depth;
  v.depthStencil.stencil = 0;
  return v;
}

constexpr VkImageLayout kColor = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kDepth = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
constexpr VkAttachmentLoadOp kClear = VK_ATTACHMENT_LOAD_OP_CLEAR;
constexpr VkAttachmentLoadOp kLoad = VK_ATTACHMENT_LOAD_OP_LOAD;
constexpr VkAttachmentStoreOp kStore = VK_ATTACHMENT_STORE_OP_STORE;
constexpr VkAttachmentStoreOp kDontCare = VK_ATTACHMENT_STORE_OP_DONT_CARE;

constexpr VkPipelineStageFlags kColorOut = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr VkPipelineStageFlags kFragment = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
constexpr VkAccessFlags kColorWrite = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
// What the full-screen passes do with an earlier result is sample it in the
// fragment shader: SHADER_READ is the access that stage performs (a colour
// attachment read belongs to the colour-output stage, and the validation
// layer refuses it paired with the fragment-shader stage).
constexpr VkAccessFlags kSampledRead = VK_ACCESS_SHADER_READ_BIT;

// The dependency shared by the full-screen passes that read an earlier
// colour result in their fragment shader.
void add_fullscreen_dependencies(PassDescription& d) {
  d.dependencies.push_back(
      dependency(VK_SUBPASS_EXTERNAL, 0, kColorOut, kFragment, kColorWrite, kSampledRead));
}

}  // namespace

// A subpass 0 to 0 self-dependency is what lets a pipeline barrier be recorded inside the subpass;
// its stages must cover those of record_reads_before_stores.
VkSubpassDependency reads_before_stores_dependency() {
  // An execution dependency only: a store after a read needs no memory made
  // visible.
  return dependency(0, 0, kSampledReadStage, kAttachmentStoreStages, 0, 0);
}

void record_reads_before_stores(VkCommandBuffer cmd) {
  // Uses the same stages and by-region flag as reads_before_stores_dependency, with no memory
  // barriers, so it stays within that self-dependency.
  vkCmdPipelineBarrier(cmd, kSampledReadStage, kAttachmentStoreStages, VK_DEPENDENCY_BY_REGION_BIT, 0, nullptr, 0,
                       nullptr, 0, nullptr);
}

// Values outside the listed kinds print as "?".
std::string_view pass_name(PassKind kind) {
  switch (kind) {
    case PassKind::Geometry: return "geometry";
    case PassKind::Shading: return "shading";
    case PassKind::Transparency: return "transparency";
    case PassKind::Blur1: return "blur1";
    case PassKind::Blur2: return "blur2";
    case PassKind::Post: return "post";
    case PassKind::Ui: return "ui";
  }
  return "?";
}

// Entry i backs attachment i of describe_pass for the same kind; an empty entry marks the
// swapchain image. E.g. blur2 reads the blur target (0) and writes the shading target (1).
std::vector<std::optional<Target>> pass_attachment_targets(PassKind kind) {
  switch (kind) {
    case PassKind::Geometry: return {Target::Depth, Target::Diffuse, Target::Normals, Target::Materials};
    case PassKind::Shading:
      return {Target::Depth, Target::Diffuse, Target::Normals, Target::Materials, Target::Shading};
    case PassKind::Transparency: return {Target::Depth, Target::Shading};
    case PassKind::Blur1: return {Target::Shading, Target::Blur};
    case PassKind::Blur2: return {Target::Blur, Target::Shading};
    case PassKind::Post: return {Target::Shading, std::nullopt};
    case PassKind::Ui: return {std::nullopt};
  }
  return {};
}

// With reversed depth the far plane is 0, so depth clears to 0; otherwise it clears to 1.
VkClearValue geometry_depth_clear(bool reversed_depth) { return depth_clear(reversed_depth ? 0.0f : 1.0f); }

PassDescription describe_pass(PassKind kind, VkFormat swapchain_format, bool reversed_depth) {
  // Formats come from the render targets, so framebuffer views made from those targets match these
  // attachments.
  const VkFormat depth_fmt = target_format(Target::Depth);
  const VkFormat diffuse_fmt = target_format(Target::Diffuse);
  const VkFormat normals_fmt = target_format(Target::Normals);
  const VkFormat materials_fmt = target_format(Target::Materials);
  const VkFormat hdr_fmt = target_format(Target::Shading);

  PassDescription d;
  switch (kind) {
    case PassKind::Geometry:
      // All four G-buffer attachments are cleared and stored for the passes that read them.
      d.attachments = {attachment(depth_fmt, kClear, kStore, kDepth),
                       attachment(diffuse_fmt, kClear, kStore, kColor),
                       attachment(normals_fmt, kClear, kStore, kColor),
                       attachment(materials_fmt, kClear, kStore, kColor)};
      d.color_refs = {{1, kColor}, {2, kColor}, {3, kColor}};
      d.depth_ref = VkAttachmentReference{0, kDepth};
      // Outgoing: depth writes finish before the next pass's early fragment tests use depth, and
      // colour writes before later fragment shaders sample them.
      d.dependencies = {
          dependency(0, VK_SUBPASS_EXTERNAL, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                     VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                     VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT),
          dependency(0, VK_SUBPASS_EXTERNAL, kColorOut, kFragment, kColorWrite, kSampledRead)};
      // One clear value per attachment, indexed by attachment number.
      d.clear_values = {geometry_depth_clear(reversed_depth), color_clear(), color_clear(), color_clear()};
      break;
    case PassKind::Shading:
      // The G-buffer is loaded in a read-only layout as input attachments; only depth is stored,
      // as the transparency pass loads it again.
      d.attachments = {attachment(depth_fmt, kLoad, kStore, kRead),
                       attachment(diffuse_fmt, kLoad, kDontCare, kRead),
                       attachment(normals_fmt, kLoad, kDontCare, kRead),
                       attachment(materials_fmt, kLoad, kDontCare, kRead),
                       attachment(hdr_fmt, kClear, kStore, kColor)};
      d.input_refs = {{0, kRead}, {1, kRead}, {2, kRead}, {3, kRead}};
      d.color_refs = {{4, kColor}};
      // Incoming: depth and colour writes of the geometry pass must be finished before this pass's
      // fragment shader reads them.
      d.dependencies = {
          dependency(VK_SUBPASS_EXTERNAL, 0, VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT, kFragment,
                     VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, kSampledRead),
          dependency(VK_SUBPASS_EXTERNAL, 0, kColorOut, kFragment, kColorWrite, kSampledRead),
          dependency(0, VK_SUBPASS_EXTERNAL, kColorOut, kFragment, kColorWrite, kSampledRead),
          reads_before_stores_dependency()};
      // Only the shading target (index 4) is cleared, yet a clear value must exist for every index
      // up to it, so the first four are placeholders.
      d.clear_values = {depth_clear(0.0f), color_clear(), color_clear(), color_clear(), color_clear()};
      break;
    case PassKind::Transparency:
      // Depth is tested here but discarded afterwards; the shading result is loaded and stored so
      // transparent geometry is drawn over it.
      d.attachments = {attachment(depth_fmt, kLoad, kDontCare, kDepth), attachment(hdr_fmt, kLoad, kStore, kColor)};
      d.color_refs = {{1, kColor}};
      d.depth_ref = VkAttachmentReference{0, kDepth};
      // Incoming: the shading pass's colour writes finish before this pass writes the same target.
      d.dependencies = {dependency(VK_SUBPASS_EXTERNAL, 0, kColorOut, kColorOut, kColorWrite, kColorWrite),
                        dependency(0, VK_SUBPASS_EXTERNAL, kColorOut, kFragment, kColorWrite, kSampledRead)};
      d.clear_values = {depth_clear(0.0f), color_clear()};
      break;
    case PassKind::Blur1:
    case PassKind::Blur2: {
      const bool first = kind == PassKind::Blur1;
      // blur1 reads the shading target into the cleared blur target; blur2
      // reads the blur target and draws on top of the kept shading target.
      d.attachments = {attachment(hdr_fmt, kLoad, first ? kStore : kDontCare, kRead),
                       attachment(hdr_fmt, first ? kClear : kLoad, kStore, kColor)};
      // The single subpass reads attachment 0 as an input and writes attachment 1.
      d.input_refs = {{0, kRead}};
      d.color_refs = {{1, kColor}};
      add_fullscreen_dependencies(d);
      // Outgoing: the written target is sampled by the next pass's fragment shader.
      d.dependencies.push_back(dependency(0, VK_SUBPASS_EXTERNAL, kColorOut, kFragment, kColorWrite, kSampledRead));
      d.dependencies.push_back(reads_before_stores_dependency());
      d.clear_values = {color_clear(), color_clear()};
      break;
    }
    case PassKind::Post:
      // The swapchain image is cleared, then receives the final image from the shading target.
      d.attachments = {attachment(hdr_fmt, kLoad, kDontCare, kRead),
                       attachment(swapchain_format, kClear, kStore, kColor)};
      d.input_refs = {{0, kRead}};
      d.color_refs = {{1, kColor}};
      add_fullscreen_dependencies(d);
      // Outgoing: colour writes finish before the UI pass writes the same swapchain image.
      d.dependencies.push_back(dependency(0, VK_SUBPASS_EXTERNAL, kColorOut, kColorOut, kColorWrite, kColorWrite));
      d.dependencies.push_back(reads_before_stores_dependency());
      d.clear_values = {color_clear(), color_clear()};
      break;
    case PassKind::Ui:
      // The UI draws on top of the post pass result, so the swapchain image is loaded, not
      // cleared.
      d.attachments = {attachment(swapchain_format, kLoad, kStore, kColor)};
      d.color_refs = {{0, kColor}};
      d.dependencies = {dependency(VK_SUBPASS_EXTERNAL, 0, kColorOut, kColorOut, kColorWrite, kColorWrite)};
      d.clear_values = {color_clear()};
      break;
  }
  return d;
}

VkResult create_render_pass(VkDevice device, const PassDescription& desc, VkRenderPass* out) {
  VkSubpassDescription subpass{};
  subpass.flags = 0;
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.inputAttachmentCount = static_cast<uint32_t>(desc.input_refs.size());
  // Empty reference lists are passed as null pointers with a count of 0.
  subpass.pInputAttachments = desc.input_refs.empty() ? nullptr : desc.input_refs.data();
  subpass.colorAttachmentCount = static_cast<uint32_t>(desc.color_refs.size());
  subpass.pColorAttachments = desc.color_refs.empty() ? nullptr : desc.color_refs.data();
  subpass.pResolveAttachments = nullptr;
  // Points into desc, which only needs to live until vkCreateRenderPass returns.
  subpass.pDepthStencilAttachment = desc.depth_ref.has_value() ? &*desc.depth_ref : nullptr;
  subpass.preserveAttachmentCount = 0;
  subpass.pPreserveAttachments = nullptr;

  VkRenderPassCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
  info.flags = 0;
  info.attachmentCount = static_cast<uint32_t>(desc.attachments.size());
  info.pAttachments = desc.attachments.data();
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = static_cast<uint32_t>(desc.dependencies.size());
  info.pDependencies = desc.dependencies.empty() ? nullptr : desc.dependencies.data();
  return vkCreateRenderPass(device, &info, nullptr, out);
}

}  // namespace ostrel_render
