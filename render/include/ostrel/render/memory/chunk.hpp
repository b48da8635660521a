// One 32 MiB device allocation of a single memory type, cut into blocks:
// ordinary blocks first-fit from the bottom (their space comes back once they
// are dropped and purged), permanent blocks from the top down (never given
// back).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/memory/block.hpp"
#include "ostrel/render/memory/device_memory.hpp"

namespace ostrel_render {

// Every chunk has this size, and no chunked request may be larger.
inline constexpr uint64_t CHUNK_SIZE = 33554432;

enum class MemoryKind : uint8_t { Linear = 0, Nonlinear = 1 };
// "Linear" or "Nonlinear".
const char* memory_kind_debug(MemoryKind kind);

struct BlockRecord {
  uint64_t offset = 0;
  uint64_t size = 0;
  std::string name;
};

// One line of a usage report with its log target.
struct ReportLine {
  std::string_view target;  // one of the two static log targets
  std::string text;
  bool operator==(const ReportLine&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ReportLine& line);

class Chunk {
 public:
  // Allocates CHUNK_SIZE bytes of the type and maps them when the type is
  // host-visible.
  static RenderResult<Chunk> create(std::shared_ptr<memory::DeviceMemoryApi> api, uint32_t type_index,
                                    uint32_t property_flags, uint32_t heap_index);

  Chunk(Chunk&&) noexcept = default;
  Chunk& operator=(Chunk&&) noexcept = default;
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;

  // Whether an empty chunk has room for the request: an ordinary block must
  // end below the top of the chunk, a permanent one may fill it.
  static bool fits_empty(uint64_t size, bool reusable) { return reusable ? size < CHUNK_SIZE : size <= CHUNK_SIZE; }

  // A block of `size` bytes at a multiple of `alignment` (a power of two), or
  // nothing when the chunk has no room.
  std::optional<Block> allocate(uint64_t size, uint64_t alignment, uint64_t stride_alignment, bool reusable,
                                const std::string& name);

  // The chunk's report lines: header (first chunk of its type only), chunk
  // line, ordinary records in offset order, permanent records in creation
  // order.
  void report_lines(uint32_t index, MemoryKind kind, std::vector<ReportLine>& out) const;
  void report(uint32_t index, MemoryKind kind) const;

  const memory::SharedDeviceMemory& memory() const { return memory_; }
  bool mapped() const { return mapping_ != nullptr; }
  std::byte* mapping() const { return mapping_; }
  const std::vector<BlockRecord>& blocks() const { return blocks_; }
  const std::vector<BlockRecord>& permanent_blocks() const { return permanent_blocks_; }
  uint64_t boundary() const { return boundary_; }
  bool dirty() const { return dirty_->value; }
  void clear_dirty() { dirty_->value = false; }
  uint32_t type_index() const { return type_index_; }
  uint32_t property_flags() const { return property_flags_; }
  uint32_t heap_index() const { return heap_index_; }
  bool coherent() const { return (property_flags_ & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0; }
  // Offsets dropped since the last purge.
  size_t pending_releases() const;

 private:
  Chunk(memory::SharedDeviceMemory memory, std::byte* mapping, uint32_t type_index, uint32_t property_flags,
        uint32_t heap_index);
  void purge();
  Block make_block(uint64_t offset, uint64_t size, uint64_t stride_alignment) const;

  memory::SharedDeviceMemory memory_;
  std::byte* mapping_ = nullptr;
  std::vector<BlockRecord> blocks_;
  std::shared_ptr<memory::ReleasedList> released_;
  uint64_t boundary_ = CHUNK_SIZE;
  std::vector<BlockRecord> permanent_blocks_;
  std::shared_ptr<memory::DirtyFlag> dirty_;
  uint32_t type_index_ = 0;
  uint32_t property_flags_ = 0;
  uint32_t heap_index_ = 0;
};

namespace memory {
// The report's words for a property-flag word: "Device ", "Host ",
// "HCoherent ", "HCached ", "Lazy " for each bit set, in that order.
std::string flag_text(uint32_t property_flags);
// Decimal digits grouped by three with ",".
std::string format_thousands(uint64_t value);
// A block's share of a chunk in whole percent, right-aligned in 2.
std::string percent_text(uint64_t size);
}  // namespace memory

}  // namespace ostrel_render
