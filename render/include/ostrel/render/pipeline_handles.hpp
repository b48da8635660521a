// Reference-counted device objects used by passes and pipelines: shared
// because several holders (a pass and the pipelines built against it, a
// pipeline and the plug-in that binds it) keep the same object alive.
#pragma once

#include <memory>

#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {

template <class H>
using SharedObject = std::shared_ptr<const DeviceObject<H>>;

using SharedRenderPass = SharedObject<VkRenderPass>;
using SharedFramebuffer = SharedObject<VkFramebuffer>;
using SharedPipelineLayout = SharedObject<VkPipelineLayout>;
using SharedPipeline = SharedObject<VkPipeline>;
using SharedSampler = SharedObject<VkSampler>;
using SharedSetLayout = SharedObject<VkDescriptorSetLayout>;
using SharedShaderModule = SharedObject<VkShaderModule>;
using SharedImageView = SharedObject<VkImageView>;

template <class H>
SharedObject<H> share_object(const DeviceRef& device, H handle, typename DeviceObject<H>::Destroyer destroy) {
  return std::make_shared<const DeviceObject<H>>(device, handle, destroy);
}

// Destroyers in the form DeviceObject takes.
inline void destroy_render_pass(VkDevice d, VkRenderPass h) { vkDestroyRenderPass(d, h, nullptr); }
inline void destroy_framebuffer(VkDevice d, VkFramebuffer h) { vkDestroyFramebuffer(d, h, nullptr); }
inline void destroy_pipeline_layout(VkDevice d, VkPipelineLayout h) { vkDestroyPipelineLayout(d, h, nullptr); }
inline void destroy_pipeline(VkDevice d, VkPipeline h) { vkDestroyPipeline(d, h, nullptr); }
inline void destroy_sampler(VkDevice d, VkSampler h) { vkDestroySampler(d, h, nullptr); }
inline void destroy_set_layout(VkDevice d, VkDescriptorSetLayout h) { vkDestroyDescriptorSetLayout(d, h, nullptr); }
inline void destroy_image_view(VkDevice d, VkImageView h) { vkDestroyImageView(d, h, nullptr); }
inline void destroy_shader_module(VkDevice d, VkShaderModule h) { vkDestroyShaderModule(d, h, nullptr); }

}  // namespace ostrel_render
