/*
 * Hands out device memory as Blocks taken from shared chunks, or as dedicated whole allocations.
 * Chunks sit in one pool per MemoryKind, each pool a map from memory type index to a list of
 * chunks; allocate picks a type, tries that type's chunks in order and adds a new chunk when none
 * fits. Solo allocations bypass the pools and are only recorded for reports. flush writes back
 * host-written, non-coherent chunks, and the report functions collect lines from the solo records
 * and from every chunk.
 */
#include "ostrel/render/memory/memory.hpp"

#include <algorithm>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/log.hpp"

namespace ostrel_render {

namespace {
constexpr const char* kMemoryTarget = "ostrel_render::renderer::memory";

std::string right_align(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

RenderError out_of_memory() { return RenderError::from_kind(RenderErrorKind::out_of_graphics_memory()); }
}  // namespace

namespace memory {
std::optional<uint32_t> choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits,
                                           uint32_t flags) {
  // The count is clamped so a bad memoryTypeCount cannot index past the fixed-size type array.
  const uint32_t count = std::min<uint32_t>(properties.memoryTypeCount, VK_MAX_MEMORY_TYPES);
  // First pass: a permitted type whose flags equal the request exactly. E.g. a request for
  // HOST_VISIBLE|HOST_COHERENT picks a type with exactly those bits even if an earlier type also
  // has DEVICE_LOCAL.
  for (uint32_t i = 0; i < count; ++i) {
    if ((type_bits & (1u << i)) && properties.memoryTypes[i].propertyFlags == flags) return i;
  }
  // Second pass: the lowest permitted type whose flags contain all requested bits.
  for (uint32_t i = 0; i < count; ++i) {
    if ((type_bits & (1u << i)) && (properties.memoryTypes[i].propertyFlags & flags) == flags) return i;
  }
  return std::nullopt;
}
}  // namespace memory

Memory::Memory(std::shared_ptr<memory::DeviceMemoryApi> api, const VkPhysicalDeviceMemoryProperties& memory_properties,
               const VkPhysicalDeviceProperties& properties)
    : api_(std::move(api)), memory_properties_(memory_properties), properties_(properties) {
  // Logged so the device's cap on live allocations can be compared with the number of chunks and
  // solo allocations made.
  OSTREL_INFO(kMemoryTarget, "Max allocations: ", properties_.limits.maxMemoryAllocationCount);
}

Memory Memory::for_device(const DeviceRef& device, const VkPhysicalDeviceMemoryProperties& memory_properties,
                          const VkPhysicalDeviceProperties& properties) {
  // The device is given both as a raw handle for the Vulkan calls and as the reference itself.
  return Memory(std::make_shared<memory::VulkanDeviceMemory>(device->handle(), device), memory_properties, properties);
}

uint64_t Memory::stride_alignment(std::optional<VkBufferUsageFlags> usage) const {
  // Without a buffer usage there is no offset rule, so 1 means no extra alignment.
  if (!usage) return 1;
  const VkPhysicalDeviceLimits& limits = properties_.limits;
  // Starting from 1 means a zero device limit in the max steps below can never lower the result to
  // 0.
  uint64_t a = 1;
  if (*usage & VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT) {
    // E.g. a uniform limit of 256 combined below with a storage limit of 64 yields 256.
    a = limits.minUniformBufferOffsetAlignment == 0 ? 1 : limits.minUniformBufferOffsetAlignment;
  }
  if (*usage & VK_BUFFER_USAGE_STORAGE_BUFFER_BIT) {
    a = std::max<uint64_t>(a, limits.minStorageBufferOffsetAlignment);
  }
  if (*usage & VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT) {
    a = std::max<uint64_t>({a, limits.minUniformBufferOffsetAlignment, limits.minTexelBufferOffsetAlignment});
  }
  if (*usage & VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT) {
    a = std::max<uint64_t>({a, limits.minStorageBufferOffsetAlignment, limits.minTexelBufferOffsetAlignment});
  }
  return a;
}

uint64_t Memory::aligned_stride(uint64_t element_size, std::optional<VkBufferUsageFlags> usage) const {
  if (!usage) return element_size;
  // Without a usage the element size is used as it is; otherwise it is passed with the stride
  // alignment to memory::align_up.
  return memory::align_up(element_size, stride_alignment(usage));
}

RenderResult<Block> Memory::allocate(const VkMemoryRequirements& requirements, uint32_t property_flags,
                                     std::optional<VkBufferUsageFlags> usage, MemoryKind kind, bool reusable,
                                     const std::string& name) {
  // Rejected with an explicit message naming both sizes, before any type lookup or chunk creation.
  if (requirements.size > CHUNK_SIZE) {
    return ostrel::Err{RenderError::from_kind(RenderErrorKind::msg(
        ostrel::cat("Memory requested is greater than chunk size: ", requirements.size, " > ", CHUNK_SIZE)))};
  }
  const std::optional<uint32_t> type =
      memory::choose_memory_type(memory_properties_, requirements.memoryTypeBits, property_flags);
  // No memory type offers the required flags within the allowed type bits.
  if (!type) return ostrel::Err{out_of_memory()};
  // A request that not even an empty chunk can serve fails before any chunk
  // is allocated for it.
  if (!Chunk::fits_empty(requirements.size, reusable)) return ostrel::Err{out_of_memory()};
  const uint32_t type_flags = memory_properties_.memoryTypes[*type].propertyFlags;
  const uint32_t heap = memory_properties_.memoryTypes[*type].heapIndex;

  // The MemoryKind value is the pool index; report_lines casts the index back the same way.
  Pool& pool = pools_[static_cast<size_t>(kind)];
  auto entry = pool.find(*type);
  // A pool creates the first chunk for a type only when that type is first requested.
  if (entry == pool.end()) {
    Chunk first = OSTREL_TRY(Chunk::create(api_, *type, type_flags, heap));
    std::vector<Chunk> chunks;
    chunks.push_back(std::move(first));
    // emplace returns the inserted entry's iterator in .first.
    entry = pool.emplace(*type, std::move(chunks)).first;
  }
  std::vector<Chunk>& chunks = entry->second;

  // Worked out once and handed to whichever chunk serves the request.
  const uint64_t stride = stride_alignment(usage);
  // Asserts the block lies within its chunk before handing it out.
  auto checked = [](Block block) {
    OSTREL_ASSERT(block.offset_in_chunk() + block.size() <= CHUNK_SIZE,
                  "assertion failed: block.offset_in_chunk + block.size <= CHUNK_SIZE");
    return block;
  };
  // Chunks are tried in creation order, and the first one with room wins.
  for (Chunk& chunk : chunks) {
    if (auto block = chunk.allocate(requirements.size, requirements.alignment, stride, reusable, name)) {
      return checked(std::move(*block));
    }
  }

  Chunk fresh = OSTREL_TRY(Chunk::create(api_, *type, type_flags, heap));
  auto block = fresh.allocate(requirements.size, requirements.alignment, stride, reusable, name);
  // Not reached for requests an empty chunk can serve; should it be, the
  // fresh chunk's memory goes back to the device right here.
  if (!block) return ostrel::Err{out_of_memory()};
  // The chunk joins the pool only after it produced the block.
  chunks.push_back(std::move(fresh));
  return checked(std::move(*block));
}

// Allocates exactly requirements.size for the chosen type as its own allocation, with no chunk
// size limit and no mapping.
RenderResult<memory::SharedDeviceMemory> Memory::allocate_solo(const VkMemoryRequirements& requirements,
                                                               uint32_t property_flags, const std::string& name) {
  const std::optional<uint32_t> type =
      memory::choose_memory_type(memory_properties_, requirements.memoryTypeBits, property_flags);
  if (!type) return ostrel::Err{out_of_memory()};
  VkDeviceMemory handle = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(api_->allocate(requirements.size, *type, &handle)));
  auto memory = std::make_shared<memory::DeviceMemory>(api_, handle);
  const VkMemoryType& t = memory_properties_.memoryTypes[*type];
  // Recorded only so report_lines can list the allocation; the record holds no handle.
  solo_records_.push_back(SoloRecord{requirements.size, name, *type, t.propertyFlags, t.heapIndex});
  return memory;
}

RenderResult<void> Memory::flush() {
  for (Pool& pool : pools_) {
    for (auto& [type, chunks] : pool) {
      for (Chunk& chunk : chunks) {
        // Skips unmapped chunks, coherent chunks (host writes need no flush), and chunks with
        // nothing written since the last flush.
        if (!chunk.mapped() || chunk.coherent() || !chunk.dirty()) continue;
        OSTREL_TRY(vk_check(api_->flush(chunk.memory()->handle())));
        // The dirty flag is cleared only after a successful flush; the first failure returns and
        // leaves that chunk and all later ones dirty.
        chunk.clear_dirty();
      }
    }
  }
  return {};
}

std::vector<ReportLine> Memory::report_lines() const {
  std::vector<ReportLine> out;
  if (!solo_records_.empty()) {
    // The solo header shows the type, heap and flags of the first record only.
    const SoloRecord& first = solo_records_.front();
    out.push_back({kMemoryTarget, ostrel::cat("type", first.type_index, " heap", first.heap_index, ": ",
                                              memory::flag_text(first.property_flags))});
    for (const SoloRecord& r : solo_records_) {
      out.push_back({kMemoryTarget, ostrel::cat("  Solo    (", right_align(memory::format_thousands(r.size), 11), ")",
                                                std::string(12, ' '), r.name)});
    }
  }
  for (size_t k = 0; k < pools_.size(); ++k) {
    for (const auto& [type, chunks] : pools_[k]) {
      for (size_t i = 0; i < chunks.size(); ++i) {
        // The chunk's position in its type's list becomes its index, so index 0 prints that type's
        // header.
        chunks[i].report_lines(static_cast<uint32_t>(i), static_cast<MemoryKind>(k), out);
      }
    }
  }
  return out;
}

void Memory::report() const {
  // Checked before report_lines so nothing is built when Info messages are filtered out.
  if (!ostrel::log::level_passes(ostrel::log::Level::Info)) return;
  for (const ReportLine& line : report_lines()) OSTREL_INFO(line.target, line.text);
}

}  // namespace ostrel_render
