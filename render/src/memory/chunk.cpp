/*
 * Manages one device memory allocation of CHUNK_SIZE bytes, mapped into host memory when its type
 * is host-visible, and carves it into Blocks. Reusable blocks are placed first-fit from offset 0
 * upward and kept in blocks_ in offset order. Permanent blocks are stacked downward from
 * boundary_, and neither region may cross into the other. Every Block made here receives the
 * chunk's released-offset list and dirty flag; offsets that land in that list are dropped from
 * blocks_ lazily, by purge, before the next reusable allocation. The report functions turn both
 * block lists into log lines of sizes and percentages.
 */
#include "ostrel/render/memory/chunk.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "ostrel/base/log.hpp"

namespace ostrel_render {

namespace {

constexpr const char* kChunkTarget = "ostrel_render::renderer::memory::chunk";

// Power-of-two alignments come from the device; any other value is still
// honoured as a plain multiple, and 0 counts as 1.
// Saturates far above any chunk offset instead of wrapping around.
uint64_t round_up(uint64_t value, uint64_t alignment) {
  // Saturation value: large enough that the allocator's bound checks reject it, small enough to
  // add a size to without wrapping.
  constexpr uint64_t kFar = uint64_t{1} << 62;
  if (alignment < 2) return value;
  // Ceiling division without forming value + alignment - 1, which could wrap; e.g. value 10,
  // alignment 4 gives q = 2 + 1 = 3, so the result is 12.
  const uint64_t q = value / alignment + (value % alignment != 0 ? 1 : 0);
  // q * alignment would pass kFar (or overflow), so kFar is returned instead.
  if (q > kFar / alignment) return kFar;
  return q * alignment;
}
// Largest multiple of alignment not above value, e.g. 10 with alignment 4 gives 8; alignments 0
// and 1 leave value unchanged.
uint64_t round_down(uint64_t value, uint64_t alignment) {
  if (alignment < 2) return value;
  return value - value % alignment;
}

// Pads on the left to width; text already at least that wide comes back unchanged.
std::string right_align(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

// Prints the line as target followed by the quoted text, e.g. chunk: "  Chunk 0 (...)".
std::ostream& operator<<(std::ostream& out, const ReportLine& line) {
  return out << line.target << ": \"" << line.text << "\"";
}

// Any kind other than Linear prints as "Nonlinear".
const char* memory_kind_debug(MemoryKind kind) { return kind == MemoryKind::Linear ? "Linear" : "Nonlinear"; }

namespace memory {

// Each known property bit adds one word with a trailing space, in a fixed order; other bits are
// ignored and flags of 0 give an empty string.
std::string flag_text(uint32_t flags) {
  std::string out;
  if (flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) out += "Device ";
  if (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) out += "Host ";
  if (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) out += "HCoherent ";
  if (flags & VK_MEMORY_PROPERTY_HOST_CACHED_BIT) out += "HCached ";
  if (flags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) out += "Lazy ";
  return out;
}

// A comma goes before each digit that has a multiple of three digits left, counting itself;
// 1234567 has 7 digits, so commas land before index 1 (6 left) and index 4 (3 left), giving
// 1,234,567.
std::string format_thousands(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  // One comma per three digits is an upper bound, so the loop never reallocates.
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    const size_t remaining = digits.size() - i;
    if (i > 0 && remaining % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string percent_text(uint64_t size) {
  // size * 100 in 64-bit, then single precision divided by 2^25.
  const float percent = static_cast<float>(size * 100) * 0x1p-25f;
  char buf[64];
  // Rounded to no decimals and padded to at least two characters; values of 100 or more simply
  // print wider.
  std::snprintf(buf, sizeof buf, "%2.0f", static_cast<double>(percent));
  return buf;
}

}  // namespace memory

// released_ and dirty_ start as new, empty shared objects; make_block passes these same pointers
// to every Block of this chunk.
Chunk::Chunk(memory::SharedDeviceMemory memory, std::byte* mapping, uint32_t type_index, uint32_t property_flags,
             uint32_t heap_index)
    : memory_(std::move(memory)),
      mapping_(mapping),
      released_(std::make_shared<memory::ReleasedList>()),
      dirty_(std::make_shared<memory::DirtyFlag>()),
      type_index_(type_index),
      property_flags_(property_flags),
      heap_index_(heap_index) {}

// Only memory of a host-visible type is mapped; for any other type mapping stays null and every
// Block gets a null host pointer.
RenderResult<Chunk> Chunk::create(std::shared_ptr<memory::DeviceMemoryApi> api, uint32_t type_index,
                                  uint32_t property_flags, uint32_t heap_index) {
  VkDeviceMemory handle = VK_NULL_HANDLE;
  // A failed allocation returns its error before anything needs freeing.
  OSTREL_TRY(vk_check(api->allocate(CHUNK_SIZE, type_index, &handle)));
  // From here on the share frees the memory, also when mapping fails.
  auto memory = std::make_shared<memory::DeviceMemory>(api, handle);
  std::byte* mapping = nullptr;
  if (property_flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
    void* p = nullptr;
    // The whole allocation is mapped from offset 0, so mapping + offset addresses any block.
    OSTREL_TRY(vk_check(api->map(handle, &p)));
    mapping = static_cast<std::byte*>(p);
  }
  return Chunk(std::move(memory), mapping, type_index, property_flags, heap_index);
}

// A shared lock lets several readers count at once; purge takes the exclusive lock.
size_t Chunk::pending_releases() const {
  std::shared_lock guard(released_->lock);
  return released_->offsets.size();
}

// Releases are matched by offset alone, and only blocks_ is searched, so permanent blocks are
// never removed here. The cost is one scan of the released list per block record.
void Chunk::purge() {
  std::unique_lock guard(released_->lock);
  // With nothing released, the exclusive lock is dropped at once and blocks_ is untouched.
  if (released_->offsets.empty()) return;
  const auto& gone = released_->offsets;
  std::erase_if(blocks_, [&](const BlockRecord& r) { return std::find(gone.begin(), gone.end(), r.offset) != gone.end(); });
  released_->offsets.clear();
}

// Host address of the block inside the mapping, or null for unmapped chunks.
Block Chunk::make_block(uint64_t offset, uint64_t size, uint64_t stride_alignment) const {
  std::byte* host = mapping_ != nullptr ? mapping_ + offset : nullptr;
  return Block(memory_, host, offset, size, released_, stride_alignment, dirty_, type_index_, coherent());
}

std::optional<Block> Chunk::allocate(uint64_t size, uint64_t alignment, uint64_t stride_alignment, bool reusable,
                                     const std::string& name) {
  // No placement can hold more than the whole chunk.
  if (size > CHUNK_SIZE) return std::nullopt;
  if (!reusable) {
    // Tested first so that boundary_ - size below cannot wrap.
    if (boundary_ < size) return std::nullopt;
    // Permanent blocks grow downward: e.g. boundary_ 1000, size 100, alignment 64 gives 900
    // rounded down to 896.
    const uint64_t offset = round_down(boundary_ - size, alignment);
    if (!blocks_.empty()) {
      const BlockRecord& last = blocks_.back();
      // blocks_ is in offset order, so its last record reaches highest; if it ends past the new
      // offset the two regions would overlap.
      if (last.offset + last.size > offset) return std::nullopt;
    }
    boundary_ = offset;
    permanent_blocks_.push_back(BlockRecord{offset, size, name});
    return make_block(offset, size, stride_alignment);
  }

  // Purging first lets gaps left by released blocks be reused in this same call.
  purge();
  // First fit from the bottom. Both tests are strict: a gap exactly as large
  // as the request is passed over, and no ordinary block ends at the boundary.
  uint64_t candidate = 0;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const BlockRecord& r = blocks_[i];
    // E.g. records [0,100) and [300,400), size 150, alignment 64: 0 is not past 150; candidate
    // becomes 128; 300 is past 278, so the block goes at 128.
    if (r.offset > candidate + size) {
      // Inserting before record i keeps blocks_ in offset order, which the first-fit scan and the
      // permanent-block overlap test rely on.
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(i), BlockRecord{candidate, size, name});
      return make_block(candidate, size, stride_alignment);
    }
    // The next try starts at this record's end, aligned up; the start 0 is already aligned to any
    // value.
    candidate = round_up(r.offset + r.size, alignment);
  }
  // The first test also rejects the saturated kFar that round_up can return.
  if (candidate <= CHUNK_SIZE && boundary_ > candidate + size) {
    blocks_.push_back(BlockRecord{candidate, size, name});
    return make_block(candidate, size, stride_alignment);
  }
  return std::nullopt;
}

void Chunk::report_lines(uint32_t index, MemoryKind kind, std::vector<ReportLine>& out) const {
  // The type header line appears only with the first chunk, so a run of chunks of one type shares
  // one header.
  if (index == 0) {
    out.push_back({kChunkTarget, ostrel::cat("type", type_index_, " heap", heap_index_, ": ",
                                             memory::flag_text(property_flags_), " (", memory_kind_debug(kind), ")")});
  }
  out.push_back({kChunkTarget, ostrel::cat("  Chunk ", index, " (", memory::format_thousands(CHUNK_SIZE), ")")});
  for (const BlockRecord& r : blocks_) {
    out.push_back({kChunkTarget, ostrel::cat("     size=", right_align(memory::format_thousands(r.size), 12), "      (",
                                             memory::percent_text(r.size), "%): ", r.name)});
  }
  // Permanent blocks come after all reusable ones and are marked Perm.
  for (const BlockRecord& r : permanent_blocks_) {
    out.push_back({kChunkTarget, ostrel::cat("     size=", right_align(memory::format_thousands(r.size), 12), " Perm (",
                                             memory::percent_text(r.size), "%): ", r.name)});
  }
}

void Chunk::report(uint32_t index, MemoryKind kind) const {
  // Checked up front so that no lines are formatted when Info messages would be dropped anyway.
  if (!ostrel::log::level_passes(ostrel::log::Level::Info)) return;
  std::vector<ReportLine> lines;
  report_lines(index, kind, lines);
  for (const ReportLine& line : lines) OSTREL_INFO(line.target, line.text);
}

}  // namespace ostrel_render
