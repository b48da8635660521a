/*
 * Builds a small fixed frame of seven render passes directly on a DeviceContext, with a
 * full-screen draw in the shading, blur1, blur2 and post passes, and times it. create builds every
 * object in a fixed order: targets, descriptor pool, samplers, the parameter buffer, then passes,
 * draws and sync objects. It then records one command buffer per swapchain image. Those buffers
 * are never recorded again. frame acquires an image, submits its buffer, presents and waits on the
 * single fence, so only one frame is ever in flight. run times a block of frames after a warm-up.
 * All objects live in State.
 */
#include "reference_passes.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "ostrel/base/result.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/params.hpp"
#include "ostrel/render/passes/pass_description.hpp"
#include "ostrel/render/passes/targets.hpp"
#include "ostrel/render/pipelines/builtin_spirv.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/renderer/device_context.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Wraps prebuilt SPIR-V words in a shader module owned by a DeviceChild; codeSize is in bytes
// (size_bytes), not in words.
RenderResult<DeviceChild<VkShaderModule>> make_module(const DeviceRef& device,
                                                      const builtin_spirv::ShaderWords& words) {
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  info.codeSize = words.size_bytes();
  info.pCode = words.words.data();
  VkShaderModule module = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateShaderModule(device->handle(), &info, nullptr, &module)));
  return DeviceChild<VkShaderModule>(device, module);
}

// Clamp-to-edge addressing keeps full-screen taps at the border from wrapping to the opposite
// edge. The mipmap mode follows the filter, so the NEAREST sampler used for depth also picks mips
// without blending.
RenderResult<DeviceChild<VkSampler>> make_sampler(const DeviceRef& device, VkFilter filter) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.magFilter = filter;
  info.minFilter = filter;
  info.mipmapMode = filter == VK_FILTER_LINEAR ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.maxAnisotropy = 1.0f;
  info.compareOp = VK_COMPARE_OP_NEVER;
  info.maxLod = 1.0f;
  info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
  VkSampler sampler = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateSampler(device->handle(), &info, nullptr, &sampler)));
  return DeviceChild<VkSampler>(device, sampler);
}

// Every binding here is read only by fragment shaders, since each draw is a full-screen pass with
// no vertex inputs.
VkDescriptorSetLayoutBinding binding(uint32_t index, VkDescriptorType type) {
  VkDescriptorSetLayoutBinding b{};
  b.binding = index;
  b.descriptorType = type;
  b.descriptorCount = 1;
  b.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  return b;
}

// Bindings 0..count-1 are all combined image samplers; make_draw writes image i to binding i, so
// the order of DrawSpec::sampled is the binding order.
std::vector<VkDescriptorSetLayoutBinding> image_bindings(uint32_t count) {
  std::vector<VkDescriptorSetLayoutBinding> out;
  for (uint32_t i = 0; i < count; ++i) out.push_back(binding(i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER));
  return out;
}

// Specialization constants 0 and 1 as 4-byte floats at offsets 0 and 4. Shading gets (1, 0) with a
// reversed depth buffer and (0, 1) otherwise.
Specialization float_pair(float a, float b) {
  Specialization s;
  s.entries = {{0, 0, 4}, {1, 4, 4}};
  s.data.resize(8);
  std::memcpy(s.data.data(), &a, 4);
  std::memcpy(s.data.data() + 4, &b, 4);
  return s;
}

// A single 4-byte constant with id 0; post gets 1 when the surface needs gamma and 0 when it does
// not.
Specialization one_uint(uint32_t v) {
  Specialization s;
  s.entries = {{0, 0, 4}};
  s.data.resize(4);
  std::memcpy(s.data.data(), &v, 4);
  return s;
}

// One of the seven passes: its render pass and its framebuffer (one per
// swapchain image for post and ui).
struct RefPass {
  // Set from kPassOrder in make_passes; record walks passes in array order, which is therefore the
  // submission order.
  PassKind kind{};
  PassDescription desc;
  DeviceChild<VkRenderPass> render_pass;
  // One entry for offscreen passes, one per swapchain image for post and ui; record uses entry 0
  // when there is only one.
  std::vector<DeviceChild<VkFramebuffer>> framebuffers;
};

// A full-screen draw: its pipeline and its set 0.
struct RefDraw {
  Pipeline pipeline;
  // Layout of set 0, holding the sampled targets; the shared parameter set is bound as set 1 next
  // to it.
  Shared<VkDescriptorSetLayout> layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
};

// The point at which RenderTargets records its barriers before a pass; ui gets none, so nothing is
// recorded before it.
std::optional<BarrierPoint> barrier_point(PassKind kind) {
  switch (kind) {
    case PassKind::Geometry: return BarrierPoint::Geometry;
    case PassKind::Shading: return BarrierPoint::Shading;
    case PassKind::Transparency: return BarrierPoint::Transparency;
    case PassKind::Blur1: return BarrierPoint::Blur1;
    case PassKind::Blur2: return BarrierPoint::Blur2;
    case PassKind::Post: return BarrierPoint::Post;
    case PassKind::Ui: return std::nullopt;
  }
  // Reached only for a value outside the listed enumerators.
  return std::nullopt;
}

}  // namespace

// Members are destroyed in reverse order, so context, declared first, outlives every object
// created from its device.
struct ReferencePasses::State {
  DeviceContext context;
  // Optional because it can only be created once the context and its swapchain extent exist.
  std::optional<RenderTargets> targets{};
  DeviceChild<VkDescriptorPool> pool{};
  std::optional<Buffer> params{};
  Shared<VkDescriptorSetLayout> params_layout{};
  VkDescriptorSet params_set = VK_NULL_HANDLE;
  DeviceChild<VkSampler> sampler{};
  DeviceChild<VkSampler> depth_sampler{};
  // Owns every view handed out by target_view; framebuffers and descriptor writes keep only the
  // raw handles, so these must live as long as State.
  std::vector<Shared<VkImageView>> target_views{};
  std::vector<DeviceChild<VkImageView>> swap_views{};
  // make_draw looks up a render pass with a PassKind value as the index, so this relies on slot p
  // holding the pass whose kind converts to p.
  std::array<RefPass, 7> passes{};
  // Indexed by PassKind; only shading, blur1, blur2 and post have one.
  std::array<std::optional<RefDraw>, 7> draws{};
  // A single semaphore pair and a single fence, which is why frame waits for each frame to finish
  // before returning.
  DeviceChild<VkSemaphore> image_available{};
  DeviceChild<VkSemaphore> render_finished{};
  DeviceChild<VkFence> fence{};
  // Also the scissor extent and the render area of every pass.
  VkViewport viewport{};
  VkRect2D scissor{};
};

namespace {

// Creates a new view on each call, even for a target already viewed, stores its owner in
// target_views and returns the bare handle.
RenderResult<VkImageView> target_view(ReferencePasses::State& s, Target t) {
  Shared<VkImageView> v = OSTREL_TRY(s.targets->create_view(s.context.device, t));
  const VkImageView handle = v->handle();
  s.target_views.push_back(std::move(v));
  return handle;
}

// Swapchain views are made first because the per-image framebuffers of post and ui append them.
// With three swapchain images, post and ui get three framebuffers each and the other five passes
// one each.
RenderResult<void> make_passes(ReferencePasses::State& s, bool reversed_depth) {
  const DeviceRef& device = s.context.device;
  const VkExtent2D extent = s.context.swapchain.extent();
  const VkFormat swap_format = s.context.swapchain.format();
  for (VkImage image : s.context.swapchain.images()) {
    VkImageViewCreateInfo vi{};
    vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    vi.image = image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = swap_format;
    vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    OSTREL_TRY(vk_check(vkCreateImageView(device->handle(), &vi, nullptr, &view)));
    s.swap_views.emplace_back(device, view);
  }
  for (size_t p = 0; p < kPassOrder.size(); ++p) {
    RefPass& pass = s.passes[p];
    pass.kind = kPassOrder[p];
    pass.desc = describe_pass(pass.kind, swap_format, reversed_depth);
    VkRenderPass rp = VK_NULL_HANDLE;
    OSTREL_TRY(vk_check(create_render_pass(device->handle(), pass.desc, &rp)));
    pass.render_pass = DeviceChild<VkRenderPass>(device, rp);
    std::vector<VkImageView> views;
    for (const std::optional<Target>& t : pass_attachment_targets(pass.kind)) {
      // Empty entries are passes' attachment slots with no render target; they are skipped, not
      // given a null view.
      if (t) views.push_back(OSTREL_TRY(target_view(s, *t)));
    }
    const bool per_image = pass.kind == PassKind::Post || pass.kind == PassKind::Ui;
    const size_t count = per_image ? s.swap_views.size() : 1;
    for (size_t i = 0; i < count; ++i) {
      std::vector<VkImageView> attachments = views;
      // The swapchain view is appended after the target views, so it is always the last attachment
      // of post and ui.
      if (per_image) attachments.push_back(s.swap_views[i].handle());
      VkFramebufferCreateInfo fi{};
      fi.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
      fi.renderPass = rp;
      fi.attachmentCount = static_cast<uint32_t>(attachments.size());
      fi.pAttachments = attachments.data();
      fi.width = extent.width;
      fi.height = extent.height;
      fi.layers = 1;
      VkFramebuffer fb = VK_NULL_HANDLE;
      OSTREL_TRY(vk_check(vkCreateFramebuffer(device->handle(), &fi, nullptr, &fb)));
      pass.framebuffers.emplace_back(device, fb);
    }
  }
  return {};
}

// One full-screen draw: the pass it belongs to, its fragment shader, the targets it samples in
// binding order, its blend mode and optional fragment specialization.
struct DrawSpec {
  PassKind pass;
  const builtin_spirv::ShaderWords* fragment;
  std::vector<Target> sampled;
  BlendMode blend;
  std::optional<Specialization> specialization;
};

// Allocates set 0 from the shared pool, points one combined image sampler per sampled target at a
// fresh view, then builds a pipeline for the pass's render pass and stores the draw under its
// PassKind.
RenderResult<void> make_draw(ReferencePasses::State& s, DrawSpec spec) {
  const DeviceRef& device = s.context.device;
  RefDraw draw;
  auto [layout, set] = OSTREL_TRY(setup::create_descriptor_set(
      device, s.pool.handle(), 0, image_bindings(static_cast<uint32_t>(spec.sampled.size()))));
  draw.layout = std::move(layout);
  draw.set = set;
  std::vector<VkDescriptorImageInfo> infos;
  for (Target t : spec.sampled) {
    // Depth is read through the NEAREST sampler; every colour target uses the LINEAR one.
    const VkSampler sampler = t == Target::Depth ? s.depth_sampler.handle() : s.sampler.handle();
    infos.push_back({sampler, OSTREL_TRY(target_view(s, t)), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
  }
  // The writes hold pointers into infos, so infos must not grow or move between here and the
  // update call.
  std::vector<VkWriteDescriptorSet> writes(infos.size());
  for (size_t i = 0; i < infos.size(); ++i) {
    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstSet = set;
    writes[i].dstBinding = static_cast<uint32_t>(i);
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[i].pImageInfo = &infos[i];
  }
  vkUpdateDescriptorSets(device->handle(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);

  // The modules are only needed while the pipeline is created; both go out of scope when make_draw
  // returns.
  const DeviceChild<VkShaderModule> vert = OSTREL_TRY(make_module(device, builtin_spirv::fullscreen_vert));
  const DeviceChild<VkShaderModule> frag = OSTREL_TRY(make_module(device, *spec.fragment));
  PipelineSettings ps;
  ps.viewport = s.viewport;
  ps.scissor = s.scissor;
  ps.render_pass = s.passes[static_cast<size_t>(spec.pass)].render_pass.handle();
  // Set 0 holds the draw's images and set 1 the parameters, matching the two sets bound in record.
  ps.set_layouts = {draw.layout->handle(), s.params_layout->handle()};
  ps.vertex_module = vert.handle();
  ps.fragment_module = frag.handle();
  ps.fragment_specialization = std::move(spec.specialization);
  // No culling, so the front-face setting has no effect on which triangles are drawn.
  ps.cull_mode = VK_CULL_MODE_NONE;
  ps.front_face = VK_FRONT_FACE_CLOCKWISE;
  ps.blend = {spec.blend};
  draw.pipeline = OSTREL_TRY(Pipeline::create(device, ps));
  s.draws[static_cast<size_t>(spec.pass)].emplace(std::move(draw));
  return {};
}

}  // namespace

ReferencePasses::ReferencePasses(std::unique_ptr<State> state) : s_(std::move(state)) {}

// Waits for the device to go idle before State's members are destroyed, so no submitted command
// buffer still uses them. The check covers a State whose context has no device.
ReferencePasses::~ReferencePasses() {
  if (s_ && s_->context.device) (void)vkDeviceWaitIdle(s_->context.device->handle());
}

// Any failing step returns its error; objects already built are released with the partly filled
// State.
RenderResult<std::unique_ptr<ReferencePasses>> ReferencePasses::create(const Config& config, const Window& window) {
  auto s = std::make_unique<State>(State{.context = OSTREL_TRY(DeviceContext::create(config, window))});
  const DeviceRef& device = s->context.device;
  const VkExtent2D extent = s->context.swapchain.extent();
  // With a reversed depth buffer the depth range runs from 1 to 0 instead of 0 to 1.
  s->viewport = VkViewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                           config.reversed_depth_buffer ? 1.0f : 0.0f, config.reversed_depth_buffer ? 0.0f : 1.0f};
  s->scissor = VkRect2D{{0, 0}, extent};

  s->targets.emplace(OSTREL_TRY(
      RenderTargets::create(device, s->context.memory, s->context.commands, extent.width, extent.height)));
  s->pool = OSTREL_TRY(setup::create_descriptor_pool(device, config));
  s->sampler = OSTREL_TRY(make_sampler(device, VK_FILTER_LINEAR));
  s->depth_sampler = OSTREL_TRY(make_sampler(device, VK_FILTER_NEAREST));

  // The render parameters the renderer starts with, written once.
  s->params.emplace(OSTREL_TRY(Buffer::create(device, s->context.memory,
                                              {.size = 256,
                                               .usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                               .reusable = false,
                                               .name = "Reference Parameters",
                                               .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT})));
  // The initial parameters are written once and flushed, so the host write is made visible to the
  // device before any frame reads it.
  OSTREL_TRY(s->params->block().write(ParamsUBO::initial(), 0));
  OSTREL_TRY(s->context.memory.flush());
  auto [params_layout, params_set] = OSTREL_TRY(
      setup::create_descriptor_set(device, s->pool.handle(), 0, {binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER)}));
  s->params_layout = std::move(params_layout);
  s->params_set = params_set;
  const VkDescriptorBufferInfo params_info{s->params->handle(), 0, sizeof(ParamsUBO)};
  VkWriteDescriptorSet pw{};
  pw.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  pw.dstSet = s->params_set;
  pw.descriptorCount = 1;
  pw.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  pw.pBufferInfo = &params_info;
  vkUpdateDescriptorSets(device->handle(), 1, &pw, 0, nullptr);

  // Passes must exist before make_draw, which needs each render pass handle to build its pipeline.
  OSTREL_TRY(make_passes(*s, config.reversed_depth_buffer));
  const bool reversed = config.reversed_depth_buffer;
  const bool gamma = s->context.swapchain.surface_data().surface_needs_gamma;
  // Shading samples depth, diffuse, normals and materials at bindings 0 to 3.
  OSTREL_TRY(make_draw(*s, {PassKind::Shading, &builtin_spirv::shading_frag,
                            {Target::Depth, Target::Diffuse, Target::Normals, Target::Materials}, BlendMode::Off,
                            reversed ? float_pair(1.0f, 0.0f) : float_pair(0.0f, 1.0f)}));
  OSTREL_TRY(make_draw(*s, {PassKind::Blur1, &builtin_spirv::blur1_frag, {Target::Shading}, BlendMode::Off, {}}));
  // Blur2 is the only draw with additive blending, so its output adds to what the attachment
  // already holds instead of replacing it.
  OSTREL_TRY(make_draw(*s, {PassKind::Blur2, &builtin_spirv::blur2_frag, {Target::Blur}, BlendMode::Additive, {}}));
  OSTREL_TRY(make_draw(*s, {PassKind::Post, &builtin_spirv::post_frag, {Target::Shading}, BlendMode::Off,
                            one_uint(gamma ? 1u : 0u)}));

  auto semaphores = OSTREL_TRY(setup::create_semaphores(device));
  s->image_available = std::move(semaphores[0]);
  s->render_finished = std::move(semaphores[1]);
  // Flags 0 make the fence start unsignaled; frame resets it before each submit anyway.
  s->fence = OSTREL_TRY(setup::create_fence(device, 0));

  auto ref = std::unique_ptr<ReferencePasses>(new ReferencePasses(std::move(s)));
  // Every command buffer is recorded up front, so a timed frame costs only acquire, submit,
  // present and the fence wait.
  for (uint32_t i = 0; i < ref->s_->context.image_count(); ++i) OSTREL_TRY(ref->record(i));
  return ref;
}

// Records the whole frame for one swapchain image: the swapchain image goes into attachment
// layout, the seven passes run in order with their barriers, and the image then moves to present
// layout.
RenderResult<void> ReferencePasses::record(uint32_t image) {
  State& s = *s_;
  const VkCommandBuffer cmd = s.context.commands.command_buffers.at(image);
  const VkImage swap_image = s.context.swapchain.images().at(image);
  VkCommandBufferBeginInfo bi{};
  bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  OSTREL_TRY(vk_check(vkBeginCommandBuffer(cmd, &bi)));

  VkImageMemoryBarrier to_attachment{};
  to_attachment.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  to_attachment.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  // Starting from UNDEFINED discards the image's old contents, which is allowed because post
  // writes all of it.
  to_attachment.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  to_attachment.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  to_attachment.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  to_attachment.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  to_attachment.image = swap_image;
  to_attachment.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  // The barrier waits at the colour-output stage, the same stage at which frame makes the submit
  // wait on image_available.
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr, 1, &to_attachment);
  // Viewport and scissor are set once and stay in effect for every pass in this buffer.
  vkCmdSetViewport(cmd, 0, 1, &s.viewport);
  vkCmdSetScissor(cmd, 0, 1, &s.scissor);

  for (const RefPass& pass : s.passes) {
    if (const auto point = barrier_point(pass.kind)) s.targets->record_barriers(*point, cmd);
    VkRenderPassBeginInfo rb{};
    rb.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    rb.renderPass = pass.render_pass.handle();
    rb.framebuffer = pass.framebuffers.size() == 1 ? pass.framebuffers[0].handle() : pass.framebuffers[image].handle();
    rb.renderArea = s.scissor;
    rb.clearValueCount = static_cast<uint32_t>(pass.desc.clear_values.size());
    rb.pClearValues = pass.desc.clear_values.data();
    vkCmdBeginRenderPass(cmd, &rb, VK_SUBPASS_CONTENTS_INLINE);
    if (const auto& draw = s.draws[static_cast<size_t>(pass.kind)]) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, draw->pipeline.pipeline->handle());
      const std::array<VkDescriptorSet, 2> sets = {draw->set, s.params_set};
      vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, draw->pipeline.layout->handle(), 0, 2,
                              sets.data(), 0, nullptr);
      // Three vertices with no vertex buffer bound: one triangle per draw.
      vkCmdDraw(cmd, 3, 1, 0, 0);
      record_reads_before_stores(cmd);
    }
    vkCmdEndRenderPass(cmd);
  }

  // Copies the image and subresource range of to_attachment, changing only the access masks and
  // layouts.
  VkImageMemoryBarrier to_present = to_attachment;
  to_present.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  to_present.dstAccessMask = 0;
  to_present.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  to_present.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                       nullptr, 0, nullptr, 1, &to_present);
  return vk_check(vkEndCommandBuffer(cmd));
}

// Runs one frame and returns only once the device has finished it, so every timed frame includes
// the full GPU time.
RenderResult<void> ReferencePasses::frame() {
  State& s = *s_;
  const VkDevice device = s.context.device->handle();
  uint32_t image = 0;
  const VkResult acquired = vkAcquireNextImageKHR(device, s.context.swapchain.handle(), UINT64_MAX,
                                                  s.image_available.handle(), VK_NULL_HANDLE, &image);
  // VK_SUBOPTIMAL_KHR is accepted and the frame still drawn; any other non-success result ends the
  // run with an error.
  if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) return ostrel::Err{RenderError::vulkan(acquired)};
  const VkFence fence = s.fence.handle();
  // The fence is reset only after a successful acquire, so an early return leaves it as the last
  // wait left it.
  OSTREL_TRY(vk_check(vkResetFences(device, 1, &fence)));
  const VkSemaphore wait = s.image_available.handle();
  const VkSemaphore signal = s.render_finished.handle();
  const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  VkSubmitInfo si{};
  si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  si.waitSemaphoreCount = 1;
  si.pWaitSemaphores = &wait;
  si.pWaitDstStageMask = &stage;
  si.commandBufferCount = 1;
  si.pCommandBuffers = &s.context.commands.command_buffers.at(image);
  si.signalSemaphoreCount = 1;
  si.pSignalSemaphores = &signal;
  OSTREL_TRY(vk_check(vkQueueSubmit(s.context.commands.graphics_queue, 1, &si, fence)));
  const VkSwapchainKHR swapchain = s.context.swapchain.handle();
  VkPresentInfoKHR pi{};
  pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
  pi.waitSemaphoreCount = 1;
  pi.pWaitSemaphores = &signal;
  pi.swapchainCount = 1;
  pi.pSwapchains = &swapchain;
  pi.pImageIndices = &image;
  const VkResult presented = vkQueuePresentKHR(s.context.present_queue, &pi);
  // Only negative results are errors; positive ones such as VK_SUBOPTIMAL_KHR count as presented.
  if (presented < 0) return ostrel::Err{RenderError::vulkan(presented)};
  // Waiting here keeps a single frame in flight, which the single semaphore pair and fence
  // require.
  return vk_check(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX));
}

// Returns the mean wall time per measured frame; for example, 300 frames over 1.5 s give 5 ms.
// With zero frames it divides by 1 and returns the near-zero time of an empty loop.
RenderResult<std::chrono::nanoseconds> ReferencePasses::run(uint32_t warmup, uint32_t frames) {
  for (uint32_t i = 0; i < warmup; ++i) OSTREL_TRY(frame());
  const Clock::time_point start = Clock::now();
  for (uint32_t i = 0; i < frames; ++i) OSTREL_TRY(frame());
  return (Clock::now() - start) / (frames == 0 ? 1 : frames);
}

}  // namespace ostrel_render::bench
