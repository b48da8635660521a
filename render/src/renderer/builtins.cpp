/*
 * Builds and drives the renderer's built-in passes: shading, two blur passes and post. All of them
 * share one host-visible uniform buffer that holds a ParamsUBO, and one single-binding descriptor
 * set that points at it. create makes the buffer and writes its initial parameters, wires the
 * descriptor set to the buffer, and then passes the set's layout to each pipeline group. rebuild
 * refreshes those groups after the size-dependent targets change. draw records the right group for
 * a pass with the shared set, and params exposes the buffer's mapping for in-place edits.
 */
#include "ostrel/render/renderer/builtins.hpp"

#include <utility>

#include "ostrel/base/fatal.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {
namespace {
// The exact struct size, used as the descriptor range; the buffer itself may be larger after
// padding.
constexpr uint64_t kParamsSize = sizeof(ParamsUBO);
}  // namespace

// Rounds the struct size up to a multiple of the alignment; 0 or 1 leaves it unchanged. With a
// size of 80 and alignment 64: (80 + 63) / 64 * 64 = 128, while a size of 64 stays 64.
uint64_t params_buffer_size(uint64_t alignment) {
  if (alignment <= 1) return kParamsSize;
  return (kParamsSize + alignment - 1) / alignment * alignment;
}

RenderResult<Builtins> Builtins::create(DeviceContext& context, const FrameSync& sync, const SizeDependent& sized,
                                        const Config& config) {
  const DeviceRef& device = context.device;
  // The allocation is padded to the device's minimum uniform offset alignment.
  Buffer params_buffer = OSTREL_TRY(
      Buffer::create(device, context.memory,
                     {.size = params_buffer_size(context.physical_properties.limits.minUniformBufferOffsetAlignment),
                      .usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                      .reusable = false,
                      .name = "Render Parameter Uniforms",
                      .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT}));
  // The block write marks the block written, so the first flush sends it.
  OSTREL_TRY(params_buffer.block().write(ParamsUBO::initial(), 0));

  // Binding 0 is visible to the fragment stage only, so other shader stages cannot read the
  // parameters through this set.
  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  binding.descriptorCount = 1;
  binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  binding.pImmutableSamplers = nullptr;
  auto [params_layout, params_set] =
      OSTREL_TRY(setup::create_descriptor_set(device, sync.descriptor_pool.handle(), 0, {binding}));
  // The descriptor covers only the struct, not the alignment padding.
  const VkDescriptorBufferInfo bi{params_buffer.handle(), 0, kParamsSize};
  VkWriteDescriptorSet w{};
  w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  w.dstSet = params_set;
  w.dstBinding = 0;
  w.dstArrayElement = 0;
  w.descriptorCount = 1;
  w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  w.pBufferInfo = &bi;
  vkUpdateDescriptorSets(device->handle(), 1, &w, 0, nullptr);

  const VkDescriptorPool pool = sync.descriptor_pool.handle();
  const VkDescriptorSetLayout layout = params_layout->handle();
  // All three pipeline groups get the same params layout, which is why draw can bind params_set to
  // whichever group it records.
  ShadingPipeline shading = OSTREL_TRY(ShadingPipeline::create(
      device, pool, sized.targets, sized.shading, sync.viewport, sync.scissor, layout, config.reversed_depth_buffer));
  BlurPipelines blur = OSTREL_TRY(BlurPipelines::create(device, pool, sized.targets, sized.blur1, sized.blur2,
                                                        sync.viewport, sync.scissor, layout));
  PostPipeline post =
      OSTREL_TRY(PostPipeline::create(device, pool, sized.targets, sized.post, sync.viewport, sync.scissor, layout,
                                      context.swapchain.surface_data().surface_needs_gamma));
  return Builtins{std::move(params_buffer), std::move(params_layout), params_set,
                  std::move(shading),       std::move(blur),          std::move(post)};
}

// Must follow the rebuild of sized, since each step reads its new targets. If a step fails, the
// error returns at once and the later steps are skipped.
RenderResult<void> Builtins::rebuild(const DeviceRef& device, const SizeDependent& sized) {
  OSTREL_TRY(shading.rebuild(device, sized.targets));
  // Post samples the shading target, so it needs a view of the newly sized image before its
  // descriptors are rewritten.
  post.replace_shading_view(OSTREL_TRY(sized.targets.create_view(device, Target::Shading)));
  post.update_descriptors();
  OSTREL_TRY(blur.rebuild(device, sized.targets));
  return {};
}

// Only Shading, Blur1, Blur2 and Post have built-in draws, matching the Builtin steps of the frame
// pass table; any other pass is fatal.
void Builtins::draw(PassKind pass, VkCommandBuffer cmd) const {
  switch (pass) {
    case PassKind::Shading: shading.record(cmd, params_set); break;
    case PassKind::Blur1: blur.record_blur1(cmd, params_set); break;
    case PassKind::Blur2: blur.record_blur2(cmd, params_set); break;
    case PassKind::Post: post.record(cmd, params_set); break;
    default: ostrel::fatal("no built-in draw in this pass");
  }
}

// Writes through this reference go straight to the mapping and do not mark the block written; the
// frame loop calls mark_params_written before letting plug-ins edit it.
ParamsUBO& Builtins::params() {
  std::byte* p = params_buffer.block().host_ptr();
  OSTREL_ASSERT(p != nullptr, "the parameter buffer is not mapped");
  return *reinterpret_cast<ParamsUBO*>(p);
}

}  // namespace ostrel_render
