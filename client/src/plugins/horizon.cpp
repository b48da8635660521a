/*
 * Draws the horizon in the geometry pass with a pipeline whose only set layout is the camera's,
 * using depth testing and depth writes. record_geometry binds that pipeline and the camera set and
 * issues four vertices with no vertex buffer bound, so the vertex shader works only from the
 * vertex index and the camera data.
 */
#include "ostrel/client/plugins/horizon.hpp"

#include "ostrel/client/plugins/asset_error.hpp"

namespace ostrel_client {

using ostrel_render::BlendMode;

ClientResult<std::unique_ptr<HorizonPlugin>> HorizonPlugin::create(
    ostrel_render::Renderer& renderer, ostrel_render::Shared<VkDescriptorSetLayout> camera_layout,
    VkDescriptorSet camera_set) {
  ostrel_render::Pipeline pipeline = OSTREL_TRY_RENDER(
      renderer.create_pipeline({.set_layouts = {std::move(camera_layout)},
                                .vertex_shader = "horizon.vert",
                                .fragment_shader = "horizon.frag",
                                .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
                                .cull_mode = VK_CULL_MODE_BACK_BIT,
                                .front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE,
                                .depth = ostrel_render::DepthTestWrite{.test = true, .write = true},
                                .blend = {BlendMode::Off, BlendMode::Off, BlendMode::Off},
                                .pass = ostrel_render::PluginPass::Geometry}),
      "Unable to build the horizon pipeline (\"horizon.vert\", \"horizon.frag\")");
  return std::unique_ptr<HorizonPlugin>(new HorizonPlugin(std::move(pipeline), camera_set));
}

void HorizonPlugin::record_geometry(VkCommandBuffer cmd) {
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline->handle());
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout->handle(), 0, 1, &camera_set_, 0,
                          nullptr);
  // Four vertices in a triangle strip make two triangles, which together form one quad.
  vkCmdDraw(cmd, 4, 1, 0, 0);
}

}  // namespace ostrel_client
