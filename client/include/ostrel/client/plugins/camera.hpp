// The camera plug-in: draws nothing; owns the camera record every scene
// pipeline reads ("Camera Uniforms", set 0, binding 0) and fills the
// renderer's render parameters once per frame.
//
// Each frame (update): the suns' directions, irradiances and the lighting
// values from State::orbit, the tuning values from State::effects, then the
// camera record from State::camera, State::motion (the eye at the frame's
// instant) and State::orbit, then the render parameters. After a swapchain
// rebuild: the new surface size into State::camera and the record. Locks
// are taken one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ostrel/client/error.hpp"
#include "ostrel/client/plugins/camera_uniforms.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"

namespace ostrel_client {

class CameraPlugin final : public ostrel_render::RenderPlugin {
 public:
  // Creates the host-visible uniform buffer "Camera Uniforms" (one record),
  // fills the record from the state, creates the descriptor set (binding 0,
  // uniform buffer, vertex and fragment stages) and writes it. A block
  // without a host mapping is refused (MemoryNotHostWritable).
  static ClientResult<std::unique_ptr<CameraPlugin>> create(ostrel_render::Renderer& renderer,
                                                            std::shared_ptr<const State> state);

  // Fills the nine fields from the state, the eye extrapolated to `now`.
  static void write_uniforms(CameraUniforms& dst, const State& state, MonoTime now);
  static void write_uniforms(CameraUniforms& dst, const State& state);

  // The inverse of the projection in the mapped record (marks the block for
  // flushing); none while the surface has a zero size.
  std::optional<Mat4f> inverse_projection();

  // The camera set and its layout, set 0 of every scene pipeline.
  const ostrel_render::Shared<VkDescriptorSetLayout>& layout() const { return layout_; }
  VkDescriptorSet descriptor_set() const { return set_; }

  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  // Rewrites the camera record and every render parameter but the tone
  // mapper; never asks for re-recording.
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO& params,
                                           const ostrel_render::TimingStats& stats) override;
  // Stores the new size in State::camera (the frustum follows at the next
  // pose) and rewrites the record.
  ostrel_render::RenderResult<void> rebuild(uint32_t width, uint32_t height) override;

  // The mapped record (tests).
  const CameraUniforms& uniforms() const { return mapped(); }

 private:
  CameraPlugin(std::shared_ptr<const State> state, ostrel_render::Buffer buffer,
               ostrel_render::Shared<VkDescriptorSetLayout> layout, VkDescriptorSet set);
  CameraUniforms& mapped() const;

  std::shared_ptr<const State> state_;
  ostrel_render::Buffer buffer_;
  ostrel_render::Shared<VkDescriptorSetLayout> layout_;
  VkDescriptorSet set_;
};

}  // namespace ostrel_client
