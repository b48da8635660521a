/*
 * Builds the graphics pipeline for flat UI rectangles, keeps one four-vertex buffer per rectangle,
 * and records their draws. create must run first, because it produces the pipeline that record_ui
 * binds. Each add_rect call uploads a new vertex buffer and appends it as a panel. record_ui then
 * binds the pipeline once and draws every panel in the order it was added.
 */
#include "ostrel/client/plugins/ui.hpp"

#include <cstring>

#include "ostrel/client/plugins/asset_error.hpp"

namespace ostrel_client {

ClientResult<std::unique_ptr<UiPlugin>> UiPlugin::create(ostrel_render::Renderer& renderer) {
  // The surface's gamma need is passed to the fragment shader as specialization constant 0: a
  // 4-byte value at offset 0, holding 1 when it is needed and 0 when not.
  const uint32_t needs_gamma = renderer.surface_needs_gamma() ? 1u : 0u;
  ostrel_render::Specialization gamma;
  gamma.entries = {VkSpecializationMapEntry{0, 0, sizeof(uint32_t)}};
  gamma.data.resize(sizeof(uint32_t));
  std::memcpy(gamma.data.data(), &needs_gamma, sizeof(uint32_t));

  ostrel_render::Pipeline pipeline = OSTREL_TRY_RENDER(
      renderer.create_pipeline({.vertex_shader = "ui.vert",
                                .fragment_shader = "ui.frag",
                                .fragment_specialization = std::move(gamma),
                                .vertex_input = ostrel_render::vertex::layout_vec2(),
                                .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
                                .cull_mode = VK_CULL_MODE_BACK_BIT,
                                .front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE,
                                .depth = std::nullopt,
                                .blend = {ostrel_render::BlendMode::Alpha},
                                .pass = ostrel_render::PluginPass::Ui}),
      "Unable to build the ui pipeline (\"ui.vert\", \"ui.frag\")");
  return std::unique_ptr<UiPlugin>(new UiPlugin(std::move(pipeline)));
}

ClientResult<void> UiPlugin::add_rect(ostrel_render::Renderer& renderer, float x0, float y0, float x1, float y1) {
  // The four corners come in triangle-strip order, so one four-vertex draw fills the rectangle.
  const std::array<UiVertex, 4> corners = ui_rect_vertices(x0, y0, x1, y1);
  ostrel_render::Buffer buffer = OSTREL_TRY_RENDER(
      ostrel_render::Buffer::new_with_data(renderer.device(), renderer.memory(), renderer.commands(),
                                           renderer.staging_buffer(), std::span<const UiVertex>(corners),
                                           VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true, "Ui Vertex Buffer"),
      "Unable to create the buffer \"Ui Vertex Buffer\"");
  // Panels are only ever appended. There is no depth test and blending is alpha, so a later panel
  // is drawn over an earlier one.
  panels_.push_back(UiPanel{std::move(buffer)});
  return {};
}

void UiPlugin::record_ui(VkCommandBuffer cmd) {
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline->handle());
  for (const UiPanel& panel : panels_) {
    const VkBuffer buffer = panel.vertices.handle();
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
    // Each panel is drawn as 4 vertices and one instance from its own buffer, bound at binding 0
    // with offset 0.
    vkCmdDraw(cmd, 4, 1, 0, 0);
  }
}

}  // namespace ostrel_client
