// The thin device-memory interface under `Memory` and `Chunk`: allocate, map,
// flush and free, nothing else. The Vulkan form forwards to the device; the
// fake (fake_device_memory.hpp) stands in for it where a test needs memory
// types a real device does not offer (non-coherent, not host-visible).
#pragma once

#include <cstdint>
#include <memory>

#include "ostrel/render/vk.hpp"

namespace ostrel_render::memory {

class DeviceMemoryApi {
 public:
  virtual ~DeviceMemoryApi() = default;
  // vkAllocateMemory of `size` bytes of type `type_index`; VK_SUCCESS or the
  // device's refusal.
  virtual VkResult allocate(uint64_t size, uint32_t type_index, VkDeviceMemory* out) = 0;
  // Maps the whole allocation (offset 0, VK_WHOLE_SIZE).
  virtual VkResult map(VkDeviceMemory memory, void** out) = 0;
  // Flushes the whole mapping of one allocation.
  virtual VkResult flush(VkDeviceMemory memory) = 0;
  // Frees the allocation (and with it any mapping).
  virtual void free(VkDeviceMemory memory) = 0;
};

// A device allocation with its owners: freed when the last share goes.
class DeviceMemory {
 public:
  DeviceMemory(std::shared_ptr<DeviceMemoryApi> api, VkDeviceMemory handle)
      : api_(std::move(api)), handle_(handle) {}
  ~DeviceMemory() {
    if (handle_ != VK_NULL_HANDLE) api_->free(handle_);
  }
  DeviceMemory(const DeviceMemory&) = delete;
  DeviceMemory& operator=(const DeviceMemory&) = delete;

  VkDeviceMemory handle() const { return handle_; }
  DeviceMemoryApi& api() const { return *api_; }

 private:
  std::shared_ptr<DeviceMemoryApi> api_;
  VkDeviceMemory handle_;
};

using SharedDeviceMemory = std::shared_ptr<DeviceMemory>;

// The real device. `keep_alive` is any owner share that must outlive every
// allocation made here (typically the logical device's handle).
class VulkanDeviceMemory final : public DeviceMemoryApi {
 public:
  explicit VulkanDeviceMemory(VkDevice device, std::shared_ptr<const void> keep_alive = nullptr)
      : device_(device), keep_alive_(std::move(keep_alive)) {}

  VkResult allocate(uint64_t size, uint32_t type_index, VkDeviceMemory* out) override;
  VkResult map(VkDeviceMemory memory, void** out) override;
  VkResult flush(VkDeviceMemory memory) override;
  void free(VkDeviceMemory memory) override;

  VkDevice device() const { return device_; }

 private:
  VkDevice device_;
  std::shared_ptr<const void> keep_alive_;
};

}  // namespace ostrel_render::memory
