// Device buffers: a VkBuffer bound to a block. Host-visible buffers are
// written directly through their block; device-local buffers are filled once
// through the renderer's staging buffer, a blocking copy on the transfer
// queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/render/command_context.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/memory/block.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {


// A source of bytes read piece by piece (a file, a decompressor).
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads at most out.size() bytes into `out` and returns the count; 0 means
  // the end of the stream.
  virtual ostrel::Result<size_t, ostrel::IoError> read(std::span<std::byte> out) = 0;
};

// Bytes already in memory.
class SpanByteReader final : public ByteReader {
 public:
  explicit SpanByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<std::byte> out) override;

 private:
  std::span<const std::byte> bytes_;
};

// What Buffer::create makes, filled with designated initialisers:
//   Buffer::create(device, memory, {.size = 1024, .usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
//                                   .name = "lights", .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
struct BufferDescription {
  // In bytes; the memory block may be larger (the buffer's requirement).
  uint64_t size = 0;
  VkBufferUsageFlags usage = 0;
  // true: an ordinary block whose space returns to its chunk; false: a
  // permanent one.
  bool reusable = true;
  // Shown in the memory report.
  std::string name{};
  // The memory property flags asked for: HOST_VISIBLE for a buffer the CPU
  // writes through its block, DEVICE_LOCAL for one filled by a staged upload.
  VkMemoryPropertyFlags memory_properties = 0;
};

class Buffer {
 public:
  // A buffer with memory of the described properties. An empty buffer is
  // refused (the device takes none).
  static RenderResult<Buffer> create(const DeviceRef& device, Memory& memory, const BufferDescription& description);

  // A host-visible buffer with room for `count` elements of T at the usage's
  // stride; element k is bound at offset k * stride.
  template <class T>
  static RenderResult<Buffer> create_host(const DeviceRef& device, Memory& memory, uint64_t count,
                                          VkBufferUsageFlags usage, bool reusable, const std::string& name) {
    const uint64_t stride = memory.aligned_stride(sizeof(T), usage);
    return create(device, memory,
                  {.size = count * stride,
                   .usage = usage,
                   .reusable = reusable,
                   .name = name,
                   .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
  }

  // A device-local buffer holding `data`, uploaded through the staging
  // buffer. Data larger than the staging buffer is refused before anything
  // is made.
  template <class T>
  static RenderResult<Buffer> new_with_data(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                            Buffer& staging, std::span<const T> data, VkBufferUsageFlags usage,
                                            bool reusable, const std::string& name) {
    static_assert(std::is_trivially_copyable_v<T>, "only plain records are copied into device memory");
    const uint64_t stride = memory.aligned_stride(sizeof(T), usage);
    uint64_t size = 0;
    if (__builtin_mul_overflow(static_cast<uint64_t>(data.size()), stride, &size) || size > staging.size()) {
      return ostrel::Err{RenderError(write_zero_error())};
    }
    Buffer buffer = OSTREL_TRY(create(device, memory,
                                      {.size = size,
                                       .usage = usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                       .reusable = reusable,
                                       .name = name,
                                       .memory_properties = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT}));
    // Staged packed: the staging block's stride alignment is 1. A usage with
    // a wider stride gets its elements spread out to that stride.
    if (stride == sizeof(T)) {
      OSTREL_TRY(staging.block().write_slice(data, 0));
    } else {
      OSTREL_TRY(staging.stage_strided(std::as_bytes(data), sizeof(T), stride));
    }
    OSTREL_TRY(finish_upload(device, memory, commands, staging, buffer, size));
    return buffer;
  }
  template <class T>
  static RenderResult<Buffer> new_with_data(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                            Buffer& staging, const std::vector<T>& data, VkBufferUsageFlags usage,
                                            bool reusable, const std::string& name) {
    return new_with_data(device, memory, commands, staging, std::span<const T>(data), usage, reusable, name);
  }

  // A device-local buffer holding every byte the reader yields, streamed
  // through the staging buffer. A stream longer than the staging buffer
  // fails with "failed to write whole buffer" before any buffer is made.
  static RenderResult<Buffer> from_stream(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                          ByteReader& reader, Buffer& staging, VkBufferUsageFlags usage, bool reusable,
                                          const std::string& name);

  // A view of the whole buffer.
  RenderResult<Shared<VkBufferView>> create_view(const DeviceRef& device, VkFormat format) const;

  // A new share of the VkBuffer (binding, descriptor writes).
  Shared<VkBuffer> inner() const { return buffer_; }
  VkBuffer handle() const { return buffer_->handle(); }
  // The block's size: the memory requirement, which may exceed the size
  // asked for.
  uint64_t size() const { return block_.size(); }
  Block& block() { return block_; }
  const Block& block() const { return block_; }

  // The byte sink over the block (see Block::write_bytes / write_all).
  ostrel::Result<size_t, ostrel::IoError> write_bytes(std::span<const std::byte> bytes) {
    return block_.write_bytes(bytes);
  }
  ostrel::Result<void, ostrel::IoError> write_all(std::span<const std::byte> bytes) { return block_.write_all(bytes); }

  Buffer(Buffer&&) noexcept = default;
  Buffer& operator=(Buffer&&) noexcept = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

 private:
  Buffer(Block block, Shared<VkBuffer> buffer) : block_(std::move(block)), buffer_(std::move(buffer)) {}

  // Writes `elements` (each `element_size` bytes) at `stride` from byte 0.
  RenderResult<void> stage_strided(std::span<const std::byte> elements, size_t element_size, uint64_t stride);
  // Flush, copy (0, 0, size) and hand-over to the graphics family.
  static RenderResult<void> finish_upload(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                          const Buffer& staging, const Buffer& buffer, uint64_t size);

  // The block is declared first so that the VkBuffer share goes before the
  // block hands its space back.
  Block block_;
  Shared<VkBuffer> buffer_;
};

// Copies the regions from `src` to `dst` on the transfer queue and waits for
// the copy. When the transfer family is not the graphics family, `dst` is
// then handed over to the graphics family (released on the transfer queue,
// acquired on the graphics queue).
RenderResult<void> copy_buffer(const DeviceRef& device, const CommandContext& commands, const Buffer& src,
                               const Buffer& dst, std::span<const VkBufferCopy> regions);

namespace upload {

// Whether results of the transfer queue must change queue family before the
// graphics queue uses them.
inline bool needs_ownership_transfer(const CommandContext& commands) {
  return commands.transfer_family != commands.graphics_family;
}

// The two halves of handing a whole buffer from the transfer family to the
// graphics family after a copy into it.
VkBufferMemoryBarrier buffer_release_barrier(VkBuffer buffer, uint32_t transfer_family, uint32_t graphics_family);
VkBufferMemoryBarrier buffer_acquire_barrier(VkBuffer buffer, uint32_t transfer_family, uint32_t graphics_family);

// Resets `cmd` (releasing its resources) and begins it for one submission.
RenderResult<void> begin_one_time(VkCommandBuffer cmd);
// Submits `cmd` alone to `queue` with a new fence and waits for the fence
// without a time-out; the fence is destroyed on every path.
RenderResult<void> submit_fenced(const DeviceRef& device, VkCommandBuffer cmd, VkQueue queue);

// Resets `cmd`, begins it for one submission, lets `record` fill it, ends
// it, submits it to `queue` with a new fence and waits for that fence
// without a time-out. The fence is destroyed on every path.
// Records and runs `record` once on the graphics queue in a command pool of
// its own (so no frame command buffer is touched).
RenderResult<void> run_on_graphics_queue(const DeviceRef& device, const CommandContext& commands,
                                         const std::function<void(VkCommandBuffer)>& record);

template <class Record>
RenderResult<void> submit_and_wait(const DeviceRef& device, VkCommandBuffer cmd, VkQueue queue, Record&& record) {
  OSTREL_TRY(begin_one_time(cmd));
  record(cmd);
  OSTREL_TRY(vk_check(vkEndCommandBuffer(cmd)));
  return submit_fenced(device, cmd, queue);
}

}  // namespace upload

}  // namespace ostrel_render
