/*
 * Simulates device memory for tests that run without a GPU, keeping each handle's size, type,
 * mapped and freed state in a map keyed by the handle. The calls must come in the order allocate,
 * map, flush, free, and asserts stop misuse such as mapping twice, flushing unmapped memory or
 * freeing twice. Tests can inject a one-shot failure for the next allocate or map, or a standing
 * failure for every flush of one handle. Tests can then read the call counters, the list of
 * flushed handles and the live count. fake_memory_properties builds a matching property table
 * whose heaps are 1 GiB each.
 */
#include "ostrel/render/testing/fake_device_memory.hpp"

#include <algorithm>
#include <cstdlib>

#include "ostrel/base/fatal.hpp"

namespace ostrel_render::memory {

VkResult FakeDeviceMemory::allocate(uint64_t size, uint32_t type_index, VkDeviceMemory* out) {
  ++allocate_calls_;
  // The injected result is used once and then cleared, so the following allocate succeeds. The
  // counter above still counts the failed call.
  if (fail_next_allocate) {
    const VkResult r = *fail_next_allocate;
    fail_next_allocate.reset();
    return r;
  }
  // Non-dispatchable handles are opaque 64-bit values; any unique value does.
  const auto handle = reinterpret_cast<VkDeviceMemory>(next_handle_);
  // The counter only grows and freed records stay in the map, so every allocation gets a handle
  // not seen before.
  next_handle_ += 0x10;
  // A new record starts unmapped and unfreed, and it has no host bytes until map gives it some.
  allocations_[handle] = Allocation{size, type_index, false, false, nullptr};
  *out = handle;
  return VK_SUCCESS;
}

VkResult FakeDeviceMemory::map(VkDeviceMemory memory, void** out) {
  if (fail_next_map) {
    const VkResult r = *fail_next_map;
    fail_next_map.reset();
    return r;
  }
  auto it = allocations_.find(memory);
  OSTREL_ASSERT(it != allocations_.end() && !it->second.freed && !it->second.mapped, "fake memory: bad map");
  // calloc leaves untouched pages unbacked, so 32 MiB chunks stay cheap.
  auto* bytes = static_cast<std::byte*>(std::calloc(it->second.size, 1));
  OSTREL_ASSERT(bytes != nullptr, "fake memory: host allocation failed");
  // The bytes came from calloc, so the deleter calls free. They are released by free() or when the
  // record itself is destroyed.
  it->second.host = std::shared_ptr<std::byte>(bytes, [](std::byte* p) { std::free(p); });
  it->second.mapped = true;
  *out = bytes;
  return VK_SUCCESS;
}

VkResult FakeDeviceMemory::flush(VkDeviceMemory memory) {
  ++flush_calls_;
  auto it = allocations_.find(memory);
  OSTREL_ASSERT(it != allocations_.end() && it->second.mapped && !it->second.freed, "fake memory: bad flush");
  // This check comes after the assert, so even a failing flush needs a valid mapped handle. The
  // entry is never cleared, and failed flushes are counted but not added to flushed_.
  if (auto f = fail_flush.find(memory); f != fail_flush.end()) return f->second;
  flushed_.push_back(memory);
  return VK_SUCCESS;
}

void FakeDeviceMemory::free(VkDeviceMemory memory) {
  auto it = allocations_.find(memory);
  // The same assert also stops handles that were never allocated.
  OSTREL_ASSERT(it != allocations_.end() && !it->second.freed, "fake memory: double free");
  it->second.freed = true;
  it->second.mapped = false;
  // The bytes are dropped here, so any pointer returned by map is invalid after free.
  it->second.host.reset();
}

VkPhysicalDeviceMemoryProperties fake_memory_properties(const std::vector<std::pair<uint32_t, uint32_t>>& types) {
  VkPhysicalDeviceMemoryProperties p{};
  OSTREL_ASSERT(types.size() <= VK_MAX_MEMORY_TYPES, "fake memory: too many types");
  p.memoryTypeCount = static_cast<uint32_t>(types.size());
  for (size_t i = 0; i < types.size(); ++i) {
    p.memoryTypes[i].propertyFlags = types[i].first;
    p.memoryTypes[i].heapIndex = types[i].second;
    // The heap count is one more than the highest heap index. For example, types on heaps 0 and 2
    // give 3 heaps, even though no type uses heap 1.
    p.memoryHeapCount = std::max(p.memoryHeapCount, types[i].second + 1);
  }
  for (uint32_t h = 0; h < p.memoryHeapCount; ++h) p.memoryHeaps[h].size = uint64_t{1} << 30;
  return p;
}

size_t FakeDeviceMemory::live_allocations() const {
  size_t n = 0;
  // Freed records stay in the map, so only those not freed are counted.
  for (const auto& [handle, a] : allocations_) n += a.freed ? 0 : 1;
  return n;
}

}  // namespace ostrel_render::memory
