// The star field and galaxy plug-in: in the transparent pass it draws the
// galaxy (the cube-map texture "milkyway_cubemap_BC1" on the mesh "cubemap")
// and then the stars (a point list read once from
// meshes/star/star_vertices.bin), both behind everything else and both
// turning with the home world through its uniform block "Stars Uniforms",
// rewritten every frame from the sky orientation (stars_uniforms.hpp). Its
// command buffers never change after recording.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "ostrel/client/config/config.hpp"
#include "ostrel/client/error.hpp"
#include "ostrel/client/state/font_atlas.hpp"
#include "ostrel/client/plugins/star_vertices.hpp"
#include "ostrel/client/plugins/stars_uniforms.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/math/mat4.hpp"
#include "ostrel/orbit/system.hpp"
#include "ostrel/render/assets/asset_caches.hpp"
#include "ostrel/render/assets/mesh_buffers.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/image.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/setup/handles.hpp"

namespace ostrel_client {

class StarsPlugin final : public ostrel_render::RenderPlugin {
 public:
  // Builds everything in this order: the galaxy sampler, the mesh
  // "cubemap", the texture and its cube view, the star list (read from the
  // renderer's asset directory), the star vertex buffer, the uniform buffer
  // with the first rotations, the descriptor set (set 1), the stars pipeline
  // and the galaxy pipeline. Of the configuration it reads star_pixelation.
  // The first failure is returned (kind Render for the render library's,
  // Io for a star file that cannot be opened, Serialization for one that
  // ends early) after everything built so far has been released. A star
  // file of no stars gives a galaxy without stars.
  static ClientResult<std::unique_ptr<StarsPlugin>> create(ostrel_render::Renderer& renderer,
                                                           const ClientConfig& config,
                                                           std::shared_ptr<const State> state,
                                                           ostrel_render::Shared<VkDescriptorSetLayout> camera_layout,
                                                           VkDescriptorSet camera_set);

  // The star list of a star file: kind Serialization when it ends before
  // the count and every record are read ("failed to fill whole buffer"), Io
  // when a read fails.
  static ClientResult<std::vector<StarVertex>> decode_star_vertices(ByteInput& input);
  // Opens the file read-only and decodes it; Io when it cannot be opened.
  static ClientResult<std::vector<StarVertex>> read_star_file(const std::filesystem::path& path);

  // The galaxy rotation of a system, double precision.
  static ostrel_math::Mat4d galaxy_matrix(const ostrel_orbit::OrbitalSystem& system);

  void record_geometry(VkCommandBuffer) override {}
  // The galaxy (indexed cube), then the stars (points), sets 0 and 1 bound
  // for each pipeline.
  void record_transparent(VkCommandBuffer cmd) override;
  void record_ui(VkCommandBuffer) override {}
  // Rewrites both rotations in the mapped block; never asks for recording.
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO& params,
                                           const ostrel_render::TimingStats& stats) override;
  // Nothing depends on the surface size.
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  // For tests: the number of stars drawn, and the uniform block as mapped.
  uint32_t star_count() const { return star_count_; }
  StarsUniforms mapped_uniforms() const;

 private:
  struct Parts;
  explicit StarsPlugin(Parts&& parts);

  ostrel_render::Pipeline galaxy_pipeline_;
  ostrel_render::Pipeline stars_pipeline_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  ostrel_render::Shared<VkDescriptorSetLayout> set_layout_;
  ostrel_render::Buffer uniform_buffer_;
  // None when the star file holds no stars (the device takes no empty
  // buffer); the star draw is then left out.
  std::optional<ostrel_render::Buffer> vertex_buffer_;
  uint32_t star_count_ = 0;
  ostrel_render::Shared<VkImageView> galaxy_view_;
  ostrel_render::SharedImage galaxy_texture_;
  ostrel_render::MeshBuffers cube_;
  ostrel_render::Shared<VkSampler> sampler_;
  VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
  std::shared_ptr<const State> state_;
};

}  // namespace ostrel_client
