// A sub-allocated piece of a chunk's device memory, and the host writes into
// it: one element, a slice at the block's element stride, or a byte stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <type_traits>
#include <vector>

#include "ostrel/base/error.hpp"
#include "ostrel/base/fatal.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/memory/device_memory.hpp"

namespace ostrel_render {

namespace memory {

// Rounds `value` up to a multiple of `alignment`; alignments below 2 leave
// the value as it is.
constexpr uint64_t align_up(uint64_t value, uint64_t alignment) {
  if (alignment < 2) return value;
  if (value == 0) return 0;
  return alignment * ((value - 1) / alignment + 1);
}

// Offsets of dropped blocks, waiting for the chunk's next reusable
// allocation to purge their records. Shared by a chunk and its blocks.
struct ReleasedList {
  std::shared_mutex lock;
  std::vector<uint64_t> offsets;

  void push(uint64_t offset) {
    std::unique_lock guard(lock);
    offsets.push_back(offset);
  }
};

// The chunk's "written since the last flush" flag, shared with its blocks.
// Graphics thread only, so a plain flag.
struct DirtyFlag {
  bool value = false;
};

}  // namespace memory

// Error of a host write that does not fit its block (also what a staged
// upload larger than the staging buffer reports).
ostrel::IoError write_zero_error();

class Block {
 public:
  // Made by Chunk::allocate; everything a block needs of its chunk is shared.
  Block(memory::SharedDeviceMemory memory, std::byte* host_ptr, uint64_t offset_in_chunk, uint64_t size,
        std::shared_ptr<memory::ReleasedList> released, uint64_t stride_alignment,
        std::shared_ptr<memory::DirtyFlag> dirty, uint32_t type_index, bool coherent)
      : memory_(std::move(memory)),
        host_ptr_(host_ptr),
        offset_in_chunk_(offset_in_chunk),
        size_(size),
        released_(std::move(released)),
        stride_alignment_(stride_alignment),
        dirty_(std::move(dirty)),
        type_index_(type_index),
        coherent_(coherent) {}

  // A block is the only owner of its space: moving hands it over, copying
  // would give it back twice.
  Block(Block&& other) noexcept { take(other); }
  Block& operator=(Block&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { release(); }

  const memory::SharedDeviceMemory& memory() const { return memory_; }
  VkDeviceMemory memory_handle() const { return memory_ ? memory_->handle() : VK_NULL_HANDLE; }
  // Host address of the first byte, or null when the memory is not mapped.
  std::byte* host_ptr() const { return host_ptr_; }
  uint64_t offset_in_chunk() const { return offset_in_chunk_; }
  uint64_t size() const { return size_; }
  uint64_t write_cursor() const { return write_cursor_; }
  void set_write_cursor(uint64_t cursor) { write_cursor_ = cursor; }
  uint64_t stride_alignment() const { return stride_alignment_; }
  uint32_t type_index() const { return type_index_; }
  bool coherent() const { return coherent_; }
  bool dirty() const { return dirty_ && dirty_->value; }
  // For parts that write through host_ptr() themselves.
  void set_dirty() {
    if (dirty_) dirty_->value = true;
  }

  template <class T>
  uint64_t element_stride() const {
    return memory::align_up(sizeof(T), stride_alignment_);
  }

  // Writes one element at element `offset`. The records written this way
  // have fixed sizes their buffers were made for, so an element past the end
  // is a broken invariant.
  template <class T>
  RenderResult<void> write(const T& value, uint64_t offset = 0) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain records are copied into device memory");
    if (host_ptr_ == nullptr) return ostrel::Err{RenderError::from_kind(RenderErrorKind::memory_not_host_writable())};
    const uint64_t stride = element_stride<T>();
    OSTREL_ASSERT(stride * (offset + 1) <= size_, "assertion failed: stride * (offset + 1) <= self.size as usize");
    std::memcpy(host_ptr_ + offset * stride, &value, sizeof(T));
    set_dirty();
    return {};
  }

  // Writes the elements from element `offset` on, at the block's stride; the
  // bytes between elements are left as they were. A slice that does not fit
  // is refused whole.
  template <class T>
  RenderResult<void> write_slice(std::span<const T> values, uint64_t offset = 0) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain records are copied into device memory");
    if (host_ptr_ == nullptr) return ostrel::Err{RenderError::from_kind(RenderErrorKind::memory_not_host_writable())};
    const uint64_t stride = element_stride<T>();
    if (!fits(stride, offset, values.size())) return ostrel::Err{RenderError(write_zero_error())};
    if (stride == sizeof(T)) {
      if (!values.empty()) std::memcpy(host_ptr_ + offset * stride, values.data(), values.size_bytes());
    } else {
      for (size_t j = 0; j < values.size(); ++j) {
        std::memcpy(host_ptr_ + (offset + j) * stride, &values[j], sizeof(T));
      }
    }
    set_dirty();
    return {};
  }
  template <class T>
  RenderResult<void> write_slice(const std::vector<T>& values, uint64_t offset = 0) {
    return write_slice(std::span<const T>(values), offset);
  }

  // One write of the byte stream: copies as many bytes as fit at the write
  // cursor and returns the count (0 when the block is full).
  ostrel::Result<size_t, ostrel::IoError> write_bytes(std::span<const std::byte> bytes);
  // Repeats write_bytes until every byte is written; "failed to write whole
  // buffer" when the block fills up first (the bytes that fit stay written).
  ostrel::Result<void, ostrel::IoError> write_all(std::span<const std::byte> bytes);

 private:
  // stride * (offset + count) <= size, without wrapping around.
  bool fits(uint64_t stride, uint64_t offset, uint64_t count) const;
  void take(Block& other) noexcept;
  void release() noexcept;

  memory::SharedDeviceMemory memory_;
  std::byte* host_ptr_ = nullptr;
  uint64_t offset_in_chunk_ = 0;
  uint64_t size_ = 0;
  uint64_t write_cursor_ = 0;
  std::shared_ptr<memory::ReleasedList> released_;
  uint64_t stride_alignment_ = 1;
  std::shared_ptr<memory::DirtyFlag> dirty_;
  uint32_t type_index_ = 0;
  bool coherent_ = false;
};

}  // namespace ostrel_render
