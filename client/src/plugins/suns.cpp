/*
 * Draws the suns in the transparent pass. create builds a one-element host uniform buffer and
 * fills it from the current orbit. It then binds the buffer in its own descriptor set and builds a
 * pipeline whose set 0 is the shared camera set. Each update rewrites the mapped uniforms from the
 * orbit state through suns::write_uniforms. record_transparent binds both sets and issues a draw
 * with no vertex buffer.
 */
#include "ostrel/client/plugins/suns.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <utility>

namespace ostrel_client {

using ostrel_render::Buffer;
using ostrel_render::Pipeline;
using ostrel_render::Shared;

SunsPlugin::SunsPlugin(Pipeline pipeline, VkDescriptorSet set, Shared<VkDescriptorSetLayout> set_layout,
                       Buffer uniform_buffer, VkDescriptorSet camera_set, std::shared_ptr<const State> state)
    : pipeline_(std::move(pipeline)),
      set_(set),
      set_layout_(std::move(set_layout)),
      uniform_buffer_(std::move(uniform_buffer)),
      camera_set_(camera_set),
      state_(std::move(state)) {}

ostrel_math::Mat4f SunsPlugin::sun_matrix(const ostrel_orbit::OrbitalSystem& system, size_t index) {
  return suns::sun_matrix(system, index);
}

ClientResult<std::unique_ptr<SunsPlugin>> SunsPlugin::create(ostrel_render::Renderer& renderer,
                                                             std::shared_ptr<const State> state,
                                                             Shared<VkDescriptorSetLayout> camera_layout,
                                                             VkDescriptorSet camera_set) {
  // Wraps any render error in a ClientError so that every early return below has the same result
  // type.
  const auto fail = [](ostrel_render::RenderError e) { return ostrel::Err{ClientError(std::move(e))}; };

  auto buffer = Buffer::create_host<SunsUniforms>(renderer.device(), renderer.memory(), 1,
                                                  VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true, "Suns Uniforms");
  if (!buffer.ok()) return fail(std::move(buffer).error());
  SunsUniforms first;
  {
    // The sky lock is confined to this block, so it is released before any descriptor or pipeline
    // work starts.
    auto sky = state->orbit.read();
    first = suns::uniforms_of(sky->orbit);
  }
  // Writing the first uniforms here means the buffer holds valid data even before the first update
  // runs.
  if (auto w = buffer->block().write(first, 0); !w.ok()) return fail(std::move(w).error());

  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  binding.descriptorCount = 1;
  // Visible to both stages, so either shader can read the sun rotations and radiances.
  binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  auto set = renderer.create_descriptor_set(0, {binding});
  if (!set.ok()) return fail(std::move(set).error());
  auto [layout, handle] = std::move(set).value();
  // Covers exactly one SunsUniforms from offset 0, which matches the buffer's element count of 1.
  VkDescriptorBufferInfo buffer_info{buffer->handle(), 0, sizeof(SunsUniforms)};
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = handle;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write.pBufferInfo = &buffer_info;
  vkUpdateDescriptorSets(renderer.device()->handle(), 1, &write, 0, nullptr);

  // The camera layout takes set 0 and this plug-in's layout set 1; record_transparent binds the
  // sets in that same order. Depth is tested but not written, so the suns are hidden behind
  // geometry but leave the depth buffer unchanged for later transparent draws.
  auto pipeline = renderer.create_pipeline({.set_layouts = {std::move(camera_layout), layout},
                                            .vertex_shader = "suns.vert",
                                            .fragment_shader = "suns.frag",
                                            .topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                            .cull_mode = VK_CULL_MODE_BACK_BIT,
                                            .front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE,
                                            .depth = ostrel_render::DepthTestWrite{.test = true, .write = false},
                                            .blend = {ostrel_render::BlendMode::Alpha},
                                            .pass = ostrel_render::PluginPass::Transparent});
  if (!pipeline.ok()) return fail(std::move(pipeline).error());

  return std::unique_ptr<SunsPlugin>(new SunsPlugin(std::move(pipeline).value(), handle, std::move(layout),
                                                    std::move(buffer).value(), camera_set, std::move(state)));
}

void SunsPlugin::record_transparent(VkCommandBuffer cmd) {
  const std::array<VkDescriptorSet, 2> sets = {camera_set_, set_};
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline->handle());
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.layout->handle(), 0,
                          static_cast<uint32_t>(sets.size()), sets.data(), 0, nullptr);
  // Twelve vertices drawn as a triangle list with no vertex buffer bound, so the vertex shader
  // must derive every position from the vertex index and the uniforms.
  vkCmdDraw(cmd, 12, 1, 0, 0);
}

ostrel_render::RenderResult<bool> SunsPlugin::update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) {
  ostrel_render::Block& block = uniform_buffer_.block();
  // The block is flagged dirty before the host memory is rewritten. The result is always false.
  block.set_dirty();
  suns::write_uniforms(state_->orbit, block.host_ptr());
  return false;
}

// Returns a copy of the mapped bytes, so it shows whatever the last update or create wrote.
SunsUniforms SunsPlugin::mapped_uniforms() const {
  SunsUniforms u;
  std::memcpy(&u, uniform_buffer_.block().host_ptr(), sizeof u);
  return u;
}

}  // namespace ostrel_client
