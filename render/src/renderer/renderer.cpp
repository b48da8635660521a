/*
 * Owns the whole rendering stack and the plug-ins, and gives plug-ins factories for samplers,
 * views, descriptor sets, assets and pipelines. Two adapters connect it to logic that makes no
 * graphics calls of its own. RendererCommands implements FrameCommands to record one swapchain
 * image's command buffer, and RendererFrameOps implements FrameLoopOps on top of this object. run
 * hands the second adapter to run_frame_loop, which polls the shared resize and shutdown flags
 * each frame. The destructor waits for the device to go idle before the members release in reverse
 * declaration order.
 */
#include "ostrel/render/renderer/renderer.hpp"

#include <chrono>
#include <thread>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/log.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/render/renderer/frame_loop.hpp"
#include "ostrel/render/renderer/recording.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {
namespace {

// This is only the requested extent for swapchain recreation; the extent actually used is read
// back from the swapchain afterward.
VkExtent2D window_extent(const Window& window) {
  const auto [w, h] = window.size_in_pixels();
  return VkExtent2D{w, h};
}

// Colour aspect, mip 0, one level, layer 0, one layer.
const VkImageSubresourceRange kSwapchainRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

}  // namespace

RenderResult<std::unique_ptr<Renderer>> Renderer::create(Config config, WindowRef window, SharedFlag resize_flag,
                                                         SharedFlag shutdown_flag) {
  // Each group is made whole or not at all; a failure releases the groups
  // made before it in the reverse order (the locals below), then the
  // arguments.
  DeviceContext context = OSTREL_TRY(DeviceContext::create(config, *window));
  // Staging and every later group are made from the context, and Builtins also needs the sync
  // pool, viewport and targets, so it comes last.
  Staging staging = OSTREL_TRY(Staging::create(context, config.asset_path));
  FrameSync sync = OSTREL_TRY(FrameSync::create(context, config));
  SizeDependent sized = OSTREL_TRY(SizeDependent::create(context, config.reversed_depth_buffer));
  Builtins builtins = OSTREL_TRY(Builtins::create(context, sync, sized, config));
  // No command buffer is recorded here: every image is flagged, and the
  // frame loop records them before its first frame.
  return std::unique_ptr<Renderer>(new Renderer(std::move(config), std::move(window), std::move(resize_flag),
                                                std::move(shutdown_flag), std::move(context), std::move(staging),
                                                std::move(sync), std::move(sized), std::move(builtins)));
}

// Timing statistics start counting from construction time.
Renderer::Renderer(Config config, WindowRef window, SharedFlag resize_flag, SharedFlag shutdown_flag,
                   DeviceContext context, Staging staging, FrameSync sync, SizeDependent sized, Builtins builtins)
    : config_(std::move(config)),
      window_(std::move(window)),
      stats_(TimingStats::starting_at(MonotonicClock::now())),
      resize_flag_(std::move(resize_flag)),
      shutdown_flag_(std::move(shutdown_flag)),
      context_(std::move(context)),
      staging_(std::move(staging)),
      sync_(std::move(sync)),
      sized_(std::move(sized)),
      builtins_(std::move(builtins)) {}

Renderer::~Renderer() {
  // Whatever way the renderer ends (the frame loop may have returned an
  // error with its last frame still on the device), nothing is released
  // while the device may still use it. A failed wait (a lost device) leaves
  // nothing else to do than to release anyway. The members then go in the
  // reverse of their declaration.
  (void)vkDeviceWaitIdle(context_.device->handle());
}

// Plug-ins record in the order they are added. Adding one does not flag any image for recording,
// so a plug-in added after run has started draws only once its images are recorded again.
void Renderer::add_plugin(std::unique_ptr<RenderPlugin> plugin) { plugins_.push_back(std::move(plugin)); }

std::pair<uint32_t, uint32_t> Renderer::extent() const {
  const VkExtent2D e = context_.swapchain.extent();
  return {e.width, e.height};
}

bool Renderer::surface_needs_gamma() const { return context_.swapchain.surface_data().surface_needs_gamma; }

RenderResult<Shared<VkImageView>> Renderer::create_image_view(const Image& image) const {
  return image.create_view(context_.device);
}

RenderResult<Shared<VkBufferView>> Renderer::create_buffer_view(const Buffer& buffer, VkFormat format) const {
  return buffer.create_view(context_.device, format);
}

// The caller's sType and pNext are overwritten, so any extension chain in the description is
// dropped.
RenderResult<Shared<VkSampler>> Renderer::create_sampler(const VkSamplerCreateInfo& description) const {
  VkSamplerCreateInfo info = description;
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.pNext = nullptr;
  VkSampler sampler = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateSampler(context_.device->handle(), &info, nullptr, &sampler)));
  return share(context_.device, sampler);
}

// Uses the same pool as the built-ins, so the pool's capacity is shared with them.
RenderResult<std::pair<Shared<VkDescriptorSetLayout>, VkDescriptorSet>> Renderer::create_descriptor_set(
    VkDescriptorSetLayoutCreateFlags flags, std::vector<VkDescriptorSetLayoutBinding> bindings) const {
  return setup::create_descriptor_set(context_.device, sync_.descriptor_pool.handle(), flags, bindings);
}

// Goes through the block write, which marks the block written so the next flush sends it; writes
// through params() instead depend on mark_params_written.
RenderResult<void> Renderer::set_render_params(const ParamsUBO& params) {
  return builtins_.params_buffer.block().write(params, 0);
}

// Each of the loaders uploads through the shared staging buffer and the context's command context.
RenderResult<MeshBuffers> Renderer::load_mesh(std::string_view group, std::string_view name) {
  return staging_.assets.load_mesh(context_.device, context_.memory, context_.commands, staging_.buffer, group, name);
}

RenderResult<SharedImage> Renderer::load_texture(std::string_view name) {
  return staging_.assets.load_texture(context_.device, context_.memory, context_.commands, staging_.buffer, name);
}

RenderResult<SharedBuffer> Renderer::load_buffer(VkBufferUsageFlags usage, std::string_view name) {
  return staging_.assets.load_buffer(context_.device, context_.memory, context_.commands, staging_.buffer, usage, name);
}

// Either shader may be absent, which leaves its module as VK_NULL_HANDLE. The viewport and scissor
// current at this call go into the pipeline settings, together with the render pass of d.pass.
RenderResult<Pipeline> Renderer::create_pipeline(PipelineDescription d) {
  Shared<VkShaderModule> vertex, fragment;
  if (d.vertex_shader) vertex = OSTREL_TRY(staging_.assets.load_shader(context_.device, *d.vertex_shader));
  if (d.fragment_shader) fragment = OSTREL_TRY(staging_.assets.load_shader(context_.device, *d.fragment_shader));
  PipelineSettings s;
  s.viewport = sync_.viewport;
  s.scissor = sync_.scissor;
  s.reversed_depth = config_.reversed_depth_buffer;
  s.render_pass = sized_.render_pass(d.pass);
  for (const Shared<VkDescriptorSetLayout>& l : d.set_layouts) s.set_layouts.push_back(l->handle());
  s.vertex_module = vertex ? vertex->handle() : VK_NULL_HANDLE;
  s.vertex_specialization = std::move(d.vertex_specialization);
  s.fragment_module = fragment ? fragment->handle() : VK_NULL_HANDLE;
  s.fragment_specialization = std::move(d.fragment_specialization);
  s.vertex_input = std::move(d.vertex_input);
  s.topology = d.topology;
  s.cull_mode = d.cull_mode;
  s.front_face = d.front_face;
  s.depth = d.depth;
  s.blend = std::move(d.blend);
  return Pipeline::create(context_.device, s);
}

// Recording one image's buffer with Vulkan calls.
class RendererCommands final : public FrameCommands {
 public:
  // at() throws for an image index beyond the command buffers or the swapchain images.
  RendererCommands(Renderer& r, uint32_t image)
      : r_(r),
        image_(image),
        cmd_(r.context_.commands.command_buffers.at(image)),
        swapchain_image_(r.context_.swapchain.images().at(image)) {}

  RenderResult<void> reset() override { return vk_check(vkResetCommandBuffer(cmd_, 0)); }
  RenderResult<void> begin() override {
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    return vk_check(vkBeginCommandBuffer(cmd_, &bi));
  }
  // Every query is reset on each recording, before any timestamp is written to it.
  void reset_queries() override {
    vkCmdResetQueryPool(cmd_, r_.sync_.timestamp_pool.handle(), 0, kTimestampQueryCount);
  }
  // Every timestamp is written at the top-of-pipe stage.
  void timestamp(uint32_t q) override {
    vkCmdWriteTimestamp(cmd_, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, r_.sync_.timestamp_pool.handle(), q);
  }
  // Starting from UNDEFINED lets the image's previous contents be discarded when it becomes a
  // colour attachment.
  void swapchain_to_attachment() override {
    Image::barrier(swapchain_image_, cmd_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                   VK_ACCESS_HOST_READ_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kSwapchainRange);
  }
  void set_viewport_and_scissor() override {
    vkCmdSetViewport(cmd_, 0, 1, &r_.sync_.viewport);
    vkCmdSetScissor(cmd_, 0, 1, &r_.sync_.scissor);
  }
  void target_barrier(BarrierPoint p) override { r_.sized_.targets.record_barriers(p, cmd_); }
  void begin_pass(PassKind p) override { r_.sized_.begin(p, cmd_, image_); }
  void draw_builtin(PassKind p) override { r_.builtins_.draw(p, cmd_); }
  // Calls each plug-in in the order added, using the hook that matches the pass.
  void draw_plugins(PluginPass p) override {
    for (auto& plugin : r_.plugins_) {
      switch (p) {
        case PluginPass::Geometry: plugin->record_geometry(cmd_); break;
        case PluginPass::Transparent: plugin->record_transparent(cmd_); break;
        case PluginPass::Ui: plugin->record_ui(cmd_); break;
      }
    }
  }
  void end_pass() override { vkCmdEndRenderPass(cmd_); }
  // Reverses the earlier transition, so the image is in present layout when it is handed to
  // presentation.
  void swapchain_to_present() override {
    Image::barrier(swapchain_image_, cmd_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                   VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_HOST_READ_BIT,
                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_HOST_BIT, kSwapchainRange);
  }
  RenderResult<void> end() override { return vk_check(vkEndCommandBuffer(cmd_)); }

 private:
  Renderer& r_;
  uint32_t image_;
  VkCommandBuffer cmd_;
  VkImage swapchain_image_;
};

// The flag is cleared only after a successful recording, so a failed image stays flagged.
RenderResult<void> Renderer::record_frame(uint32_t image) {
  OSTREL_ASSERT(image < context_.commands.command_buffers.size(), "swapchain image without a command buffer");
  RendererCommands commands(*this, image);
  OSTREL_TRY(record_frame_commands(commands));
  context_.commands.rerecord[image] = false;
  return {};
}

// The device is waited idle first so that nothing still in use is replaced. Then the swapchain is
// recreated and command buffers are grown to its image count. After that come the targets, the
// built-ins that read them, the viewport and scissor, and the plug-ins. Every image is recorded
// last, so the buffers capture the new state.
RenderResult<void> Renderer::rebuild_on_resize() {
  OSTREL_TRY(vk_check(vkDeviceWaitIdle(context_.device->handle())));
  OSTREL_TRY(context_.swapchain.recreate(context_.physical_device, window_extent(*window_)));
  OSTREL_TRY(context_.ensure_command_buffers());
  OSTREL_TRY(sized_.rebuild(context_));
  OSTREL_TRY(builtins_.rebuild(context_.device, sized_));
  const VkExtent2D e = context_.swapchain.extent();
  sync_.resize(e);
  for (auto& plugin : plugins_) OSTREL_TRY(plugin->rebuild(e.width, e.height));
  // Records all images, whether flagged or not.
  for (uint32_t i = 0; i < image_count(); ++i) OSTREL_TRY(record_frame(i));
  return {};
}

// The frame loop's operations on the real renderer.
class RendererFrameOps final : public FrameLoopOps {
 public:
  explicit RendererFrameOps(Renderer& r) : r_(r) {}

  MonotonicClock::time_point now() override { return MonotonicClock::now(); }
  void sleep_for(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
  // Showing and hiding apply only on X11; the window is left alone on other systems.
  void show_window() override {
    if (r_.window_->system() == WindowSystem::X11) r_.window_->show();
  }
  void hide_window() override {
    if (r_.window_->system() == WindowSystem::X11) r_.window_->hide();
  }
  uint32_t image_count() const override { return r_.image_count(); }
  std::vector<bool>& rerecord() override { return r_.context_.commands.rerecord; }
  RenderResult<void> record_image(uint32_t image) override { return r_.record_frame(image); }
  void memory_report() override { r_.context_.memory.report(); }
  // The resize and quit requests are read and cleared through shared flags set outside this
  // object.
  bool resize_requested() override { return r_.resize_flag_->load(); }
  void clear_resize_request() override { r_.resize_flag_->store(false); }
  bool quit_requested() override { return r_.shutdown_flag_->load(); }
  RenderResult<void> rebuild() override { return r_.rebuild_on_resize(); }
  RenderResult<void> flush_memory() override { return r_.context_.memory.flush(); }
  // Waits at most kAcquireTimeoutNs and signals image_available; the raw result goes to the frame
  // loop, which retries on timeout or not-ready.
  AcquireAttempt acquire() override {
    AcquireAttempt a;
    a.result = vkAcquireNextImageKHR(r_.context_.device->handle(), r_.context_.swapchain.handle(), kAcquireTimeoutNs,
                                     r_.sync_.image_available.handle(), VK_NULL_HANDLE, &a.image_index);
    return a;
  }
  // The fence is reset right before the submission it guards, so wait_frame_fence waits on this
  // frame. The submission waits on image_available and signals render_finished, which present then
  // waits on. Since the loop waits on the fence every frame, only one frame is on the device at a
  // time.
  RenderResult<void> submit(uint32_t image) override {
    VkFence fence = r_.sync_.frame_fence.handle();
    OSTREL_TRY(vk_check(vkResetFences(r_.context_.device->handle(), 1, &fence)));
    const VkSemaphore wait = r_.sync_.image_available.handle();
    const VkSemaphore signal = r_.sync_.render_finished.handle();
    const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &wait;
    si.pWaitDstStageMask = &stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &r_.context_.commands.command_buffers.at(image);
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &signal;
    return vk_check(vkQueueSubmit(r_.context_.commands.graphics_queue, 1, &si, fence));
  }
  // Negative results, including out-of-date, become errors; the frame loop rebuilds on
  // out-of-date.
  RenderResult<void> present(uint32_t image) override {
    const VkSemaphore wait = r_.sync_.render_finished.handle();
    const VkSwapchainKHR swapchain = r_.context_.swapchain.handle();
    VkPresentInfoKHR pi{};
    pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &wait;
    pi.swapchainCount = 1;
    pi.pSwapchains = &swapchain;
    pi.pImageIndices = &image;
    const VkResult res = vkQueuePresentKHR(r_.context_.present_queue, &pi);
    if (res >= 0) return {};  // SUBOPTIMAL counts as success
    return ostrel::Err{RenderError::vulkan(res)};
  }
  ParamsUBO& params() override { return r_.builtins_.params(); }
  // Marks the whole block written so that plug-in edits through the mapping are sent on the next
  // flush.
  void mark_params_written() override { r_.builtins_.params_buffer.block().set_dirty(); }
  std::vector<std::unique_ptr<RenderPlugin>>& plugins() override { return r_.plugins_; }
  // No timeout: this blocks until the submitted frame completes.
  RenderResult<void> wait_frame_fence() override {
    VkFence fence = r_.sync_.frame_fence.handle();
    return vk_check(vkWaitForFences(r_.context_.device->handle(), 1, &fence, VK_TRUE, UINT64_MAX));
  }
  RenderResult<void> wait_device_idle() override { return vk_check(vkDeviceWaitIdle(r_.context_.device->handle())); }
  RenderResult<Timestamps> read_timestamps() override {
    // 64-bit results: a driver may saturate 32-bit ones.
    Timestamps ts{};
    // The wait flag blocks until every query has its result. Each result takes 8 bytes, and the
    // whole array size is passed as the data size.
    OSTREL_TRY(vk_check(vkGetQueryPoolResults(r_.context_.device->handle(), r_.sync_.timestamp_pool.handle(), 0,
                                              kTimestampQueryCount, sizeof(ts), ts.data(), sizeof(uint64_t),
                                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT)));
    return ts;
  }
  // Nanoseconds per timestamp tick, as the graphics API defines the limit.
  float timestamp_period() const override { return r_.context_.physical_properties.limits.timestampPeriod; }
  TimingStats& stats() override { return r_.stats_; }

 private:
  Renderer& r_;
};

// Runs on the calling thread until a quit or an error.
RenderResult<void> Renderer::run() {
  RendererFrameOps ops(*this);
  return run_frame_loop(ops, config_.fps_cap);
}

}  // namespace ostrel_render
