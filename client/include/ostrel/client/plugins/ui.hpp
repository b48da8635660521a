// The ui panel plug-in: flat translucent rectangles drawn over the finished
// image in the ui pass, each a strip of four corners in device coordinates
// (so a panel keeps its place and proportions across resizes without a
// rebuild). Their colour is ui.frag's; on a surface without sRGB encoding
// the shader encodes it itself (specialization constant 0).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ostrel/client/error.hpp"
#include "ostrel/client/plugins/ui_rect.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"

namespace ostrel_client {

struct UiPanel {
  // "Ui Vertex Buffer": the four corners, device-local.
  ostrel_render::Buffer vertices;
};

class UiPlugin final : public ostrel_render::RenderPlugin {
 public:
  // The ui pipeline, no panels yet.
  static ClientResult<std::unique_ptr<UiPlugin>> create(ostrel_render::Renderer& renderer);

  // Appends a panel covering the fractions x0..x1, y0..y1 of the surface
  // (0 left and top, 1 right and bottom).
  ClientResult<void> add_rect(ostrel_render::Renderer& renderer, float x0, float y0, float x1, float y1);

  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  // Binds the pipeline, then draws each panel's four corners in list order.
  void record_ui(VkCommandBuffer cmd) override;
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) override {
    return false;
  }
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  const std::vector<UiPanel>& panels() const { return panels_; }

 private:
  explicit UiPlugin(ostrel_render::Pipeline pipeline) : pipeline_(std::move(pipeline)) {}

  ostrel_render::Pipeline pipeline_;
  std::vector<UiPanel> panels_;
};

}  // namespace ostrel_client
