// The logical device and the device-level objects made once per renderer:
// the descriptor pool, the frame loop's two semaphores and its fence.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/setup/queue_families.hpp"

namespace ostrel_render {

// The device features the renderer enables: largePoints, samplerAnisotropy
// and textureCompressionBC; every other member false.
VkPhysicalDeviceFeatures required_device_features();

namespace setup {

// Creates the logical device with one queue create info per family of the
// three pairs (physical::queue_requests), every priority 1.0, the given
// device extensions and required_device_features(). Failure: Vulkan.
RenderResult<DeviceRef> create_device(const InstanceRef& instance, VkPhysicalDevice physical,
                                      const std::vector<std::string>& extensions, const QueueFamilies& families);

// The six pool sizes in order (uniform buffer, uniform texel buffer, dynamic
// uniform buffer, sampler, sampled image, combined image sampler) from the
// configuration. Vulkan refuses a pool size of 0, so such an entry is left
// out.
std::vector<VkDescriptorPoolSize> descriptor_pool_sizes(const Config& config);

// The one descriptor pool (flags 0: sets are never freed one by one), maxSets
// `max_descriptor_sets`. Failure: Vulkan.
RenderResult<DeviceChild<VkDescriptorPool>> create_descriptor_pool(const DeviceRef& device, const Config& config);

// A descriptor set layout with the given flags and bindings, and one set of
// it from `pool` (the set goes with the pool). A failure of either call is
// the Vulkan kind; when the allocation fails the layout is released.
RenderResult<std::pair<Shared<VkDescriptorSetLayout>, VkDescriptorSet>> create_descriptor_set(
    const DeviceRef& device, VkDescriptorPool pool, VkDescriptorSetLayoutCreateFlags flags,
    const std::vector<VkDescriptorSetLayoutBinding>& bindings);

// The image-available and the render-finished semaphore, in creation order.
RenderResult<std::array<DeviceChild<VkSemaphore>, 2>> create_semaphores(const DeviceRef& device);

RenderResult<DeviceChild<VkFence>> create_fence(const DeviceRef& device, VkFenceCreateFlags flags);

}  // namespace setup
}  // namespace ostrel_render
