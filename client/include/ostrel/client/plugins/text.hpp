// The text plug-in: draws every line of the shared text table in the ui
// pass, over the finished image. It owns the four font textures with their
// metrics, one sampler, one descriptor set holding all four textures, one
// pipeline and one host-mapped vertex buffer. Whenever the table is marked
// dirty, and after every swapchain rebuild, it lays all lines out again into
// glyph quads (text_layout.hpp) and writes them into the vertex buffer; the
// draw is one non-indexed draw of all those vertices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "ostrel/client/error.hpp"
#include "ostrel/client/plugins/text_layout.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/image.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/pipelines/pipeline_create_info.hpp"
#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"

namespace ostrel_client {

class TextPlugin final : public ostrel_render::RenderPlugin {
 public:
  // Reads the surface size, makes the sampler, reads the four atlases
  // (fonts/<name>.bin: Io or Serialization errors) and loads their textures
  // with views, makes the vertex buffer "Text Glyph Vertices", the
  // descriptor set (bindings 0-3, one font each) and the pipeline. The first
  // failure is returned; what was built is dropped. Nothing is laid out yet.
  static ClientResult<std::unique_ptr<TextPlugin>> create(ostrel_render::Renderer& renderer,
                                                          std::shared_ptr<const State> state);

  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  // Binds the pipeline, the descriptor set and the vertex buffer and draws
  // vertex_count() vertices; records nothing while that is 0.
  void record_ui(VkCommandBuffer cmd) override;
  // Lays the text out again when the table is dirty (true: re-record).
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO& params,
                                           const ostrel_render::TimingStats& stats) override;
  // Stores the new size and lays the text out again, whatever the flag.
  ostrel_render::RenderResult<void> rebuild(uint32_t width, uint32_t height) override;

  // The vertices of one line on the current surface size.
  std::vector<TextVertex> layout_line(const TextLine& line) const { return layout_.layout_line(line); }
  uint32_t vertex_count() const { return layout_.vertex_count(); }
  uint32_t width() const { return layout_.width(); }
  uint32_t height() const { return layout_.height(); }
  const ostrel_render::Buffer& vertex_buffer() const { return vertex_buffer_; }

  // The fixed parts of the set-up, without a device.
  // Linear filtering, clamped, texel coordinates: only level 0 is sampled.
  static VkSamplerCreateInfo sampler_description();
  // Binding 0, stride 12, per vertex; locations 0-2 one R32_UINT each.
  static ostrel_render::VertexInput vertex_input();
  // Bindings 0-3: one combined image sampler each, fragment stage.
  static std::vector<VkDescriptorSetLayoutBinding> descriptor_bindings();
  // Constant 0 of text.frag: 1 when the shader must apply the sRGB curve.
  static ostrel_render::Specialization fragment_specialization(bool surface_needs_gamma);

 private:
  struct FontTexture {
    ostrel_render::SharedImage texture;
    ostrel_render::Shared<VkImageView> view;
  };

  TextPlugin(ostrel_render::Pipeline pipeline, ostrel_render::Shared<VkDescriptorSetLayout> set_layout,
             VkDescriptorSet set, ostrel_render::Buffer vertex_buffer, std::array<FontTexture, kFontCount> textures,
             ostrel_render::Shared<VkSampler> sampler, std::shared_ptr<const State> state, TextLayout layout);

  ostrel_render::Pipeline pipeline_;
  ostrel_render::Shared<VkDescriptorSetLayout> set_layout_;
  VkDescriptorSet set_;
  ostrel_render::Buffer vertex_buffer_;
  std::array<FontTexture, kFontCount> textures_;
  ostrel_render::Shared<VkSampler> sampler_;
  std::shared_ptr<const State> state_;
  // The atlases, the surface size and the vertex count.
  TextLayout layout_;
};

}  // namespace ostrel_client
