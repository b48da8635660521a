// The grey-box plug-in: a short list of static test meshes drawn into the
// geometry pass, each with its own record in "Graybox Uniforms" (selected per
// draw by a dynamic offset). Once per frame each mesh's bounding volume is
// tested against the camera's frustum; when the set of visible meshes
// changes the plug-in asks for re-recording, and only visible meshes are
// drawn.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/client/error.hpp"
#include "ostrel/client/plugins/graybox_culling.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/render/assets/mesh_buffers.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"

namespace ostrel_client {

struct GrayboxMesh {
  std::string name;
  ostrel_render::MeshBuffers mesh;
  Mat4f model;
  std::array<float, 4> colour;
  std::array<float, 4> material;
  // The result of the last culling test.
  bool visible = true;
};

class GrayboxPlugin final : public ostrel_render::RenderPlugin {
 public:
  // The uniform buffer for `capacity` records at the device's uniform
  // stride, its descriptor set (binding 0, dynamic uniform buffer, one
  // record's range, vertex and fragment stages) and the pipeline.
  static ClientResult<std::unique_ptr<GrayboxPlugin>> create(
      ostrel_render::Renderer& renderer, std::shared_ptr<const State> state,
      ostrel_render::Shared<VkDescriptorSetLayout> camera_layout, VkDescriptorSet camera_set, uint32_t capacity);

  // Loads meshes/graybox/<name>.mesh (through the renderer's cache) and
  // appends it, visible. A plug-in already holding `capacity` meshes refuses
  // another one.
  ClientResult<void> add_mesh(ostrel_render::Renderer& renderer, const std::array<float, 4>& colour,
                              const std::array<float, 4>& material, const std::array<float, 16>& model,
                              std::string_view name);

  // Binds the pipeline and the camera set, then draws every mesh whose bit
  // is set with its record's dynamic offset.
  void record_geometry(VkCommandBuffer cmd) override;
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  // Culls every mesh (one read lock of State::camera per mesh with a
  // bounding volume), rewrites the records, and answers true exactly when
  // the visibility bits changed.
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO& params,
                                           const ostrel_render::TimingStats& stats) override;
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  // Record i lies at i x record_stride: 96 bytes rounded up to the device's
  // minimum uniform-buffer offset alignment.
  static uint64_t record_stride(const ostrel_render::Memory& memory);

  uint32_t capacity() const { return capacity_; }
  uint64_t stride() const { return stride_; }
  const VisibilityBits& visibility() const { return visibility_; }
  const std::vector<GrayboxMesh>& meshes() const { return meshes_; }

 private:
  GrayboxPlugin() = default;

  ostrel_render::Pipeline pipeline_;
  VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
  std::vector<GrayboxMesh> meshes_;
  VisibilityBits visibility_;
  ostrel_render::Shared<VkDescriptorSetLayout> layout_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  std::optional<ostrel_render::Buffer> uniforms_;
  uint32_t capacity_ = 0;
  uint64_t stride_ = 0;
  std::shared_ptr<const State> state_;
};

}  // namespace ostrel_client
