// The render library's one object: it owns every Vulkan object of the
// library, the plug-ins and the frame statistics, and runs the frame loop.
// Created, used and dropped on the graphics thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/render/assets/asset_caches.hpp"
#include "ostrel/render/assets/mesh_buffers.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/pipelines/builtin_pipelines.hpp"
#include "ostrel/render/command_context.hpp"
#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/image.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/params.hpp"
#include "ostrel/render/passes/passes.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/pipelines/pipeline_create_info.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/setup/swapchain.hpp"
#include "ostrel/render/passes/targets.hpp"
#include "ostrel/render/renderer/timing.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_render {

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// What Renderer::create_pipeline builds, filled with designated initialisers:
//   renderer.create_pipeline({.set_layouts = {layout},
//                             .vertex_shader = "graybox.vert",
//                             .fragment_shader = "graybox.frag",
//                             .vertex_input = layout_of(VertexType::Vertex14),
//                             .cull_mode = VK_CULL_MODE_BACK_BIT,
//                             .depth = DepthTestWrite{.test = true, .write = true},
//                             .blend = {BlendMode::Off, BlendMode::Off, BlendMode::Off},
//                             .pass = PluginPass::Geometry});
struct PipelineDescription {
  // The pipeline layout's descriptor set layouts, in set order.
  std::vector<Shared<VkDescriptorSetLayout>> set_layouts{};
  // Shader names as in the asset directory (with their stage suffix, as
  // "graybox.vert"); none for no such stage.
  std::optional<std::string> vertex_shader{};
  std::optional<Specialization> vertex_specialization{};
  std::optional<std::string> fragment_shader{};
  std::optional<Specialization> fragment_specialization{};
  // None for pipelines without vertex buffers.
  std::optional<VertexInput> vertex_input{};
  VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  VkCullModeFlags cull_mode = VK_CULL_MODE_NONE;
  VkFrontFace front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  // Absent: no depth-stencil state (as in the ui pass).
  DepthMode depth{};
  // One per colour attachment of the pass: three in the geometry pass, one in
  // the transparency and ui passes.
  std::vector<BlendMode> blend{};
  PluginPass pass = PluginPass::Geometry;
};

// The parameter buffer's size: 152 bytes rounded up to the device's uniform
// offset alignment (152 when the alignment is 0 or 1).
uint64_t params_buffer_size(uint64_t min_uniform_buffer_offset_alignment);

// The one viewport of the renderer: the whole extent, depth 1.0 -> 0.0 with
// a reversed depth buffer, 0.0 -> 1.0 otherwise.
VkViewport renderer_viewport(VkExtent2D extent, bool reversed_depth_buffer);

class Renderer {
 public:
  // Builds every object in its fixed order; on failure what was made is
  // released in the reverse order of creation.
  static RenderResult<std::unique_ptr<Renderer>> create(Config config, WindowRef window, SharedFlag resize_flag,
                                                        SharedFlag shutdown_flag);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // --- client operations (before run) ---
  void add_plugin(std::unique_ptr<RenderPlugin> plugin);
  std::filesystem::path asset_path() const { return config_.asset_path; }
  std::pair<uint32_t, uint32_t> extent() const;
  bool surface_needs_gamma() const;
  RenderResult<Shared<VkImageView>> create_image_view(const Image& image) const;
  RenderResult<Shared<VkBufferView>> create_buffer_view(const Buffer& buffer, VkFormat format) const;
  RenderResult<Shared<VkSampler>> create_sampler(const VkSamplerCreateInfo& description) const;
  RenderResult<std::pair<Shared<VkDescriptorSetLayout>, VkDescriptorSet>> create_descriptor_set(
      VkDescriptorSetLayoutCreateFlags flags, std::vector<VkDescriptorSetLayoutBinding> bindings) const;
  RenderResult<void> set_render_params(const ParamsUBO& params);

  // Assets from the caches, loaded on first use; uploads have completed when
  // these return.
  RenderResult<MeshBuffers> load_mesh(std::string_view group, std::string_view name);
  RenderResult<SharedImage> load_texture(std::string_view name);
  RenderResult<SharedBuffer> load_buffer(VkBufferUsageFlags usage, std::string_view name);

  // A plug-in pipeline for one of the three plug-in passes. Shaders are
  // loaded by name through the shader cache, the vertex shader first; a
  // loading error is returned before anything is built. The description is
  // consumed whether or not the call succeeds.
  RenderResult<Pipeline> create_pipeline(PipelineDescription description);

  // --- frame loop ---
  // Runs until the quit flag is seen (success) or the first error.
  RenderResult<void> run();
  // Records swapchain image i's command buffer and clears its flag.
  RenderResult<void> record_frame(uint32_t image);
  // Rebuilds everything that depends on the window's size.
  RenderResult<void> rebuild_on_resize();

  // Tests only: called with each field's name as release_all() releases
  // it, to check the order.
  void set_release_observer(std::function<void(std::string_view)> observer) { release_observer_ = std::move(observer); }

  // For tests and plug-ins set up by hand.
  const DeviceRef& device() const { return device_; }
  const CommandContext& commands() const { return *commands_; }
  const Buffer& params_buffer() const { return *params_buffer_; }
  VkViewport viewport() const { return viewports_[0]; }
  VkRect2D scissor() const { return scissors_[0]; }
  const TimingStats& stats() const { return stats_; }
  uint32_t image_count() const { return static_cast<uint32_t>(swapchain_->images().size()); }
  const VkPhysicalDeviceProperties& physical_properties() const { return physical_properties_; }
  const Config& config() const { return config_; }

  // Render passes plug-in pipelines are built against.
  VkRenderPass geometry_render_pass() const { return geometry_pass_->render_pass(); }
  VkRenderPass transparency_render_pass() const { return transparency_pass_->render_pass(); }
  VkRenderPass ui_render_pass() const { return ui_pass_->render_pass(); }

 private:
  friend class RendererFrameOps;
  friend class RendererCommands;
  Renderer() = default;

  // Releases every object in the fixed order (plug-ins first, instance
  // near the end), so that each goes before what it was made from.
  void release_all();
  // Every swapchain image gets a command buffer and a flag (a rebuilt
  // swapchain may have more images than the first).
  RenderResult<void> ensure_command_buffers();

  // Fields in creation order; release_all() releases them in the opposite
  // order, the destructor calls it.
  Config config_;
  WindowRef window_;
  TimingStats stats_;
  SharedFlag resize_flag_;
  SharedFlag shutdown_flag_;
  InstanceRef instance_;
  std::shared_ptr<DebugRegistration> debug_callback_;
  SurfaceRef surface_;
  VkPhysicalDevice physical_device_ = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties physical_properties_{};
  DeviceRef device_;
  std::optional<Memory> memory_;
  std::optional<Swapchain> swapchain_;
  VkQueue present_queue_ = VK_NULL_HANDLE;
  std::optional<CommandContext> commands_;
  std::optional<AssetCaches> assets_;
  std::optional<Buffer> staging_buffer_;
  std::vector<VkViewport> viewports_;
  std::vector<VkRect2D> scissors_;
  std::optional<DeviceChild<VkDescriptorPool>> descriptor_pool_;
  std::optional<DeviceChild<VkSemaphore>> image_available_;
  std::optional<DeviceChild<VkSemaphore>> render_finished_;
  std::optional<DeviceChild<VkFence>> frame_fence_;
  std::optional<DeviceChild<VkQueryPool>> timestamp_pool_;
  std::optional<RenderTargets> targets_;
  std::optional<GeometryPass> geometry_pass_;
  std::optional<ShadingPass> shading_pass_;
  std::optional<TransparencyPass> transparency_pass_;
  std::optional<Blur1Pass> blur1_pass_;
  std::optional<Blur2Pass> blur2_pass_;
  std::optional<PostPass> post_pass_;
  std::optional<UiPass> ui_pass_;
  std::optional<Buffer> params_buffer_;
  Shared<VkDescriptorSetLayout> params_layout_;
  VkDescriptorSet params_set_ = VK_NULL_HANDLE;
  std::optional<ShadingPipeline> shading_pipeline_;
  std::optional<BlurPipelines> blur_pipelines_;
  std::optional<PostPipeline> post_pipeline_;
  std::vector<std::unique_ptr<RenderPlugin>> plugins_;
  std::function<void(std::string_view)> release_observer_;
};

}  // namespace ostrel_render
