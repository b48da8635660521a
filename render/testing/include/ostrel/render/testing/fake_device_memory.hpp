// A stand-in for the device under `Memory` and `Chunk`, for tests: host
// buffers instead of device memory, a record of every call, and refusals on
// request. With it the non-coherent flush and the not-host-visible paths can
// be exercised, which a software device with one coherent type cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ostrel/render/memory/device_memory.hpp"

namespace ostrel_render::memory {

class FakeDeviceMemory final : public DeviceMemoryApi {
 public:
  struct Allocation {
    uint64_t size = 0;
    uint32_t type_index = 0;
    bool mapped = false;
    bool freed = false;
    std::shared_ptr<std::byte> host;  // only once mapped
  };

  VkResult allocate(uint64_t size, uint32_t type_index, VkDeviceMemory* out) override;
  VkResult map(VkDeviceMemory memory, void** out) override;
  VkResult flush(VkDeviceMemory memory) override;
  void free(VkDeviceMemory memory) override;

  // Refusals: the next allocate or map returns the result instead; a flush of
  // the given allocation returns the result every time.
  std::optional<VkResult> fail_next_allocate;
  std::optional<VkResult> fail_next_map;
  std::map<VkDeviceMemory, VkResult> fail_flush;

  // Every allocation ever made, by handle.
  const std::map<VkDeviceMemory, Allocation>& allocations() const { return allocations_; }
  // Handles in the order they were flushed (successful flushes only).
  const std::vector<VkDeviceMemory>& flushed() const { return flushed_; }
  size_t allocate_calls() const { return allocate_calls_; }
  size_t flush_calls() const { return flush_calls_; }
  size_t live_allocations() const;

 private:
  std::map<VkDeviceMemory, Allocation> allocations_;
  std::vector<VkDeviceMemory> flushed_;
  uintptr_t next_handle_ = 0x1000;
  size_t allocate_calls_ = 0;
  size_t flush_calls_ = 0;
};

// Memory properties listing the given types as (property flags, heap index),
// in this order, on as many heaps as the largest heap index asks for.
VkPhysicalDeviceMemoryProperties fake_memory_properties(const std::vector<std::pair<uint32_t, uint32_t>>& types);

}  // namespace ostrel_render::memory
