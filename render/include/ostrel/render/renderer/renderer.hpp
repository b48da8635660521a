// The render library's one object: it owns every Vulkan object of the
// library, the plug-ins and the frame statistics, and runs the frame loop.
// Created, used and dropped on the graphics thread.
//
// How a client uses it:
//   1. Renderer::create with the configuration, the window and the two shared
//      flags (resize, quit);
//   2. the client operations below: load meshes, textures and raw buffers,
//      make views, samplers, descriptor sets and pipelines, set the first
//      render parameters;
//   3. add_plugin for each plug-in, in drawing order;
//   4. run, until the quit flag (success) or the first error;
//   5. drop it (after waiting for the device it releases the plug-ins first,
//      then every object before what it was made from).
// None of the client operations is called once run has started: plug-ins
// work with what they obtained before and with the arguments of their
// operations (plugin.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/render/assets/mesh_buffers.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/image.hpp"
#include "ostrel/render/params.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/pipelines/pipeline_create_info.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/builtins.hpp"
#include "ostrel/render/renderer/device_context.hpp"
#include "ostrel/render/renderer/frame_sync.hpp"
#include "ostrel/render/renderer/size_dependent.hpp"
#include "ostrel/render/renderer/staging.hpp"
#include "ostrel/render/renderer/timing.hpp"
#include "ostrel/render/setup/handles.hpp"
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

class Renderer {
 public:
  // Builds every object in its fixed order; on failure what was made is
  // released in the reverse order of creation and the error of the failing
  // step is returned unchanged.
  static RenderResult<std::unique_ptr<Renderer>> create(Config config, WindowRef window, SharedFlag resize_flag,
                                                        SharedFlag shutdown_flag);
  // Waits for the device to be idle, then releases the plug-ins first and
  // every object before what it was made from.
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // --- client operations (before run) ---

  // Appends a plug-in; it takes part in every recording, update and rebuild
  // from then on and lives until the renderer is dropped.
  void add_plugin(std::unique_ptr<RenderPlugin> plugin);
  // A copy of the configured asset directory.
  std::filesystem::path asset_path() const { return config_.asset_path; }
  // The current swapchain extent (width, height); plug-ins learn a new one
  // through RenderPlugin::rebuild.
  std::pair<uint32_t, uint32_t> extent() const;
  // Whether a shader writing the swapchain image must apply the sRGB
  // transfer function itself.
  bool surface_needs_gamma() const;
  // A view of the whole image (CUBE for cube maps, 2D otherwise).
  RenderResult<Shared<VkImageView>> create_image_view(const Image& image) const;
  // A view of the whole buffer with `format`.
  RenderResult<Shared<VkBufferView>> create_buffer_view(const Buffer& buffer, VkFormat format) const;
  // A sampler from every field of `description` but its type and chain.
  RenderResult<Shared<VkSampler>> create_sampler(const VkSamplerCreateInfo& description) const;
  // A descriptor set layout with the given flags and bindings and one set of
  // it from the renderer's pool; the set's contents are the caller's.
  RenderResult<std::pair<Shared<VkDescriptorSetLayout>, VkDescriptorSet>> create_descriptor_set(
      VkDescriptorSetLayoutCreateFlags flags, std::vector<VkDescriptorSetLayoutBinding> bindings) const;
  // Copies `params` to the mapped parameter buffer; the next flush sends it.
  RenderResult<void> set_render_params(const ParamsUBO& params);

  // Assets from the caches, loaded on first use from the asset directory;
  // uploads have completed when these return. A failed load caches nothing.
  // meshes/<group>/<name>.mesh, cached by the mesh name alone.
  RenderResult<MeshBuffers> load_mesh(std::string_view group, std::string_view name);
  // textures/<name>.dds.zst, sampled, in SHADER_READ_ONLY_OPTIMAL.
  RenderResult<SharedImage> load_texture(std::string_view name);
  // buffers/<name>.raw.zst in a device-local buffer with `usage`.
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

  // For plug-ins' own buffers and images during set-up (before run): the
  // device and memory manager that Buffer::create, Buffer::create_host and
  // Image::create take, and the command context and staging buffer of the
  // staged uploads (Buffer::new_with_data).
  const DeviceRef& device() const { return context_.device; }
  Memory& memory() { return context_.memory; }
  const CommandContext& commands() const { return context_.commands; }
  Buffer& staging_buffer() { return staging_.buffer; }

  // --- for tests ---
  const Buffer& params_buffer() const { return builtins_.params_buffer; }
  VkViewport viewport() const { return sync_.viewport; }
  VkRect2D scissor() const { return sync_.scissor; }
  const TimingStats& stats() const { return stats_; }
  uint32_t image_count() const { return context_.image_count(); }
  const VkPhysicalDeviceProperties& physical_properties() const { return context_.physical_properties; }

 private:
  friend class RendererFrameOps;
  friend class RendererCommands;
  Renderer(Config config, WindowRef window, SharedFlag resize_flag, SharedFlag shutdown_flag, DeviceContext context,
           Staging staging, FrameSync sync, SizeDependent sized, Builtins builtins);

  // Declared in creation order: ordinary destruction releases the plug-ins
  // first, then each group before the groups it was made from, the device
  // context (instance last) near the end, then the shared references and the
  // configuration. Each group releases its own members in the reverse of
  // their creation.
  Config config_;
  WindowRef window_;
  TimingStats stats_;
  SharedFlag resize_flag_;
  SharedFlag shutdown_flag_;
  DeviceContext context_;
  Staging staging_;
  FrameSync sync_;
  SizeDependent sized_;
  Builtins builtins_;
  std::vector<std::unique_ptr<RenderPlugin>> plugins_;
};

}  // namespace ostrel_render
