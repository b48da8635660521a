// The device memory manager: blocks of 32 MiB chunks in two pools (Linear
// for buffers and linear images, Nonlinear for optimal-tiling images),
// dedicated ("solo") allocations for render targets, the flush of host writes
// to non-coherent memory, and the usage report.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/memory/block.hpp"
#include "ostrel/render/memory/chunk.hpp"
#include "ostrel/render/memory/device_memory.hpp"
#include "ostrel/render/setup/handles.hpp"

namespace ostrel_render {

struct SoloRecord {
  uint64_t size = 0;
  std::string name;
  uint32_t type_index = 0;
  uint32_t property_flags = 0;
  uint32_t heap_index = 0;
};

namespace memory {
// The memory-type choice: among the types allowed by `type_bits`, in index
// order, the first whose flags equal `flags`, else the first whose flags
// contain them all.
std::optional<uint32_t> choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits,
                                           uint32_t flags);
}  // namespace memory

class Memory {
 public:
  // Ordered by memory-type index, so the flush and the report visit the
  // chunks in the same order every time.
  using Pool = std::map<uint32_t, std::vector<Chunk>>;

  // Copies both property records; allocates nothing. Logs the device's
  // allocation limit.
  Memory(std::shared_ptr<memory::DeviceMemoryApi> api, const VkPhysicalDeviceMemoryProperties& memory_properties,
         const VkPhysicalDeviceProperties& properties);
  // The same for a real device, which every allocation keeps alive.
  static Memory for_device(const DeviceRef& device, const VkPhysicalDeviceMemoryProperties& memory_properties,
                           const VkPhysicalDeviceProperties& properties);

  Memory(Memory&&) noexcept = default;
  Memory& operator=(Memory&&) noexcept = default;
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // A block for a buffer (with its usage) or an image (without): ordinary
  // when `reusable`, permanent otherwise.
  RenderResult<Block> allocate(const VkMemoryRequirements& requirements, uint32_t property_flags,
                               std::optional<VkBufferUsageFlags> usage, MemoryKind kind, bool reusable,
                               const std::string& name);
  // A dedicated allocation of exactly requirements.size bytes, never mapped.
  RenderResult<memory::SharedDeviceMemory> allocate_solo(const VkMemoryRequirements& requirements,
                                                         uint32_t property_flags, const std::string& name);

  // The element stride of a buffer with this usage.
  uint64_t aligned_stride(uint64_t element_size, std::optional<VkBufferUsageFlags> usage) const;
  // The alignment aligned_stride rounds to (1 without a usage).
  uint64_t stride_alignment(std::optional<VkBufferUsageFlags> usage) const;

  // Flushes every written, non-coherent, mapped chunk; stops at the first
  // failure.
  RenderResult<void> flush();

  // The usage report, one INFO record per line.
  void report() const;
  std::vector<ReportLine> report_lines() const;

  const Pool& pool(MemoryKind kind) const { return pools_[static_cast<size_t>(kind)]; }
  const std::vector<SoloRecord>& solo_records() const { return solo_records_; }
  const VkPhysicalDeviceProperties& properties() const { return properties_; }
  const VkPhysicalDeviceMemoryProperties& memory_properties() const { return memory_properties_; }
  memory::DeviceMemoryApi& api() const { return *api_; }

 private:
  std::shared_ptr<memory::DeviceMemoryApi> api_;
  std::array<Pool, 2> pools_;
  VkPhysicalDeviceMemoryProperties memory_properties_;
  VkPhysicalDeviceProperties properties_;
  std::vector<SoloRecord> solo_records_;
};

}  // namespace ostrel_render
