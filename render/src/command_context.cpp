/*
 * Sets up the command pools, command buffers and queue handles that the renderer records into and
 * submits on. create first builds a transient, resettable pool on the transfer family with a
 * single upload buffer and fetches the transfer queue. It then builds a resettable pool on the
 * graphics family with one primary buffer per image, flags each of them for rerecording, and
 * fetches the graphics queue. Any Vulkan failure returns early through OSTREL_TRY.
 */
#include "ostrel/render/command_context.hpp"

namespace ostrel_render {

namespace {

// Wraps the new pool in a DeviceChild tied to the device; a failing vkCreateCommandPool becomes a
// RenderError carrying the VkResult.
RenderResult<DeviceChild<VkCommandPool>> make_pool(const DeviceRef& device, uint32_t family, VkCommandPoolCreateFlags flags) {
  VkCommandPoolCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  info.flags = flags;
  info.queueFamilyIndex = family;
  VkCommandPool pool = VK_NULL_HANDLE;
  VkResult r = vkCreateCommandPool(device->handle(), &info, nullptr, &pool);
  if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
  return DeviceChild<VkCommandPool>(device, pool);
}

RenderResult<std::vector<VkCommandBuffer>> allocate(const DeviceRef& device, VkCommandPool pool, uint32_t n) {
  // The vector is sized before the call so that vkAllocateCommandBuffers can write the n handles
  // straight into its storage.
  std::vector<VkCommandBuffer> out(n, VK_NULL_HANDLE);
  // With a count of zero Vulkan is not called and an empty vector is returned.
  if (n == 0) return out;
  VkCommandBufferAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  info.commandPool = pool;
  info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  info.commandBufferCount = n;
  VkResult r = vkAllocateCommandBuffers(device->handle(), &info, out.data());
  if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
  return out;
}

}  // namespace

RenderResult<CommandContext> CommandContext::create(const DeviceRef& device, const QueueFamilies& families,
                                                    uint32_t image_count) {
  CommandContext c;
  c.graphics_family = families.graphics.family;
  c.transfer_family = families.transfer.family;
  c.transfer_pool_ = OSTREL_TRY(make_pool(device, families.transfer.family,
                                          VK_COMMAND_POOL_CREATE_TRANSIENT_BIT |
                                              VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT));
  // Calling front is valid here because exactly one buffer was requested and success yields one
  // handle.
  c.transfer_buffer = OSTREL_TRY(allocate(device, c.transfer_pool_.handle(), 1)).front();
  vkGetDeviceQueue(device->handle(), families.transfer.family, families.transfer.index, &c.transfer_queue);

  c.graphics_pool_ =
      OSTREL_TRY(make_pool(device, families.graphics.family, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT));
  // An image_count of 0 leaves command_buffers empty, which Image::transition asserts against.
  c.command_buffers = OSTREL_TRY(allocate(device, c.graphics_pool_.handle(), image_count));
  // One flag per graphics buffer, all set, so every buffer is recorded before its first use.
  c.rerecord.assign(image_count, true);
  vkGetDeviceQueue(device->handle(), families.graphics.family, families.graphics.index, &c.graphics_queue);
  return c;
}

}  // namespace ostrel_render
