/*
 * Builds the full-screen passes' pipelines: shading, the two blur passes and post. Each samples
 * render targets through its own set of combined image samplers and draws one triangle. Each
 * create makes the samplers, the target views and a set layout, allocates its sets from the
 * caller's pool, builds the pipeline, and only then writes the descriptors. After the targets are
 * recreated, rebuild remakes only the views and rewrites the same sets, keeping the pipelines,
 * layouts and sets. Recording binds the pass's own set at index 0 and the caller's params set at
 * index 1.
 */
#include "ostrel/render/pipelines/builtin_pipelines.hpp"

#include <array>
#include <cstring>
#include <vector>

#include "ostrel/render/sampler_info.hpp"

namespace ostrel_render {
namespace {

// The sampler is wrapped with share only after creation succeeds, so a failed create leaves
// nothing to release.
RenderResult<Shared<VkSampler>> make_sampler(const DeviceRef& device, const VkSamplerCreateInfo& info) {
  VkSampler sampler = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateSampler(device->handle(), &info, nullptr, &sampler)));
  return share(device, sampler);
}

// Bindings 0 .. count-1, one combined image sampler each, fragment stage.
RenderResult<Shared<VkDescriptorSetLayout>> make_set_layout(const DeviceRef& device, uint32_t count) {
  // With count 0 the vector stays empty and the layout has no bindings.
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (uint32_t i = 0; i < count; ++i) {
    VkDescriptorSetLayoutBinding b{};
    b.binding = i;
    b.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    b.descriptorCount = 1;
    b.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    b.pImmutableSamplers = nullptr;
    bindings.push_back(b);
  }
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.flags = 0;
  info.bindingCount = count;
  info.pBindings = bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateDescriptorSetLayout(device->handle(), &info, nullptr, &layout)));
  return share(device, layout);
}

// The sets go with the pool; they are never freed one by one.
RenderResult<std::vector<VkDescriptorSet>> allocate_sets(const DeviceRef& device, VkDescriptorPool pool,
                                                         const std::vector<VkDescriptorSetLayout>& layouts) {
  VkDescriptorSetAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  info.descriptorPool = pool;
  info.descriptorSetCount = static_cast<uint32_t>(layouts.size());
  info.pSetLayouts = layouts.data();
  // On failure the error is returned and the handles already in the vector are discarded.
  std::vector<VkDescriptorSet> sets(layouts.size(), VK_NULL_HANDLE);
  OSTREL_TRY(vk_check(vkAllocateDescriptorSets(device->handle(), &info, sets.data())));
  return sets;
}

// A module from a copy of the built-in words; released once the pipeline
// that uses it exists.
RenderResult<Shared<VkShaderModule>> make_module(const DeviceRef& device, const builtin_spirv::ShaderWords& words) {
  // The copy gives contiguous uint32_t storage. codeSize is in bytes, so 100 words give 400.
  const std::vector<uint32_t> code(words.words.begin(), words.words.end());
  VkShaderModuleCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  info.flags = 0;
  info.codeSize = code.size() * sizeof(uint32_t);
  info.pCode = code.data();
  VkShaderModule module = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateShaderModule(device->handle(), &info, nullptr, &module)));
  return share(device, module);
}

// One binding's contents: which set and binding get which sampler and view.
struct ImageWrite {
  VkDescriptorSet set;
  uint32_t binding;
  VkSampler sampler;
  VkImageView view;
};

// All writes of one object in a single call, no copies.
void write_sets(VkDevice device, const std::vector<ImageWrite>& writes) {
  // Both vectors are sized before the loop, so the &images[i] pointers stored in the writes stay
  // valid until the update call. vk_writes is value-initialised, so pNext and the unused pointers
  // are null.
  std::vector<VkDescriptorImageInfo> images(writes.size());
  std::vector<VkWriteDescriptorSet> vk_writes(writes.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    images[i].sampler = writes[i].sampler;
    images[i].imageView = writes[i].view;
    // Matches the SHADER_READ_ONLY_OPTIMAL layout that the target barriers move each sampled
    // target into before its full-screen pass.
    images[i].imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    VkWriteDescriptorSet& w = vk_writes[i];
    w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    w.dstSet = writes[i].set;
    w.dstBinding = writes[i].binding;
    w.dstArrayElement = 0;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    w.pImageInfo = &images[i];
  }
  vkUpdateDescriptorSets(device, static_cast<uint32_t>(vk_writes.size()), vk_writes.data(), 0, nullptr);
}

void record_fullscreen(VkCommandBuffer cmd, const Pipeline& pipeline, VkDescriptorSet set0,
                       VkDescriptorSet params_set) {
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.pipeline->handle());
  // The sets are bound at consecutive indices from 0, matching set_layouts {set0, params_layout}
  // in fullscreen_settings.
  const std::array<VkDescriptorSet, 2> sets = {set0, params_set};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.layout->handle(), 0,
                          static_cast<uint32_t>(sets.size()), sets.data(), 0, nullptr);
  // Three vertices, one instance and no vertex buffer: the vertex shader makes the full-screen
  // triangle from the vertex index.
  vkCmdDraw(cmd, 3, 1, 0, 0);
  // The pass stores attachments this draw sampled.
  record_reads_before_stores(cmd);
}

// settings is a copy, so filling in the module handles leaves the caller's value untouched. vert
// and frag are released when this returns.
RenderResult<Pipeline> build(const DeviceRef& device, PipelineSettings settings,
                             const builtin_spirv::ShaderWords& fragment) {
  const Shared<VkShaderModule> vert = OSTREL_TRY(make_module(device, builtin_spirv::fullscreen_vert));
  const Shared<VkShaderModule> frag = OSTREL_TRY(make_module(device, fragment));
  settings.vertex_module = vert->handle();
  settings.fragment_module = frag->handle();
  return Pipeline::create(device, settings);
}

}  // namespace

VkSamplerCreateInfo fullscreen_sampler_info() {
  return sampler_create_info({.max_lod = 1.0f});
}

// Starts from the colour sampler and only switches to nearest filtering, so depth values are read
// as stored rather than mixed between texels.
VkSamplerCreateInfo fullscreen_depth_sampler_info() {
  VkSamplerCreateInfo info = fullscreen_sampler_info();
  info.magFilter = VK_FILTER_NEAREST;
  info.minFilter = VK_FILTER_NEAREST;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  return info;
}

// The data holds two floats: constant 0 at bytes 0 to 3 and constant 1 at bytes 4 to 7. With a
// reversed depth buffer the pair is 1.0 then 0.0; without it, 0.0 then 1.0.
Specialization shading_specialization(bool reversed_depth_buffer) {
  const std::array<float, 2> values = reversed_depth_buffer ? std::array<float, 2>{1.0f, 0.0f}
                                                            : std::array<float, 2>{0.0f, 1.0f};
  Specialization s;
  s.entries = {{0, 0, 4}, {1, 4, 4}};
  s.data.resize(8);
  std::memcpy(s.data.data(), values.data(), 8);
  return s;
}

// One 32-bit constant, id 0, set to 1 when the surface needs gamma and to 0 otherwise.
Specialization post_specialization(bool surface_needs_gamma) {
  const uint32_t value = surface_needs_gamma ? 1u : 0u;
  Specialization s;
  s.entries = {{0, 0, 4}};
  s.data.resize(4);
  std::memcpy(s.data.data(), &value, 4);
  return s;
}

// The pipelines have no depth state, so reversed_depth has no effect on them. They have one blend
// entry for the pass's single colour attachment. With culling off, the front face does not matter.
PipelineSettings fullscreen_settings(VkViewport viewport, VkRect2D scissor, bool reversed_depth,
                                     VkRenderPass render_pass, VkDescriptorSetLayout set0,
                                     VkDescriptorSetLayout params_layout, BlendMode blend) {
  PipelineSettings s;
  s.viewport = viewport;
  s.scissor = scissor;
  s.reversed_depth = reversed_depth;
  s.render_pass = render_pass;
  s.set_layouts = {set0, params_layout};
  s.vertex_input = std::nullopt;  // the triangle comes from the vertex index
  s.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  s.cull_mode = VK_CULL_MODE_NONE;
  s.front_face = VK_FRONT_FACE_CLOCKWISE;
  s.depth = std::nullopt;
  s.blend = {blend};
  return s;
}

// --- shading ---

RenderResult<ShadingPipeline> ShadingPipeline::create(const DeviceRef& device, VkDescriptorPool descriptor_pool,
                                                      const RenderTargets& targets, const ShadingPass& pass,
                                                      VkViewport viewport, VkRect2D scissor,
                                                      VkDescriptorSetLayout params_layout,
                                                      bool reversed_depth_buffer) {
  // If any OSTREL_TRY returns early, the Shared members already set in p are released with it. A
  // set already allocated stays with the pool.
  ShadingPipeline p;
  p.device_ = device;
  p.sampler_ = OSTREL_TRY(make_sampler(device, fullscreen_sampler_info()));
  p.depth_sampler_ = OSTREL_TRY(make_sampler(device, fullscreen_depth_sampler_info()));
  p.depth_view_ = OSTREL_TRY(targets.create_view(device, Target::Depth));
  p.diffuse_view_ = OSTREL_TRY(targets.create_view(device, Target::Diffuse));
  p.normals_view_ = OSTREL_TRY(targets.create_view(device, Target::Normals));
  p.materials_view_ = OSTREL_TRY(targets.create_view(device, Target::Materials));
  // Four bindings: depth at 0, then diffuse, normals and materials at 1 to 3, as
  // update_descriptors writes them.
  p.set_layout_ = OSTREL_TRY(make_set_layout(device, 4));
  p.set_ = OSTREL_TRY(allocate_sets(device, descriptor_pool, {p.set_layout_->handle()}))[0];

  PipelineSettings settings = fullscreen_settings(viewport, scissor, reversed_depth_buffer, pass.render_pass(),
                                                  p.set_layout_->handle(), params_layout, BlendMode::Off);
  settings.fragment_specialization = shading_specialization(reversed_depth_buffer);
  // The descriptors are written last because they need both the views and the allocated set.
  p.pipeline_ = OSTREL_TRY(build(device, std::move(settings), builtin_spirv::shading_frag));
  p.update_descriptors();
  return p;
}

RenderResult<void> ShadingPipeline::rebuild(const DeviceRef& device, const RenderTargets& targets) {
  // The old views are replaced one by one. If a later create_view fails, the set still refers to
  // the previous views until a successful rebuild.
  depth_view_ = OSTREL_TRY(targets.create_view(device, Target::Depth));
  diffuse_view_ = OSTREL_TRY(targets.create_view(device, Target::Diffuse));
  normals_view_ = OSTREL_TRY(targets.create_view(device, Target::Normals));
  materials_view_ = OSTREL_TRY(targets.create_view(device, Target::Materials));
  update_descriptors();
  return {};
}

void ShadingPipeline::update_descriptors() const {
  // Only depth uses the nearest sampler; the g-buffers share the filtering one.
  write_sets(device_->handle(), {{set_, 0, depth_sampler_->handle(), depth_view_->handle()},
                                 {set_, 1, sampler_->handle(), diffuse_view_->handle()},
                                 {set_, 2, sampler_->handle(), normals_view_->handle()},
                                 {set_, 3, sampler_->handle(), materials_view_->handle()}});
}

void ShadingPipeline::record(VkCommandBuffer cmd, VkDescriptorSet params_set) const {
  record_fullscreen(cmd, pipeline_, set_, params_set);
}

// --- blur ---

RenderResult<BlurPipelines> BlurPipelines::create(const DeviceRef& device, VkDescriptorPool descriptor_pool,
                                                  const RenderTargets& targets, const Blur1Pass& blur1,
                                                  const Blur2Pass& blur2, VkViewport viewport, VkRect2D scissor,
                                                  VkDescriptorSetLayout params_layout) {
  BlurPipelines p;
  p.device_ = device;
  p.sampler_ = OSTREL_TRY(make_sampler(device, fullscreen_sampler_info()));
  p.shading_view_ = OSTREL_TRY(targets.create_view(device, Target::Shading));
  p.blur_view_ = OSTREL_TRY(targets.create_view(device, Target::Blur));
  p.set_layout_ = OSTREL_TRY(make_set_layout(device, 1));
  // Both sets use the same one-binding layout: blur1's set reads the shading target and blur2's
  // reads the blur target.
  const std::vector<VkDescriptorSet> sets =
      OSTREL_TRY(allocate_sets(device, descriptor_pool, {p.set_layout_->handle(), p.set_layout_->handle()}));
  p.blur1_set_ = sets[0];
  p.blur2_set_ = sets[1];
  p.blur1_ = OSTREL_TRY(build(device,
                              fullscreen_settings(viewport, scissor, true, blur1.render_pass(),
                                                  p.set_layout_->handle(), params_layout, BlendMode::Off),
                              builtin_spirv::blur1_frag));
  // Additive blending adds blur2's output onto the shading target that its pass loads.
  p.blur2_ = OSTREL_TRY(build(device,
                              fullscreen_settings(viewport, scissor, true, blur2.render_pass(),
                                                  p.set_layout_->handle(), params_layout, BlendMode::Additive),
                              builtin_spirv::blur2_frag));
  p.update_descriptors();
  return p;
}

RenderResult<void> BlurPipelines::rebuild(const DeviceRef& device, const RenderTargets& targets) {
  shading_view_ = OSTREL_TRY(targets.create_view(device, Target::Shading));
  blur_view_ = OSTREL_TRY(targets.create_view(device, Target::Blur));
  update_descriptors();
  return {};
}

void BlurPipelines::update_descriptors() const {
  write_sets(device_->handle(), {{blur1_set_, 0, sampler_->handle(), shading_view_->handle()},
                                 {blur2_set_, 0, sampler_->handle(), blur_view_->handle()}});
}

void BlurPipelines::record_blur1(VkCommandBuffer cmd, VkDescriptorSet params_set) const {
  record_fullscreen(cmd, blur1_, blur1_set_, params_set);
}

void BlurPipelines::record_blur2(VkCommandBuffer cmd, VkDescriptorSet params_set) const {
  record_fullscreen(cmd, blur2_, blur2_set_, params_set);
}

// --- post ---

RenderResult<PostPipeline> PostPipeline::create(const DeviceRef& device, VkDescriptorPool descriptor_pool,
                                                const RenderTargets& targets, const PostPass& pass,
                                                VkViewport viewport, VkRect2D scissor,
                                                VkDescriptorSetLayout params_layout, bool surface_needs_gamma) {
  PostPipeline p;
  p.device_ = device;
  p.sampler_ = OSTREL_TRY(make_sampler(device, fullscreen_sampler_info()));
  p.shading_view_ = OSTREL_TRY(targets.create_view(device, Target::Shading));
  p.set_layout_ = OSTREL_TRY(make_set_layout(device, 1));
  // A single binding that samples the shading target, which kBeforePost leaves in read layout.
  p.set_ = OSTREL_TRY(allocate_sets(device, descriptor_pool, {p.set_layout_->handle()}))[0];
  PipelineSettings settings = fullscreen_settings(viewport, scissor, true, pass.render_pass(),
                                                  p.set_layout_->handle(), params_layout, BlendMode::Off);
  settings.fragment_specialization = post_specialization(surface_needs_gamma);
  p.pipeline_ = OSTREL_TRY(build(device, std::move(settings), builtin_spirv::post_frag));
  p.update_descriptors();
  return p;
}

void PostPipeline::update_descriptors() const {
  write_sets(device_->handle(), {{set_, 0, sampler_->handle(), shading_view_->handle()}});
}

void PostPipeline::record(VkCommandBuffer cmd, VkDescriptorSet params_set) const {
  record_fullscreen(cmd, pipeline_, set_, params_set);
}

}  // namespace ostrel_render
