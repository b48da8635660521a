/*
 * Owns a host-mapped uniform buffer holding one CameraUniforms record, plus the descriptor set
 * that exposes it at binding 0 to the vertex and fragment stages. create fills the record once
 * from the shared State before it wires up the descriptor. After that, update and rebuild rewrite
 * the record in place through the mapping and mark the block dirty first. The field values are
 * computed in camera_frame; this class supplies the mapped record and the current time.
 */
#include "ostrel/client/plugins/camera.hpp"

#include <chrono>

#include "ostrel/base/fatal.hpp"
#include "ostrel/client/plugins/asset_error.hpp"
#include "ostrel/client/plugins/camera_frame.hpp"

namespace ostrel_client {

using ostrel_render::RenderError;
using ostrel_render::RenderErrorKind;
using ostrel_render::RenderResult;

ClientResult<std::unique_ptr<CameraPlugin>> CameraPlugin::create(ostrel_render::Renderer& renderer,
                                                                 std::shared_ptr<const State> state) {
  // A single record with the true flag; mapped() later relies on this block having a host pointer.
  ostrel_render::Buffer buffer = OSTREL_TRY_RENDER(
      ostrel_render::Buffer::create_host<CameraUniforms>(renderer.device(), renderer.memory(), 1,
                                                         VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true, "Camera Uniforms"),
      "Unable to create the buffer \"Camera Uniforms\"");
  // The record is filled at creation, so it holds valid data before any update runs.
  CameraUniforms first{};
  write_uniforms(first, *state);
  OSTREL_TRY_RENDER(buffer.block().write(first, 0), "Unable to write the buffer \"Camera Uniforms\"");

  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  binding.descriptorCount = 1;
  binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  auto [layout, set] = OSTREL_TRY_RENDER(renderer.create_descriptor_set(0, {binding}),
                                         "Unable to create the camera descriptor set");

  VkDescriptorBufferInfo info{};
  info.buffer = buffer.handle();
  info.offset = 0;
  // VK_WHOLE_SIZE spans from offset 0 to the end of the buffer, which is the single record.
  info.range = VK_WHOLE_SIZE;
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write.pBufferInfo = &info;
  vkUpdateDescriptorSets(renderer.device()->handle(), 1, &write, 0, nullptr);

  return std::unique_ptr<CameraPlugin>(
      new CameraPlugin(std::move(state), std::move(buffer), std::move(layout), set));
}

CameraPlugin::CameraPlugin(std::shared_ptr<const State> state, ostrel_render::Buffer buffer,
                           ostrel_render::Shared<VkDescriptorSetLayout> layout, VkDescriptorSet set)
    : state_(std::move(state)), buffer_(std::move(buffer)), layout_(std::move(layout)), set_(set) {}

void CameraPlugin::write_uniforms(CameraUniforms& dst, const State& state, MonoTime now) {
  camera_frame::write_uniforms(dst, state, now);
}

void CameraPlugin::write_uniforms(CameraUniforms& dst, const State& state) {
  write_uniforms(dst, state, std::chrono::steady_clock::now());
}

// Returns the record that lives directly in the mapped memory; writes through the reference change
// the buffer itself, which is why callers call set_dirty before writing.
CameraUniforms& CameraPlugin::mapped() const {
  std::byte* p = buffer_.block().host_ptr();
  // Refused at creation; losing the mapping later is a broken invariant.
  OSTREL_ASSERT(p != nullptr, "the camera record is not host-mapped");
  return *reinterpret_cast<CameraUniforms*>(p);
}

// Inverts the projection stored in the mapped record and returns nullopt when that matrix cannot
// be inverted, for example when the stored width was 0, which makes the y scale 0.
std::optional<Mat4f> CameraPlugin::inverse_projection() {
  buffer_.block().set_dirty();
  return camera_math::inverse(mapped().projection);
}

// Recomputes the whole record at the current time and fills the renderer's shared parameters; it
// returns false on every call.
RenderResult<bool> CameraPlugin::update(ostrel_render::ParamsUBO& params, const ostrel_render::TimingStats&) {
  buffer_.block().set_dirty();
  camera_frame::update(params, mapped(), *state_, std::chrono::steady_clock::now());
  return false;
}

// The new size must reach State before the record is rebuilt, because write_uniforms builds the
// projection from the width and height it reads there.
RenderResult<void> CameraPlugin::rebuild(uint32_t width, uint32_t height) {
  camera_frame::store_surface_size(*state_, width, height);
  buffer_.block().set_dirty();
  write_uniforms(mapped(), *state_);
  return {};
}

}  // namespace ostrel_client
