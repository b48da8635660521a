#include "ostrel/render/renderer/renderer.hpp"

#include <chrono>
#include <thread>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/log.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/renderer/frame_loop.hpp"
#include "ostrel/render/renderer/recording.hpp"
#include "ostrel/render/setup/physical.hpp"
#include "ostrel/render/setup/surface.hpp"

namespace ostrel_render {
namespace {

constexpr uint64_t kParamsSize = sizeof(ParamsUBO);

const char* present_mode_name(VkPresentModeKHR mode) {
  switch (mode) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "Immediate";
    case VK_PRESENT_MODE_MAILBOX_KHR: return "Mailbox";
    case VK_PRESENT_MODE_FIFO_KHR: return "Fifo";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "FifoRelaxed";
    default: return "Other";
  }
}


SwapchainImages swapchain_images(const Swapchain& s) { return SwapchainImages{s.images(), s.format(), s.extent()}; }

VkExtent2D window_extent(const Window& window) {
  const auto [w, h] = window.size_in_pixels();
  return VkExtent2D{w, h};
}

const VkImageSubresourceRange kSwapchainRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

}  // namespace

uint64_t params_buffer_size(uint64_t alignment) {
  if (alignment <= 1) return kParamsSize;
  return (kParamsSize + alignment - 1) / alignment * alignment;
}

VkViewport renderer_viewport(VkExtent2D extent, bool reversed_depth_buffer) {
  VkViewport v{};
  v.x = 0.0f;
  v.y = 0.0f;
  v.width = static_cast<float>(extent.width);
  v.height = static_cast<float>(extent.height);
  v.minDepth = reversed_depth_buffer ? 1.0f : 0.0f;
  v.maxDepth = reversed_depth_buffer ? 0.0f : 1.0f;
  return v;
}

RenderResult<std::unique_ptr<Renderer>> Renderer::create(Config config, WindowRef window, SharedFlag resize_flag,
                                                         SharedFlag shutdown_flag) {
  // The renderer's own destructor releases whatever was made so far, in the
  // fixed order, when a step fails.
  std::unique_ptr<Renderer> r(new Renderer());
  r->config_ = std::move(config);
  r->window_ = std::move(window);
  r->resize_flag_ = std::move(resize_flag);
  r->shutdown_flag_ = std::move(shutdown_flag);
  const Config& cfg = r->config_;

  r->instance_ = OSTREL_TRY(setup::create_instance(cfg, *r->window_));
  r->debug_callback_ = OSTREL_TRY(setup::create_debug_callback(cfg, r->instance_));
  r->surface_ = OSTREL_TRY(setup::create_surface(*r->window_, r->instance_));
  PhysicalDeviceChoice choice =
      OSTREL_TRY(physical::choose_physical_device(cfg, r->instance_, r->surface_->handle()));
  r->physical_device_ = choice.physical_device;
  r->physical_properties_ = choice.properties;
  r->device_ = OSTREL_TRY(setup::create_device(r->instance_, choice.physical_device, choice.extensions, choice.families));
  r->memory_.emplace(Memory::for_device(r->device_, choice.memory_properties, choice.properties));
  r->swapchain_.emplace(OSTREL_TRY(Swapchain::create(r->physical_device_, r->device_, r->surface_, choice.families,
                                                     VkExtent2D{cfg.width, cfg.height})));
  const uint32_t image_count = static_cast<uint32_t>(r->swapchain_->images().size());
  OSTREL_DEBUG(kRendererLogTarget, "Present mode ", present_mode_name(r->swapchain_->surface_data().present_mode),
               " with ", image_count, " swapchain images");
  vkGetDeviceQueue(r->device_->handle(), choice.families.present.family, choice.families.present.index,
                   &r->present_queue_);
  r->commands_.emplace(OSTREL_TRY(CommandContext::create(r->device_, choice.families, image_count)));
  r->assets_.emplace(cfg.asset_path);
  r->staging_buffer_.emplace(OSTREL_TRY(Buffer::create(r->device_, *r->memory_,
                                                       {.size = CHUNK_SIZE,
                                                        .usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                                        .reusable = false,
                                                        .name = "Staging Buffer",
                                                        .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT})));
  const VkExtent2D extent = r->swapchain_->extent();
  r->viewports_ = {renderer_viewport(extent, cfg.reversed_depth_buffer)};
  r->scissors_ = {VkRect2D{{0, 0}, extent}};
  r->descriptor_pool_.emplace(OSTREL_TRY(setup::create_descriptor_pool(r->device_, cfg)));
  auto semaphores = OSTREL_TRY(setup::create_semaphores(r->device_));
  r->image_available_.emplace(std::move(semaphores[0]));
  r->render_finished_.emplace(std::move(semaphores[1]));
  r->frame_fence_.emplace(OSTREL_TRY(setup::create_fence(r->device_, 0)));

  VkQueryPoolCreateInfo qi{};
  qi.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
  qi.queryType = VK_QUERY_TYPE_TIMESTAMP;
  qi.queryCount = kTimestampQueryCount;
  VkQueryPool pool = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateQueryPool(r->device_->handle(), &qi, nullptr, &pool)));
  r->timestamp_pool_.emplace(r->device_, pool);

  r->targets_.emplace(
      OSTREL_TRY(RenderTargets::create(r->device_, *r->memory_, *r->commands_, extent.width, extent.height)));
  const SwapchainImages images = swapchain_images(*r->swapchain_);
  r->geometry_pass_.emplace(OSTREL_TRY(GeometryPass::create(r->device_, *r->targets_, cfg.reversed_depth_buffer)));
  r->shading_pass_.emplace(OSTREL_TRY(ShadingPass::create(r->device_, *r->targets_)));
  r->transparency_pass_.emplace(OSTREL_TRY(TransparencyPass::create(r->device_, *r->targets_)));
  r->blur1_pass_.emplace(OSTREL_TRY(Blur1Pass::create(r->device_, *r->targets_)));
  r->blur2_pass_.emplace(OSTREL_TRY(Blur2Pass::create(r->device_, *r->targets_)));
  r->post_pass_.emplace(OSTREL_TRY(PostPass::create(r->device_, *r->targets_, images)));
  r->ui_pass_.emplace(OSTREL_TRY(UiPass::create(r->device_, images)));

  r->params_buffer_.emplace(
      OSTREL_TRY(Buffer::create(r->device_, *r->memory_,
                                {.size = params_buffer_size(choice.properties.limits.minUniformBufferOffsetAlignment),
                                 .usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                 .reusable = false,
                                 .name = "Render Parameter Uniforms",
                                 .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT})));
  // The block write marks the block written, so the first flush sends it.
  OSTREL_TRY(r->params_buffer_->block().write(ParamsUBO::initial(), 0));

  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  binding.descriptorCount = 1;
  binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  auto [layout, set] = OSTREL_TRY(r->create_descriptor_set(0, {binding}));
  r->params_layout_ = std::move(layout);
  r->params_set_ = set;
  VkDescriptorBufferInfo bi{r->params_buffer_->handle(), 0, kParamsSize};
  VkWriteDescriptorSet w{};
  w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  w.dstSet = r->params_set_;
  w.dstBinding = 0;
  w.dstArrayElement = 0;
  w.descriptorCount = 1;
  w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  w.pBufferInfo = &bi;
  vkUpdateDescriptorSets(r->device_->handle(), 1, &w, 0, nullptr);

  const VkDescriptorPool dp = r->descriptor_pool_->handle();
  const VkDescriptorSetLayout pl = r->params_layout_->handle();
  r->shading_pipeline_.emplace(OSTREL_TRY(ShadingPipeline::create(r->device_, dp, *r->targets_, *r->shading_pass_,
                                                                  r->viewports_[0], r->scissors_[0], pl,
                                                                  cfg.reversed_depth_buffer)));
  r->blur_pipelines_.emplace(OSTREL_TRY(BlurPipelines::create(r->device_, dp, *r->targets_, *r->blur1_pass_,
                                                              *r->blur2_pass_, r->viewports_[0], r->scissors_[0],
                                                              pl)));
  r->post_pipeline_.emplace(OSTREL_TRY(PostPipeline::create(r->device_, dp, *r->targets_, *r->post_pass_,
                                                            r->viewports_[0], r->scissors_[0], pl,
                                                            r->swapchain_->surface_data().surface_needs_gamma)));
  r->stats_ = TimingStats::starting_at(MonotonicClock::now());
  return r;
}

Renderer::~Renderer() {
  // Whatever way the renderer ends (the frame loop may have returned an
  // error with its last frame still on the device), nothing is released
  // while the device may still use it. A failed wait (a lost device) leaves
  // nothing else to do than to release anyway.
  if (device_) (void)vkDeviceWaitIdle(device_->handle());
  release_all();
}

void Renderer::release_all() {
  auto released = [this](std::string_view field) {
    if (release_observer_) release_observer_(field);
  };
  // Plug-ins first: they may hold references to the device and to renderer
  // objects. Then every object before what it was made from.
  plugins_.clear();
  released("plugins");
  post_pipeline_.reset();
  released("post_pipeline");
  blur_pipelines_.reset();
  released("blur_pipelines");
  shading_pipeline_.reset();
  released("shading_pipeline");
  params_set_ = VK_NULL_HANDLE;  // freed with the pool
  released("params_set");
  params_layout_.reset();
  released("params_layout");
  params_buffer_.reset();
  released("params_buffer");
  ui_pass_.reset();
  released("ui_pass");
  post_pass_.reset();
  released("post_pass");
  blur2_pass_.reset();
  released("blur2_pass");
  blur1_pass_.reset();
  released("blur1_pass");
  transparency_pass_.reset();
  released("transparency_pass");
  shading_pass_.reset();
  released("shading_pass");
  geometry_pass_.reset();
  released("geometry_pass");
  targets_.reset();
  released("targets");
  timestamp_pool_.reset();
  released("timestamp_pool");
  frame_fence_.reset();
  released("frame_fence");
  render_finished_.reset();
  released("render_finished");
  image_available_.reset();
  released("image_available");
  descriptor_pool_.reset();
  released("descriptor_pool");
  scissors_.clear();
  released("scissors");
  viewports_.clear();
  released("viewports");
  staging_buffer_.reset();
  released("staging_buffer");
  assets_.reset();
  released("assets");
  commands_.reset();
  released("commands");
  present_queue_ = VK_NULL_HANDLE;
  released("present_queue");
  swapchain_.reset();
  released("swapchain");
  memory_.reset();
  released("memory");
  device_.reset();
  released("device");
  physical_properties_ = VkPhysicalDeviceProperties{};
  released("physical_properties");
  physical_device_ = VK_NULL_HANDLE;
  released("physical_device");
  surface_.reset();
  released("surface");
  debug_callback_.reset();
  released("debug_callback");
  instance_.reset();
  released("instance");
  shutdown_flag_.reset();
  released("shutdown_flag");
  resize_flag_.reset();
  released("resize_flag");
  stats_ = TimingStats{};
  released("stats");
  window_.reset();
  released("window");
  config_ = Config{};
  released("config");
}

void Renderer::add_plugin(std::unique_ptr<RenderPlugin> plugin) { plugins_.push_back(std::move(plugin)); }

std::pair<uint32_t, uint32_t> Renderer::extent() const {
  const VkExtent2D e = swapchain_->extent();
  return {e.width, e.height};
}

bool Renderer::surface_needs_gamma() const { return swapchain_->surface_data().surface_needs_gamma; }

RenderResult<Shared<VkImageView>> Renderer::create_image_view(const Image& image) const {
  return image.create_view(device_);
}

RenderResult<Shared<VkBufferView>> Renderer::create_buffer_view(const Buffer& buffer, VkFormat format) const {
  return buffer.create_view(device_, format);
}

RenderResult<Shared<VkSampler>> Renderer::create_sampler(const VkSamplerCreateInfo& description) const {
  VkSamplerCreateInfo info = description;
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  info.pNext = nullptr;
  VkSampler sampler = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateSampler(device_->handle(), &info, nullptr, &sampler)));
  return share(device_, sampler);
}

RenderResult<std::pair<Shared<VkDescriptorSetLayout>, VkDescriptorSet>> Renderer::create_descriptor_set(
    VkDescriptorSetLayoutCreateFlags flags, std::vector<VkDescriptorSetLayoutBinding> bindings) const {
  VkDescriptorSetLayoutCreateInfo li{};
  li.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  li.flags = flags;
  li.bindingCount = static_cast<uint32_t>(bindings.size());
  li.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateDescriptorSetLayout(device_->handle(), &li, nullptr, &layout)));
  // Shared at once, so a failed allocation releases the layout.
  Shared<VkDescriptorSetLayout> shared = share(device_, layout);
  VkDescriptorSetAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  ai.descriptorPool = descriptor_pool_->handle();
  ai.descriptorSetCount = 1;
  ai.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkAllocateDescriptorSets(device_->handle(), &ai, &set)));
  return std::pair<Shared<VkDescriptorSetLayout>, VkDescriptorSet>{std::move(shared), set};
}

RenderResult<void> Renderer::set_render_params(const ParamsUBO& params) {
  return params_buffer_->block().write(params, 0);
}

RenderResult<MeshBuffers> Renderer::load_mesh(std::string_view group, std::string_view name) {
  return assets_->load_mesh(device_, *memory_, *commands_, *staging_buffer_, group, name);
}

RenderResult<SharedImage> Renderer::load_texture(std::string_view name) {
  return assets_->load_texture(device_, *memory_, *commands_, *staging_buffer_, name);
}

RenderResult<SharedBuffer> Renderer::load_buffer(VkBufferUsageFlags usage, std::string_view name) {
  return assets_->load_buffer(device_, *memory_, *commands_, *staging_buffer_, usage, name);
}

RenderResult<Pipeline> Renderer::create_pipeline(PipelineDescription d) {
  Shared<VkShaderModule> vertex, fragment;
  if (d.vertex_shader) vertex = OSTREL_TRY(assets_->load_shader(device_, *d.vertex_shader));
  if (d.fragment_shader) fragment = OSTREL_TRY(assets_->load_shader(device_, *d.fragment_shader));
  PipelineSettings s;
  s.viewport = viewports_[0];
  s.scissor = scissors_[0];
  s.reversed_depth = config_.reversed_depth_buffer;
  switch (d.pass) {
    case PluginPass::Geometry: s.render_pass = geometry_pass_->render_pass(); break;
    case PluginPass::Transparent: s.render_pass = transparency_pass_->render_pass(); break;
    case PluginPass::Ui: s.render_pass = ui_pass_->render_pass(); break;
  }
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
  return Pipeline::create(device_, s);
}

RenderResult<void> Renderer::ensure_command_buffers() {
  const uint32_t needed = image_count();
  CommandContext& c = *commands_;
  if (c.command_buffers.size() >= needed) {
    grow_rerecord_flags(c.rerecord, needed);
    return {};
  }
  VkCommandBufferAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  ai.commandPool = c.graphics_pool();
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = needed - static_cast<uint32_t>(c.command_buffers.size());
  std::vector<VkCommandBuffer> more(ai.commandBufferCount, VK_NULL_HANDLE);
  OSTREL_TRY(vk_check(vkAllocateCommandBuffers(device_->handle(), &ai, more.data())));
  c.command_buffers.insert(c.command_buffers.end(), more.begin(), more.end());
  grow_rerecord_flags(c.rerecord, needed);
  return {};
}

// Recording one image's buffer with Vulkan calls.
class RendererCommands final : public FrameCommands {
 public:
  RendererCommands(Renderer& r, uint32_t image)
      : r_(r), image_(image), cmd_(r.commands_->command_buffers.at(image)), swapchain_image_(r.swapchain_->images().at(image)) {}

  RenderResult<void> reset() override { return vk_check(vkResetCommandBuffer(cmd_, 0)); }
  RenderResult<void> begin() override {
    VkCommandBufferBeginInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    return vk_check(vkBeginCommandBuffer(cmd_, &bi));
  }
  void reset_queries() override { vkCmdResetQueryPool(cmd_, r_.timestamp_pool_->handle(), 0, kTimestampQueryCount); }
  void timestamp(uint32_t q) override {
    vkCmdWriteTimestamp(cmd_, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, r_.timestamp_pool_->handle(), q);
  }
  void swapchain_to_attachment() override {
    Image::barrier(swapchain_image_, cmd_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                   VK_ACCESS_HOST_READ_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                   VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kSwapchainRange);
  }
  void set_viewport_and_scissor() override {
    vkCmdSetViewport(cmd_, 0, 1, r_.viewports_.data());
    vkCmdSetScissor(cmd_, 0, 1, r_.scissors_.data());
  }
  void target_barrier(BarrierPoint p) override { r_.targets_->record_barriers(p, cmd_); }
  void begin_pass(PassKind p) override {
    switch (p) {
      case PassKind::Geometry: r_.geometry_pass_->begin(cmd_); break;
      case PassKind::Shading: r_.shading_pass_->begin(cmd_); break;
      case PassKind::Transparency: r_.transparency_pass_->begin(cmd_); break;
      case PassKind::Blur1: r_.blur1_pass_->begin(cmd_); break;
      case PassKind::Blur2: r_.blur2_pass_->begin(cmd_); break;
      case PassKind::Post: r_.post_pass_->begin(cmd_, image_); break;
      case PassKind::Ui: r_.ui_pass_->begin(cmd_, image_); break;
    }
  }
  void draw_builtin(PassKind p) override {
    switch (p) {
      case PassKind::Shading: r_.shading_pipeline_->record(cmd_, r_.params_set_); break;
      case PassKind::Blur1: r_.blur_pipelines_->record_blur1(cmd_, r_.params_set_); break;
      case PassKind::Blur2: r_.blur_pipelines_->record_blur2(cmd_, r_.params_set_); break;
      case PassKind::Post: r_.post_pipeline_->record(cmd_, r_.params_set_); break;
      default: ostrel::fatal("no built-in draw in this pass");
    }
  }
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

RenderResult<void> Renderer::record_frame(uint32_t image) {
  OSTREL_ASSERT(image < commands_->command_buffers.size(), "swapchain image without a command buffer");
  RendererCommands commands(*this, image);
  OSTREL_TRY(record_frame_commands(commands));
  commands_->rerecord[image] = false;
  return {};
}

RenderResult<void> Renderer::rebuild_on_resize() {
  OSTREL_TRY(vk_check(vkDeviceWaitIdle(device_->handle())));
  OSTREL_TRY(swapchain_->recreate(physical_device_, window_extent(*window_)));
  OSTREL_TRY(ensure_command_buffers());
  const VkExtent2D e = swapchain_->extent();
  OSTREL_TRY(targets_->recreate(device_, *memory_, *commands_, e.width, e.height));
  const SwapchainImages images = swapchain_images(*swapchain_);
  OSTREL_TRY(geometry_pass_->rebuild(device_, *targets_));
  OSTREL_TRY(shading_pass_->rebuild(device_, *targets_));
  OSTREL_TRY(transparency_pass_->rebuild(device_, *targets_));
  OSTREL_TRY(blur1_pass_->rebuild(device_, *targets_));
  OSTREL_TRY(blur2_pass_->rebuild(device_, *targets_));
  OSTREL_TRY(post_pass_->rebuild(device_, *targets_, images));
  OSTREL_TRY(ui_pass_->rebuild(device_, images));
  OSTREL_TRY(shading_pipeline_->rebuild(device_, *targets_));
  post_pipeline_->replace_shading_view(OSTREL_TRY(targets_->create_view(device_, Target::Shading)));
  post_pipeline_->update_descriptors();
  OSTREL_TRY(blur_pipelines_->rebuild(device_, *targets_));
  viewports_[0].width = static_cast<float>(e.width);
  viewports_[0].height = static_cast<float>(e.height);
  scissors_[0].extent = e;
  for (auto& plugin : plugins_) OSTREL_TRY(plugin->rebuild(e.width, e.height));
  for (uint32_t i = 0; i < image_count(); ++i) OSTREL_TRY(record_frame(i));
  return {};
}

// The frame loop's operations on the real renderer.
class RendererFrameOps final : public FrameLoopOps {
 public:
  explicit RendererFrameOps(Renderer& r) : r_(r) {}

  MonotonicClock::time_point now() override { return MonotonicClock::now(); }
  void sleep_for(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
  void show_window() override {
    if (r_.window_->system() == WindowSystem::X11) r_.window_->show();
  }
  void hide_window() override {
    if (r_.window_->system() == WindowSystem::X11) r_.window_->hide();
  }
  uint32_t image_count() const override { return r_.image_count(); }
  std::vector<bool>& rerecord() override { return r_.commands_->rerecord; }
  RenderResult<void> record_image(uint32_t image) override { return r_.record_frame(image); }
  void memory_report() override { r_.memory_->report(); }
  bool resize_requested() override { return r_.resize_flag_->load(); }
  void clear_resize_request() override { r_.resize_flag_->store(false); }
  bool quit_requested() override { return r_.shutdown_flag_->load(); }
  RenderResult<void> rebuild() override { return r_.rebuild_on_resize(); }
  RenderResult<void> flush_memory() override { return r_.memory_->flush(); }
  AcquireAttempt acquire() override {
    AcquireAttempt a;
    a.result = vkAcquireNextImageKHR(r_.device_->handle(), r_.swapchain_->handle(), kAcquireTimeoutNs,
                                     r_.image_available_->handle(), VK_NULL_HANDLE, &a.image_index);
    return a;
  }
  RenderResult<void> submit(uint32_t image) override {
    VkFence fence = r_.frame_fence_->handle();
    OSTREL_TRY(vk_check(vkResetFences(r_.device_->handle(), 1, &fence)));
    const VkSemaphore wait = r_.image_available_->handle();
    const VkSemaphore signal = r_.render_finished_->handle();
    const VkPipelineStageFlags stage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    VkSubmitInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    si.waitSemaphoreCount = 1;
    si.pWaitSemaphores = &wait;
    si.pWaitDstStageMask = &stage;
    si.commandBufferCount = 1;
    si.pCommandBuffers = &r_.commands_->command_buffers.at(image);
    si.signalSemaphoreCount = 1;
    si.pSignalSemaphores = &signal;
    return vk_check(vkQueueSubmit(r_.commands_->graphics_queue, 1, &si, fence));
  }
  RenderResult<void> present(uint32_t image) override {
    const VkSemaphore wait = r_.render_finished_->handle();
    const VkSwapchainKHR swapchain = r_.swapchain_->handle();
    VkPresentInfoKHR pi{};
    pi.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &wait;
    pi.swapchainCount = 1;
    pi.pSwapchains = &swapchain;
    pi.pImageIndices = &image;
    const VkResult res = vkQueuePresentKHR(r_.present_queue_, &pi);
    if (res >= 0) return {};  // SUBOPTIMAL counts as success
    return ostrel::Err{RenderError::vulkan(res)};
  }
  ParamsUBO& params() override {
    std::byte* p = r_.params_buffer_->block().host_ptr();
    OSTREL_ASSERT(p != nullptr, "the parameter buffer is not mapped");
    return *reinterpret_cast<ParamsUBO*>(p);
  }
  void mark_params_written() override { r_.params_buffer_->block().set_dirty(); }
  std::vector<std::unique_ptr<RenderPlugin>>& plugins() override { return r_.plugins_; }
  RenderResult<void> wait_frame_fence() override {
    VkFence fence = r_.frame_fence_->handle();
    return vk_check(vkWaitForFences(r_.device_->handle(), 1, &fence, VK_TRUE, UINT64_MAX));
  }
  RenderResult<void> wait_device_idle() override { return vk_check(vkDeviceWaitIdle(r_.device_->handle())); }
  RenderResult<Timestamps> read_timestamps() override {
    // 64-bit results: a driver may saturate 32-bit ones.
    Timestamps ts{};
    OSTREL_TRY(vk_check(vkGetQueryPoolResults(r_.device_->handle(), r_.timestamp_pool_->handle(), 0,
                                              kTimestampQueryCount, sizeof(ts), ts.data(), sizeof(uint64_t),
                                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT)));
    return ts;
  }
  float timestamp_period() const override { return r_.physical_properties_.limits.timestampPeriod; }
  TimingStats& stats() override { return r_.stats_; }

 private:
  Renderer& r_;
};

RenderResult<void> Renderer::run() {
  RendererFrameOps ops(*this);
  return run_frame_loop(ops, config_.fps_cap);
}

}  // namespace ostrel_render
