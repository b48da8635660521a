/*
 * Draws up to a fixed number of grey-box meshes in the geometry pass. Each mesh has its own
 * GrayboxUniforms record in one host-mapped buffer, reached through a dynamic uniform-buffer
 * descriptor. create sizes that buffer for capacity records and works out the per-record stride,
 * and add_mesh appends a mesh together with its visibility bit. update culls each mesh against the
 * camera, rewrites the records and reports whether the visible set changed. record_geometry binds
 * the camera set once, then for each visible mesh binds its buffers and set 1 at offset index ×
 * stride.
 */
#include "ostrel/client/plugins/graybox.hpp"

#include "ostrel/client/plugins/asset_error.hpp"

namespace ostrel_client {

using ostrel_render::BlendMode;
using ostrel_render::RenderResult;

ClientResult<std::unique_ptr<GrayboxPlugin>> GrayboxPlugin::create(
    ostrel_render::Renderer& renderer, std::shared_ptr<const State> state,
    ostrel_render::Shared<VkDescriptorSetLayout> camera_layout, VkDescriptorSet camera_set, uint32_t capacity) {
  constexpr VkBufferUsageFlags kUsage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  std::unique_ptr<GrayboxPlugin> p(new GrayboxPlugin());
  // One record per mesh slot, so capacity also bounds how many meshes add_mesh accepts.
  p->uniforms_ = OSTREL_TRY_RENDER(ostrel_render::Buffer::create_host<GrayboxUniforms>(
                                       renderer.device(), renderer.memory(), capacity, kUsage, true, "Graybox Uniforms"),
                                   "Unable to create the buffer \"Graybox Uniforms\"");
  // record_stride rounds the record size up by the memory's rule for uniform buffers; the dynamic
  // offsets in record_geometry are multiples of this stride.
  p->stride_ = record_stride(renderer.memory());

  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
  binding.descriptorCount = 1;
  binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  auto [layout, set] = OSTREL_TRY_RENDER(renderer.create_descriptor_set(0, {binding}),
                                         "Unable to create the grey-box descriptor set");
  VkDescriptorBufferInfo info{};
  info.buffer = p->uniforms_->handle();
  info.offset = 0;
  // The range covers a single record, since the dynamic offset chooses which record each draw
  // sees.
  info.range = sizeof(GrayboxUniforms);
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
  write.pBufferInfo = &info;
  vkUpdateDescriptorSets(renderer.device()->handle(), 1, &write, 0, nullptr);

  // The camera layout becomes set 0 and this plug-in's layout set 1, matching the set numbers
  // bound in record_geometry.
  p->pipeline_ = OSTREL_TRY_RENDER(
      renderer.create_pipeline({.set_layouts = {std::move(camera_layout), layout},
                                .vertex_shader = "graybox.vert",
                                .fragment_shader = "graybox.frag",
                                .vertex_input = ostrel_render::vertex::layout_vec3_vec3(),
                                .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                .cull_mode = VK_CULL_MODE_BACK_BIT,
                                .front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE,
                                .depth = ostrel_render::DepthTestWrite{.test = true, .write = true},
                                .blend = {BlendMode::Off, BlendMode::Off, BlendMode::Off},
                                .pass = ostrel_render::PluginPass::Geometry}),
      "Unable to build the grey-box pipeline (\"graybox.vert\", \"graybox.frag\")");
  p->layout_ = std::move(layout);
  p->set_ = set;
  p->camera_set_ = camera_set;
  p->capacity_ = capacity;
  p->state_ = std::move(state);
  return p;
}

uint64_t GrayboxPlugin::record_stride(const ostrel_render::Memory& memory) {
  return memory.aligned_stride(sizeof(GrayboxUniforms), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
}

// Refuses a new mesh once capacity meshes are held, before loading anything; an accepted mesh
// starts visible and takes the next record index.
ClientResult<void> GrayboxPlugin::add_mesh(ostrel_render::Renderer& renderer, const std::array<float, 4>& colour,
                                           const std::array<float, 4>& material, const std::array<float, 16>& model,
                                           std::string_view name) {
  if (meshes_.size() >= capacity_) {
    return ostrel::Err{ClientError::from_kind(ClientErrorKind::msg(
        "Unable to add the grey-box mesh \"" + std::string(name) + "\": the plug-in already holds its " +
        std::to_string(capacity_) + " meshes"))};
  }
  ostrel_render::MeshBuffers mesh = OSTREL_TRY_RENDER(renderer.load_mesh("graybox", name),
                                                      "Unable to load the mesh \"graybox/" + std::string(name) + "\"");
  Mat4f m;
  m.m = model;
  meshes_.push_back(GrayboxMesh{std::string(name), std::move(mesh), m, colour, material, true});
  // visibility_ keeps one bit per mesh, because record_geometry tests bit i for meshes_[i].
  visibility_.push(true);
  return {};
}

void GrayboxPlugin::record_geometry(VkCommandBuffer cmd) {
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline->handle());
  const VkPipelineLayout layout = pipeline_.layout->handle();
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &camera_set_, 0, nullptr);
  for (size_t i = 0; i < meshes_.size(); ++i) {
    if (!visibility_.test(i)) continue;
    const ostrel_render::MeshBuffers& mesh = meshes_[i].mesh;
    const VkBuffer vertex_buffer = mesh.vertex_buffer->handle();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &vertex_buffer, &offset);
    vkCmdBindIndexBuffer(cmd, mesh.index_buffer->handle(), 0, VK_INDEX_TYPE_UINT16);
    // With a 256-byte stride, mesh 3 gets offset 768 and so reads its own record in the shared
    // buffer.
    const auto dynamic_offset = static_cast<uint32_t>(i * stride_);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1, &set_, 1, &dynamic_offset);
    vkCmdDrawIndexed(cmd, mesh.index_count, 1, 0, 0, 0);
  }
}

// Visibility is recomputed from scratch on each call, and a mesh with neither a bounding sphere
// nor a bounding cuboid stays visible.
RenderResult<bool> GrayboxPlugin::update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) {
  VisibilityBits next = VisibilityBits::all_set(meshes_.size());
  for (size_t i = 0; i < meshes_.size(); ++i) {
    GrayboxMesh& m = meshes_[i];
    bool visible = true;
    if (m.mesh.bounding_sphere || m.mesh.bounding_cuboid) {
      // The camera lock is held only while one mesh is tested and is released at the end of that
      // iteration.
      auto camera = state_->camera.read();
      visible = mesh_visible(m.model, m.mesh.bounding_sphere, m.mesh.bounding_cuboid,
                             [&](float x, float y, float z, float margin) {
                               return camera->contains_point(x, y, z, margin);
                             });
    }
    // Every mesh's record is rewritten, visible or not, at index i, the same index the draw offset
    // uses.
    m.visible = visible;
    next.set(i, visible);
    // The block is host-visible from creation; a lost mapping is a broken
    // invariant, not an error of this frame.
    auto written = uniforms_->block().write(GrayboxUniforms{m.model, m.colour, m.material}, i);
    OSTREL_ASSERT(written.ok(), "the grey-box records are not host-mapped");
  }
  // Returns true only when some bit differs from the previous set, for example when mesh 2 becomes
  // hidden.
  if (next == visibility_) return false;
  visibility_ = std::move(next);
  return true;
}

}  // namespace ostrel_client
