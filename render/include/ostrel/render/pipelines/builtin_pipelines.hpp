// The built-in full-screen pipelines: shading (lights the g-buffers), blur1
// and blur2 (the bloom) and post (tone mapping onto the swapchain image).
// Each draws one triangle without a vertex buffer, samples its targets at
// set 0 and reads the render parameters at set 1. Pipelines, layouts,
// samplers and sets are made once; a swapchain rebuild replaces only the
// target views and rewrites the descriptor sets.
#pragma once

#include <cstdint>

#include "ostrel/render/pipelines/builtin_spirv.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/passes/passes.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/passes/targets.hpp"

namespace ostrel_render {

// The sampler every full-screen pipeline samples its targets with.
VkSamplerCreateInfo fullscreen_sampler_info();
// The same sampler without filtering, for the depth buffer on devices that
// cannot filter its format linearly (the full-screen triangle samples texel
// centres, so the picture is the same).
VkSamplerCreateInfo fullscreen_depth_sampler_info();

// `depth_near` and `depth_far` (constants 0 and 1): 1.0 and 0.0 with a
// reversed depth buffer, else 0.0 and 1.0.
Specialization shading_specialization(bool reversed_depth_buffer);
// `surface_needs_gamma` (constant 0): 1 or 0.
Specialization post_specialization(bool surface_needs_gamma);

// The builder arguments of a full-screen pipeline, modules still to be set.
PipelineSettings fullscreen_settings(VkViewport viewport, VkRect2D scissor, bool reversed_depth,
                                     VkRenderPass render_pass, VkDescriptorSetLayout set0,
                                     VkDescriptorSetLayout params_layout, BlendMode blend);

class ShadingPipeline {
 public:
  static RenderResult<ShadingPipeline> create(const DeviceRef& device, VkDescriptorPool descriptor_pool,
                                              const RenderTargets& targets, const ShadingPass& pass,
                                              VkViewport viewport, VkRect2D scissor,
                                              VkDescriptorSetLayout params_layout, bool reversed_depth_buffer);
  // New views of the rebuilt targets, then the set is rewritten.
  RenderResult<void> rebuild(const DeviceRef& device, const RenderTargets& targets);
  void update_descriptors() const;
  void record(VkCommandBuffer cmd, VkDescriptorSet params_set) const;

  const Pipeline& pipeline() const { return pipeline_; }

 private:
  ShadingPipeline() = default;
  DeviceRef device_;
  Shared<VkSampler> sampler_;
  Shared<VkSampler> depth_sampler_;
  Shared<VkDescriptorSetLayout> set_layout_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  Shared<VkImageView> depth_view_, diffuse_view_, normals_view_, materials_view_;
  Pipeline pipeline_;
};

class BlurPipelines {
 public:
  static RenderResult<BlurPipelines> create(const DeviceRef& device, VkDescriptorPool descriptor_pool,
                                            const RenderTargets& targets, const Blur1Pass& blur1,
                                            const Blur2Pass& blur2, VkViewport viewport, VkRect2D scissor,
                                            VkDescriptorSetLayout params_layout);
  RenderResult<void> rebuild(const DeviceRef& device, const RenderTargets& targets);
  void update_descriptors() const;
  void record_blur1(VkCommandBuffer cmd, VkDescriptorSet params_set) const;
  void record_blur2(VkCommandBuffer cmd, VkDescriptorSet params_set) const;

  const Pipeline& blur1() const { return blur1_; }
  const Pipeline& blur2() const { return blur2_; }

 private:
  BlurPipelines() = default;
  DeviceRef device_;
  Shared<VkSampler> sampler_;
  Shared<VkDescriptorSetLayout> set_layout_;
  VkDescriptorSet blur1_set_ = VK_NULL_HANDLE;
  VkDescriptorSet blur2_set_ = VK_NULL_HANDLE;
  Shared<VkImageView> shading_view_, blur_view_;
  Pipeline blur1_, blur2_;
};

class PostPipeline {
 public:
  static RenderResult<PostPipeline> create(const DeviceRef& device, VkDescriptorPool descriptor_pool,
                                           const RenderTargets& targets, const PostPass& pass, VkViewport viewport,
                                           VkRect2D scissor, VkDescriptorSetLayout params_layout,
                                           bool surface_needs_gamma);
  // After a swapchain rebuild the renderer puts a new view of the shading
  // target in place and rewrites the set.
  void replace_shading_view(Shared<VkImageView> view) { shading_view_ = std::move(view); }
  void update_descriptors() const;
  void record(VkCommandBuffer cmd, VkDescriptorSet params_set) const;

  const Pipeline& pipeline() const { return pipeline_; }

 private:
  PostPipeline() = default;
  DeviceRef device_;
  Shared<VkSampler> sampler_;
  Shared<VkDescriptorSetLayout> set_layout_;
  VkDescriptorSet set_ = VK_NULL_HANDLE;
  Shared<VkImageView> shading_view_;
  Pipeline pipeline_;
};

}  // namespace ostrel_render
