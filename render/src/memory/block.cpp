/*
 * Manages a Block, a range within a memory chunk: bounds checks for strided element access, a host
 * write cursor that streams bytes in, a move helper, and release. write_bytes copies as much as
 * still fits at the cursor into mapped memory and marks the block dirty. write_all repeats that
 * until the input is used up, and fails with WriteZero if a call makes no progress. release pushes
 * the block's offset onto the chunk's released record for the chunk to reclaim later.
 */
#include "ostrel/render/memory/block.hpp"

#include <algorithm>

namespace ostrel_render {

ostrel::IoError write_zero_error() { return ostrel::IoError::custom("WriteZero", "failed to write whole buffer"); }

// Checks that stride*(offset+count) does not exceed size_, rejecting any overflow. Example: stride
// 16, offset 2, count 3 needs 80 bytes, which fits a block of 80 bytes but not one of 79.
bool Block::fits(uint64_t stride, uint64_t offset, uint64_t count) const {
  uint64_t elements = 0;
  uint64_t end = 0;
  if (__builtin_add_overflow(offset, count, &elements)) return false;
  if (__builtin_mul_overflow(stride, elements, &end)) return false;
  return end <= size_;
}

ostrel::Result<size_t, ostrel::IoError> Block::write_bytes(std::span<const std::byte> bytes) {
  if (host_ptr_ == nullptr) return ostrel::Err{ostrel::IoError::custom("Other", "Cannot write device memory directly.")};
  // The min keeps room at 0 instead of wrapping around if the cursor ever passes size_.
  const uint64_t room = size_ - std::min(write_cursor_, size_);
  const size_t count = static_cast<size_t>(std::min<uint64_t>(room, bytes.size()));
  if (count > 0) std::memcpy(host_ptr_ + write_cursor_, bytes.data(), count);
  // The block is marked dirty even when no bytes were copied.
  set_dirty();
  write_cursor_ += count;
  return count;
}

ostrel::Result<void, ostrel::IoError> Block::write_all(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const size_t n = OSTREL_TRY(write_bytes(bytes));
    // A full block makes write_bytes return 0, which would otherwise loop forever; that case is
    // reported as WriteZero.
    if (n == 0) return ostrel::Err{write_zero_error()};
    bytes = bytes.subspan(n);
  }
  return {};
}

void Block::take(Block& other) noexcept {
  memory_ = std::move(other.memory_);
  // exchange nulls the source pointer, so the moved-from block no longer counts as host-writable.
  host_ptr_ = std::exchange(other.host_ptr_, nullptr);
  offset_in_chunk_ = other.offset_in_chunk_;
  size_ = other.size_;
  write_cursor_ = other.write_cursor_;
  released_ = std::move(other.released_);
  stride_alignment_ = other.stride_alignment_;
  dirty_ = std::move(other.dirty_);
  type_index_ = other.type_index_;
  coherent_ = other.coherent_;
}

void Block::release() noexcept {
  // The chunk purges the record at its next reusable allocation; until then
  // the space stays taken.
  if (released_) released_->push(offset_in_chunk_);
  // Resetting after the push means a second release pushes nothing.
  released_.reset();
  dirty_.reset();
  memory_.reset();
  host_ptr_ = nullptr;
}

}  // namespace ostrel_render
