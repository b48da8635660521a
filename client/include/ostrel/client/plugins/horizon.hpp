// The horizon plug-in: the ground beyond the terrain patch, one strip of
// four vertices that horizon.vert builds from the vertex index and the
// camera record alone (no vertex buffer, no data of its own). Its commands
// never change; it follows the camera through the camera record.
#pragma once

#include <cstdint>
#include <memory>

#include "ostrel/client/error.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"

namespace ostrel_client {

class HorizonPlugin final : public ostrel_render::RenderPlugin {
 public:
  static ClientResult<std::unique_ptr<HorizonPlugin>> create(
      ostrel_render::Renderer& renderer, ostrel_render::Shared<VkDescriptorSetLayout> camera_layout,
      VkDescriptorSet camera_set);

  // Binds the pipeline and the camera set; draws 4 vertices.
  void record_geometry(VkCommandBuffer cmd) override;
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) override {
    return false;
  }
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

 private:
  HorizonPlugin(ostrel_render::Pipeline pipeline, VkDescriptorSet camera_set)
      : pipeline_(std::move(pipeline)), camera_set_(camera_set) {}

  ostrel_render::Pipeline pipeline_;
  VkDescriptorSet camera_set_;
};

}  // namespace ostrel_client
