// The render parameters and the built-in full-screen draws that read them:
// the parameter buffer ("Render Parameter Uniforms", one mapped ParamsUBO),
// its set layout and set (set 1 of the built-in pipelines), and the shading,
// blur and post pipelines. Declared in creation order, released in the
// reverse.
#pragma once

#include "ostrel/render/buffer.hpp"
#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/params.hpp"
#include "ostrel/render/passes/pass_description.hpp"
#include "ostrel/render/pipelines/builtin_pipelines.hpp"
#include "ostrel/render/renderer/device_context.hpp"
#include "ostrel/render/renderer/frame_sync.hpp"
#include "ostrel/render/renderer/size_dependent.hpp"
#include "ostrel/render/setup/handles.hpp"

namespace ostrel_render {

// The parameter buffer's size: 152 bytes rounded up to the device's uniform
// offset alignment (152 when the alignment is 0 or 1).
uint64_t params_buffer_size(uint64_t min_uniform_buffer_offset_alignment);

struct Builtins {
  Buffer params_buffer;
  Shared<VkDescriptorSetLayout> params_layout;
  // Freed with the descriptor pool.
  VkDescriptorSet params_set = VK_NULL_HANDLE;
  ShadingPipeline shading;
  BlurPipelines blur;
  PostPipeline post;

  // The parameter buffer with the initial parameters written (and marked
  // written, so the first flush sends them), its layout and set, then the
  // shading, blur and post pipelines.
  static RenderResult<Builtins> create(DeviceContext& context, const FrameSync& sync, const SizeDependent& sized,
                                       const Config& config);

  // After the targets were made anew: the pipelines' views of them and their
  // descriptor sets (shading, post, blur).
  RenderResult<void> rebuild(const DeviceRef& device, const SizeDependent& sized);

  // Records the full-screen draw of the shading, blur1, blur2 or post pass.
  void draw(PassKind pass, VkCommandBuffer cmd) const;

  // The mapped parameter record; the buffer is always host-mapped (made so by
  // create), anything else is a broken invariant.
  ParamsUBO& params();
};

}  // namespace ostrel_render
