// The suns plug-in: the two suns of the home world as discs in the
// transparent pass, twelve vertices without a vertex buffer that suns.vert
// builds from the vertex index and the uniform block "Suns Uniforms",
// rewritten every frame from the orbital system (suns_uniforms.hpp). Its
// command buffers never change after recording.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ostrel/client/error.hpp"
#include "ostrel/client/plugins/suns_uniforms.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/math/mat4.hpp"
#include "ostrel/orbit/system.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/setup/handles.hpp"

namespace ostrel_client {

class SunsPlugin final : public ostrel_render::RenderPlugin {
 public:
  // Builds the uniform buffer with the first block, the descriptor set (set
  // 1) and the pipeline, in this order; the first failure is returned as
  // kind Render after everything built so far has been released.
  static ClientResult<std::unique_ptr<SunsPlugin>> create(ostrel_render::Renderer& renderer,
                                                          std::shared_ptr<const State> state,
                                                          ostrel_render::Shared<VkDescriptorSetLayout> camera_layout,
                                                          VkDescriptorSet camera_set);

  // The rotation of sun `index` (0 or 1), single precision.
  static ostrel_math::Mat4f sun_matrix(const ostrel_orbit::OrbitalSystem& system, size_t index);

  void record_geometry(VkCommandBuffer) override {}
  // Sets 0 and 1, twelve vertices, no vertex buffer.
  void record_transparent(VkCommandBuffer cmd) override;
  void record_ui(VkCommandBuffer) override {}
  // Rewrites the block in the mapped buffer; never asks for recording.
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO& params,
                                           const ostrel_render::TimingStats& stats) override;
  // Nothing depends on the surface size.
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  // For tests: the uniform block as mapped.
  SunsUniforms mapped_uniforms() const;

 private:
  SunsPlugin(ostrel_render::Pipeline pipeline, VkDescriptorSet set,
             ostrel_render::Shared<VkDescriptorSetLayout> set_layout, ostrel_render::Buffer uniform_buffer,
             VkDescriptorSet camera_set, std::shared_ptr<const State> state);

  ostrel_render::Pipeline pipeline_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  ostrel_render::Shared<VkDescriptorSetLayout> set_layout_;
  ostrel_render::Buffer uniform_buffer_;
  VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
  std::shared_ptr<const State> state_;
};

}  // namespace ostrel_client
