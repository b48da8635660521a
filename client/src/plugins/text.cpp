/*
 * Draws the interface text. create loads, for each font, a metrics atlas and a texture. It binds
 * every texture with one sampler in a single descriptor set and allocates a host vertex buffer of
 * kTextVertexCapacity glyph vertices. TextLayout turns the shared ui_text table into vertices, and
 * BufferSink writes them into that buffer. update writes only when the table is dirty. rebuild
 * always relays the text for a new surface size, and record_ui draws however many vertices the
 * layout last produced.
 */
#include "ostrel/client/plugins/text.hpp"

#include <cstring>
#include <string>

#include "ostrel/client/state/fonts.hpp"
#include "ostrel/render/sampler_info.hpp"

namespace ostrel_client {

namespace {

using ostrel_render::RenderResult;

// The mapped vertex buffer as the layout's sink.
class BufferSink final : public TextVertexSink {
 public:
  explicit BufferSink(ostrel_render::Buffer& buffer) : buffer_(buffer) {}
  // Writes the vertices into the buffer's block starting at the given vertex offset and passes the
  // block's result back unchanged.
  RenderResult<void> write(std::span<const TextVertex> vertices, uint64_t offset) override {
    return buffer_.block().write_slice(vertices, offset);
  }

 private:
  ostrel_render::Buffer& buffer_;
};

}  // namespace

VkSamplerCreateInfo TextPlugin::sampler_description() {
  // Texel coordinates allow only the base level.
  return ostrel_render::sampler_create_info(
      {.mipmap_mode = VK_SAMPLER_MIPMAP_MODE_NEAREST, .max_lod = 0.0f, .unnormalized_coordinates = true});
}

// One per-vertex binding holding three 32-bit unsigned attributes at locations 0, 1 and 2: the
// packed position, the packed texel coordinates and the style word.
ostrel_render::VertexInput TextPlugin::vertex_input() {
  ostrel_render::VertexInput in;
  in.bindings = {VkVertexInputBindingDescription{0, sizeof(TextVertex), VK_VERTEX_INPUT_RATE_VERTEX}};
  in.attributes = {
      VkVertexInputAttributeDescription{0, 0, VK_FORMAT_R32_UINT, offsetof(TextVertex, position)},
      VkVertexInputAttributeDescription{1, 0, VK_FORMAT_R32_UINT, offsetof(TextVertex, texture)},
      VkVertexInputAttributeDescription{2, 0, VK_FORMAT_R32_UINT, offsetof(TextVertex, style)},
  };
  return in;
}

// One combined image sampler per font, at the binding number equal to the font's index, for the
// fragment stage.
std::vector<VkDescriptorSetLayoutBinding> TextPlugin::descriptor_bindings() {
  std::vector<VkDescriptorSetLayoutBinding> out;
  for (uint32_t i = 0; i < kFontCount; ++i) {
    out.push_back(VkDescriptorSetLayoutBinding{i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                               VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
  }
  return out;
}

// Specialization constant 0 is 1 when the surface needs gamma handling in the shader and 0
// otherwise.
ostrel_render::Specialization TextPlugin::fragment_specialization(bool surface_needs_gamma) {
  ostrel_render::Specialization s;
  const uint32_t value = surface_needs_gamma ? 1u : 0u;
  s.entries = {VkSpecializationMapEntry{0, 0, sizeof(uint32_t)}};
  s.data.resize(sizeof(uint32_t));
  std::memcpy(s.data.data(), &value, sizeof value);
  return s;
}

TextPlugin::TextPlugin(ostrel_render::Pipeline pipeline, ostrel_render::Shared<VkDescriptorSetLayout> set_layout,
                       VkDescriptorSet set, ostrel_render::Buffer vertex_buffer,
                       std::array<FontTexture, kFontCount> textures, ostrel_render::Shared<VkSampler> sampler,
                       std::shared_ptr<const State> state, TextLayout layout)
    : pipeline_(std::move(pipeline)),
      set_layout_(std::move(set_layout)),
      set_(set),
      vertex_buffer_(std::move(vertex_buffer)),
      textures_(std::move(textures)),
      sampler_(std::move(sampler)),
      state_(std::move(state)),
      layout_(std::move(layout)) {}

ClientResult<std::unique_ptr<TextPlugin>> TextPlugin::create(ostrel_render::Renderer& renderer,
                                                             std::shared_ptr<const State> state) {
  // The current extent seeds the layout's width and height; rebuild replaces them later.
  const auto [width, height] = renderer.extent();
  auto sampler = OSTREL_TRY(renderer.create_sampler(sampler_description()));

  std::array<FontAtlas, kFontCount> atlases;
  std::array<FontTexture, kFontCount> textures;
  for (size_t i = 0; i < kFontCount; ++i) {
    const auto font = static_cast<Font>(i);
    // Font i is both the Font enumerator with value i and kFontNames[i], so atlases, textures and
    // binding numbers share one index.
    atlases[i] = OSTREL_TRY(fonts::read_atlas_file(fonts::metrics_path(renderer.asset_path(), font)));
    textures[i].texture = OSTREL_TRY(renderer.load_texture(fonts::kFontNames[i]));
    textures[i].view = OSTREL_TRY(renderer.create_image_view(*textures[i].texture));
  }

  // Host-visible, so the layout can write the vertices directly each time the text changes.
  auto vertex_buffer = OSTREL_TRY(ostrel_render::Buffer::create_host<TextVertex>(
      renderer.device(), renderer.memory(), kTextVertexCapacity, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true,
      "Text Glyph Vertices"));

  auto [set_layout, set] = OSTREL_TRY(renderer.create_descriptor_set(0, descriptor_bindings()));
  std::array<VkDescriptorImageInfo, kFontCount> images{};
  std::array<VkWriteDescriptorSet, kFontCount> writes{};
  for (uint32_t i = 0; i < kFontCount; ++i) {
    images[i] = VkDescriptorImageInfo{sampler->handle(), textures[i].view->handle(),
                                      VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    writes[i] = VkWriteDescriptorSet{};
    writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstSet = set;
    writes[i].dstBinding = i;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[i].pImageInfo = &images[i];
  }
  // The writes point into images, which stays in scope until this call returns.
  vkUpdateDescriptorSets(renderer.device()->handle(), kFontCount, writes.data(), 0, nullptr);

  // Only the text set is bound, with no camera set, and there is no depth state, so text draws
  // over everything in the UI pass with alpha blending.
  auto pipeline = OSTREL_TRY(renderer.create_pipeline({
      .set_layouts = {set_layout},
      .vertex_shader = "text.vert",
      .fragment_shader = "text.frag",
      .fragment_specialization = fragment_specialization(renderer.surface_needs_gamma()),
      .vertex_input = vertex_input(),
      .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
      .cull_mode = VK_CULL_MODE_BACK_BIT,
      .front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE,
      .depth = std::nullopt,
      .blend = {ostrel_render::BlendMode::Alpha},
      .pass = ostrel_render::PluginPass::Ui,
  }));

  // The layout gets the atlases and the extent read at the start of create.
  return std::unique_ptr<TextPlugin>(new TextPlugin(std::move(pipeline), std::move(set_layout), set,
                                                    std::move(vertex_buffer), std::move(textures), std::move(sampler),
                                                    std::move(state), TextLayout(std::move(atlases), width, height)));
}

void TextPlugin::record_ui(VkCommandBuffer cmd) {
  const uint32_t count = layout_.vertex_count();
  // Skips binding and drawing entirely when there is no text to draw.
  if (count == 0) return;
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline->handle());
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout->handle(), 0, 1, &set_, 0, nullptr);
  const VkBuffer buffer = vertex_buffer_.handle();
  const VkDeviceSize offset = 0;
  vkCmdBindVertexBuffers(cmd, 0, 1, &buffer, &offset);
  vkCmdDraw(cmd, count, 1, 0, 0);
}

// The result is true only when the layout actually rewrote the vertex buffer.
ostrel_render::RenderResult<bool> TextPlugin::update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) {
  BufferSink sink(vertex_buffer_);
  return layout_.update(state_->ui_text, sink);
}

// Unlike update, this lays the text out again whether or not the table is dirty.
ostrel_render::RenderResult<void> TextPlugin::rebuild(uint32_t width, uint32_t height) {
  BufferSink sink(vertex_buffer_);
  return layout_.rebuild(width, height, state_->ui_text, sink);
}

}  // namespace ostrel_client
