/*
 * Creates the logical device and the small device-owned objects the renderer needs: a descriptor
 * pool, single descriptor sets with their layouts, a pair of semaphores and a fence. Each function
 * fills a Vulkan create-info, makes one call and turns any non-success result into a RenderError.
 * The handles it creates come back wrapped in DeviceRef, DeviceChild or Shared holders tied to the
 * device.
 */
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {

// These three features are the exact set enabled on the device when it is created.
VkPhysicalDeviceFeatures required_device_features() {
  VkPhysicalDeviceFeatures f{};
  f.largePoints = VK_TRUE;
  f.samplerAnisotropy = VK_TRUE;
  f.textureCompressionBC = VK_TRUE;
  return f;
}

namespace setup {

RenderResult<DeviceRef> create_device(const InstanceRef& instance, VkPhysicalDevice physical,
                                      const std::vector<std::string>& extensions, const QueueFamilies& families) {
  std::vector<physical::QueueRequest> requests = physical::queue_requests(families);
  // All priority arrays are built in their own loop before any pointer into them is taken, and
  // they stay alive until vkCreateDevice has read pQueuePriorities; every queue gets priority 1.0.
  std::vector<std::vector<float>> priorities;
  std::vector<VkDeviceQueueCreateInfo> queue_infos;
  for (const auto& r : requests) priorities.emplace_back(r.count, 1.0f);
  for (size_t i = 0; i < requests.size(); ++i) {
    VkDeviceQueueCreateInfo q{};
    q.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    q.queueFamilyIndex = requests[i].family;
    q.queueCount = requests[i].count;
    q.pQueuePriorities = priorities[i].data();
    queue_infos.push_back(q);
  }
  std::vector<const char*> names;
  // The name pointers refer into the caller's strings, which must stay alive until vkCreateDevice
  // returns.
  for (const auto& e : extensions) names.push_back(e.c_str());
  VkPhysicalDeviceFeatures features = required_device_features();

  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.queueCreateInfoCount = static_cast<uint32_t>(queue_infos.size());
  info.pQueueCreateInfos = queue_infos.data();
  info.enabledExtensionCount = static_cast<uint32_t>(names.size());
  info.ppEnabledExtensionNames = names.data();
  info.pEnabledFeatures = &features;

  VkDevice device = VK_NULL_HANDLE;
  VkResult r = vkCreateDevice(physical, &info, nullptr, &device);
  if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
  // The Device keeps the InstanceRef, so the instance is not destroyed while the device exists.
  return DeviceRef(std::make_shared<const Device>(device, physical, instance));
}

// Descriptor types whose configured count is zero are dropped, so a max_samplers of 0 leaves the
// sampler entry out. When every count is zero, the list is empty.
std::vector<VkDescriptorPoolSize> descriptor_pool_sizes(const Config& config) {
  const VkDescriptorPoolSize all[] = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, config.max_uniform_buffers},
      {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, config.max_uniform_texel_buffers},
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, config.max_dynamic_uniform_buffers},
      {VK_DESCRIPTOR_TYPE_SAMPLER, config.max_samplers},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, config.max_sampled_images},
      {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, config.max_combined_image_samplers},
  };
  std::vector<VkDescriptorPoolSize> out;
  for (const auto& s : all)
    if (s.descriptorCount > 0) out.push_back(s);
  return out;
}

RenderResult<DeviceChild<VkDescriptorPool>> create_descriptor_pool(const DeviceRef& device, const Config& config) {
  std::vector<VkDescriptorPoolSize> sizes = descriptor_pool_sizes(config);
  VkDescriptorPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  info.maxSets = config.max_descriptor_sets;
  info.poolSizeCount = static_cast<uint32_t>(sizes.size());
  // An empty size list is passed as a null pointer with a count of zero.
  info.pPoolSizes = sizes.empty() ? nullptr : sizes.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkResult r = vkCreateDescriptorPool(device->handle(), &info, nullptr, &pool);
  if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
  return DeviceChild<VkDescriptorPool>(device, pool);
}

// Makes a layout from the bindings and allocates one set of that layout from pool. The layout is
// returned shared, while the set is a plain handle allocated from the pool.
RenderResult<std::pair<Shared<VkDescriptorSetLayout>, VkDescriptorSet>> create_descriptor_set(
    const DeviceRef& device, VkDescriptorPool pool, VkDescriptorSetLayoutCreateFlags flags,
    const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
  VkDescriptorSetLayoutCreateInfo li{};
  li.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  li.flags = flags;
  li.bindingCount = static_cast<uint32_t>(bindings.size());
  li.pBindings = bindings.empty() ? nullptr : bindings.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateDescriptorSetLayout(device->handle(), &li, nullptr, &layout)));
  // Shared at once, so a failed allocation releases the layout.
  Shared<VkDescriptorSetLayout> shared = share(device, layout);
  VkDescriptorSetAllocateInfo ai{};
  ai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  ai.descriptorPool = pool;
  ai.descriptorSetCount = 1;
  // The raw layout handle is still held by shared, so it is valid for this allocation.
  ai.pSetLayouts = &layout;
  VkDescriptorSet set = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkAllocateDescriptorSets(device->handle(), &ai, &set)));
  return std::pair<Shared<VkDescriptorSetLayout>, VkDescriptorSet>{std::move(shared), set};
}

// The two semaphores are made in turn, and the first failure returns its Vulkan result.
RenderResult<std::array<DeviceChild<VkSemaphore>, 2>> create_semaphores(const DeviceRef& device) {
  std::array<DeviceChild<VkSemaphore>, 2> out;
  for (DeviceChild<VkSemaphore>& s : out) {
    VkSemaphoreCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore handle = VK_NULL_HANDLE;
    VkResult r = vkCreateSemaphore(device->handle(), &info, nullptr, &handle);
    // Semaphores already made are released with `out`.
    if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
    s = DeviceChild<VkSemaphore>(device, handle);
  }
  return out;
}

// flags is passed straight through, so the caller decides, for instance, whether the fence starts
// signaled.
RenderResult<DeviceChild<VkFence>> create_fence(const DeviceRef& device, VkFenceCreateFlags flags) {
  VkFenceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  info.flags = flags;
  VkFence handle = VK_NULL_HANDLE;
  VkResult r = vkCreateFence(device->handle(), &info, nullptr, &handle);
  if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
  return DeviceChild<VkFence>(device, handle);
}

}  // namespace setup
}  // namespace ostrel_render
