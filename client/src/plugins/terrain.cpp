/*
 * Sets up and draws the terrain in the geometry pass. create loads a height buffer, read through
 * an R16_UINT texel view in the vertex stage, and the textures named in kTextures, each sampled in
 * the fragment stage. It writes all of these into one descriptor set and builds a triangle-strip
 * pipeline with depth test and write enabled. Every failing step returns early with a message
 * naming the asset. record_geometry binds the camera set and the terrain set and draws
 * vertex_count vertices with no vertex buffer bound.
 */
#include "ostrel/client/plugins/terrain.hpp"

#include <string>

#include "ostrel/client/plugins/asset_error.hpp"
#include "ostrel/render/sampler_info.hpp"

namespace ostrel_client {

using ostrel_render::BlendMode;

VkSamplerCreateInfo TerrainPlugin::sampler_description() {
  // Anisotropic filtering up to 16 and mip levels up to 10.
  return ostrel_render::sampler_create_info({.max_anisotropy = 16.0f, .max_lod = 10.0f});
}

ClientResult<std::unique_ptr<TerrainPlugin>> TerrainPlugin::create(
    ostrel_render::Renderer& renderer, ostrel_render::Shared<VkDescriptorSetLayout> camera_layout,
    VkDescriptorSet camera_set) {
  std::unique_ptr<TerrainPlugin> p(new TerrainPlugin());
  // Each OSTREL_TRY_RENDER returns from create with the given message when its step fails, so
  // later steps can assume that the earlier members are set.
  p->heights_ = OSTREL_TRY_RENDER(renderer.load_buffer(VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, "sample_terrain"),
                                  "Unable to load the height buffer \"sample_terrain\"");
  // The view reads each height as a 16-bit unsigned integer.
  p->height_view_ = OSTREL_TRY_RENDER(renderer.create_buffer_view(*p->heights_, VK_FORMAT_R16_UINT),
                                      "Unable to create the view of the height buffer \"sample_terrain\"");
  p->sampler_ = OSTREL_TRY_RENDER(renderer.create_sampler(sampler_description()),
                                  "Unable to create the terrain sampler");
  for (size_t i = 0; i < kTextures.size(); ++i) {
    const std::string name = kTextures[i];
    p->textures_[i] = OSTREL_TRY_RENDER(renderer.load_texture(name), "Unable to load the texture \"" + name + "\"");
    p->views_[i] = OSTREL_TRY_RENDER(renderer.create_image_view(*p->textures_[i]),
                                     "Unable to create the view of the texture \"" + name + "\"");
  }

  std::vector<VkDescriptorSetLayoutBinding> bindings;
  // Binding 0 is the height buffer for the vertex shader; the textures follow at bindings 1 to
  // kTextures.size(), in the order of kTextures.
  bindings.push_back({0, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr});
  for (uint32_t b = 1; b <= kTextures.size(); ++b) {
    bindings.push_back({b, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
  }
  auto [layout, set] = OSTREL_TRY_RENDER(renderer.create_descriptor_set(0, std::move(bindings)),
                                         "Unable to create the terrain descriptor set");

  // All six bindings in one update: the height view first, then the textures.
  const VkBufferView height_view = p->height_view_->handle();
  // The fixed sizes of five image infos and six writes must match kTextures.size() and the
  // bindings built above. The loop below indexes views_ by them.
  std::array<VkDescriptorImageInfo, 5> images{};
  std::array<VkWriteDescriptorSet, 6> writes{};
  writes[0].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  writes[0].dstSet = set;
  writes[0].dstBinding = 0;
  writes[0].descriptorCount = 1;
  writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
  // The write keeps pointers to height_view and to the images entries, so these locals must still
  // exist when vkUpdateDescriptorSets runs below.
  writes[0].pTexelBufferView = &height_view;
  for (uint32_t i = 0; i < images.size(); ++i) {
    images[i].sampler = p->sampler_->handle();
    images[i].imageView = p->views_[i]->handle();
    images[i].imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet& w = writes[i + 1];
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = set;
    w.dstBinding = i + 1;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &images[i];
  }
  vkUpdateDescriptorSets(renderer.device()->handle(), static_cast<uint32_t>(writes.size()), writes.data(), 0,
                         nullptr);

  // The set layouts get a copy of the shared layout handle, and the layout is moved into layout_
  // only afterwards. Three blend entries, all off, are given for the geometry pass.
  p->pipeline_ = OSTREL_TRY_RENDER(
      renderer.create_pipeline({.set_layouts = {std::move(camera_layout), layout},
                                .vertex_shader = "terrain.vert",
                                .fragment_shader = "terrain.frag",
                                .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
                                .cull_mode = VK_CULL_MODE_BACK_BIT,
                                .front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE,
                                .depth = ostrel_render::DepthTestWrite{.test = true, .write = true},
                                .blend = {BlendMode::Off, BlendMode::Off, BlendMode::Off},
                                .pass = ostrel_render::PluginPass::Geometry}),
      "Unable to build the terrain pipeline (\"terrain.vert\", \"terrain.frag\")");
  p->layout_ = std::move(layout);
  p->set_ = set;
  p->camera_set_ = camera_set;
  return p;
}

void TerrainPlugin::record_geometry(VkCommandBuffer cmd) {
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline->handle());
  const std::array<VkDescriptorSet, 2> sets = {camera_set_, set_};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout->handle(), 0,
                          static_cast<uint32_t>(sets.size()), sets.data(), 0, nullptr);
  // No vertex buffer is bound, so the vertex shader must build each strip vertex from its index
  // and the height texel buffer.
  vkCmdDraw(cmd, vertex_count, 1, 0, 0);
}

}  // namespace ostrel_client
