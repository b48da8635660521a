/*
 * Implements the device-memory calls on one Vulkan device handle: allocate, map, flush and free
 * each forward to the matching Vulkan function with no allocator callbacks.
 */
#include "ostrel/render/memory/device_memory.hpp"

namespace ostrel_render::memory {

VkResult VulkanDeviceMemory::allocate(uint64_t size, uint32_t type_index, VkDeviceMemory* out) {
  VkMemoryAllocateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.pNext = nullptr;
  info.allocationSize = size;
  info.memoryTypeIndex = type_index;
  return vkAllocateMemory(device_, &info, nullptr, out);
}

VkResult VulkanDeviceMemory::map(VkDeviceMemory memory, void** out) {
  // Maps the entire allocation from offset 0, the layout Chunk relies on when adding block
  // offsets.
  return vkMapMemory(device_, memory, 0, VK_WHOLE_SIZE, 0, out);
}

// Flushes the whole allocation in one range instead of per block, so the caller needs only a
// per-chunk dirty flag.
VkResult VulkanDeviceMemory::flush(VkDeviceMemory memory) {
  VkMappedMemoryRange range{};
  range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
  range.memory = memory;
  range.offset = 0;
  range.size = VK_WHOLE_SIZE;
  return vkFlushMappedMemoryRanges(device_, 1, &range);
}

void VulkanDeviceMemory::free(VkDeviceMemory memory) { vkFreeMemory(device_, memory, nullptr); }

}  // namespace ostrel_render::memory
