// The terrain plug-in: the 513 x 513 height grid drawn into the geometry
// pass as one triangle strip of 524801 vertices without a vertex buffer
// (terrain.vert reads the heights from a texel buffer), shaded with the five
// lawn textures. Everything it draws is fixed at construction.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ostrel/client/error.hpp"
#include "ostrel/client/plugins/terrain_strip.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"

namespace ostrel_client {

class TerrainPlugin final : public ostrel_render::RenderPlugin {
 public:
  static constexpr uint32_t vertex_count = terrain_strip::VERTEX_COUNT;
  // The lawn textures at bindings 1 to 5 of the terrain set.
  static constexpr std::array<const char*, 5> kTextures = {"lawn_albedo_BC7", "lawn_normal_BC7", "lawn_ao_BC4",
                                                           "lawn_roughness_BC4", "lawn_cavity_BC4"};

  // In this order: the height buffer "sample_terrain" (uniform texel
  // buffer) and its R16_UINT view, the sampler, each texture and its view,
  // the terrain set (written in one update) and the pipeline. The first
  // failure is returned, naming what failed; what was made is released.
  static ClientResult<std::unique_ptr<TerrainPlugin>> create(
      ostrel_render::Renderer& renderer, ostrel_render::Shared<VkDescriptorSetLayout> camera_layout,
      VkDescriptorSet camera_set);

  // The sampler of the five textures: linear filtering and mipmaps, clamped
  // to the edge, anisotropy 16, levels 0 to 10.
  static VkSamplerCreateInfo sampler_description();

  // Binds the pipeline, the camera set (0) and the terrain set (1), and
  // draws vertex_count vertices.
  void record_geometry(VkCommandBuffer cmd) override;
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) override {
    return false;
  }
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

 private:
  TerrainPlugin() = default;

  ostrel_render::Pipeline pipeline_;
  ostrel_render::Shared<VkDescriptorSetLayout> layout_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  std::array<ostrel_render::SharedImage, 5> textures_;
  std::array<ostrel_render::Shared<VkImageView>, 5> views_;
  ostrel_render::SharedBuffer heights_;
  ostrel_render::Shared<VkBufferView> height_view_;
  ostrel_render::Shared<VkSampler> sampler_;
  VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
};

}  // namespace ostrel_client
