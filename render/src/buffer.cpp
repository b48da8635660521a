/*
 * Creates Vulkan buffers and fills device-local ones from host data through a host-visible staging
 * buffer. Data is written into the staging block by stage_strided or from_stream. The memory is
 * then flushed, and copy_buffer records a copy on the transfer queue. When
 * needs_ownership_transfer says so, a release barrier follows the copy, and a matching acquire is
 * then submitted on the graphics queue. submit_fenced blocks on a fence until the queue has run
 * its commands.
 */
#include "ostrel/render/buffer.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace ostrel_render {

namespace {

// Size of one piece of a streamed upload.
constexpr size_t kStreamPiece = 64 * 1024;
}  // namespace

// Copies as much as fits and drops it from the front of the span. Once the span is empty, every
// read returns 0, which callers treat as the end.
ostrel::Result<size_t, ostrel::IoError> SpanByteReader::read(std::span<std::byte> out) {
  const size_t n = std::min(out.size(), bytes_.size());
  if (n > 0) std::memcpy(out.data(), bytes_.data(), n);
  bytes_ = bytes_.subspan(n);
  return n;
}

// Order matters: the buffer is created, its memory requirements are read, a linear block is
// allocated to match, and only then is the memory bound.
RenderResult<Buffer> Buffer::create(const DeviceRef& device, Memory& memory, const BufferDescription& d) {
  // The device accepts no buffer of 0 bytes; an empty upload is refused here
  // rather than handed to the driver.
  if (d.size == 0) {
    return ostrel::Err{RenderError::from_kind(RenderErrorKind::general("Cannot create an empty buffer"))};
  }
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.pNext = nullptr;
  info.flags = 0;
  info.size = d.size;
  info.usage = d.usage;
  // Exclusive sharing is why copy_buffer must hand ownership across queue families.
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.queueFamilyIndexCount = 0;
  info.pQueueFamilyIndices = nullptr;
  VkBuffer handle = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateBuffer(device->handle(), &info, nullptr, &handle)));
  // From here on the share destroys the VkBuffer on every failure path.
  Shared<VkBuffer> buffer = share(device, handle);

  VkMemoryRequirements requirements{};
  vkGetBufferMemoryRequirements(device->handle(), handle, &requirements);
  Block block =
      OSTREL_TRY(memory.allocate(requirements, d.memory_properties, d.usage, MemoryKind::Linear, d.reusable, d.name));
  // The block can sit inside a larger chunk, so binding uses its offset rather than 0.
  OSTREL_TRY(vk_check(vkBindBufferMemory(device->handle(), handle, block.memory_handle(), block.offset_in_chunk())));
  return Buffer(std::move(block), std::move(buffer));
}

// Writes element j at j * stride in the staging block: 3 elements of 12 bytes at stride 16 need 48
// bytes, checked as count * stride against the block size. An element_size of 0 writes nothing,
// and leftover bytes of a partial element are ignored.
RenderResult<void> Buffer::stage_strided(std::span<const std::byte> elements, size_t element_size, uint64_t stride) {
  std::byte* base = block_.host_ptr();
  if (base == nullptr) return ostrel::Err{RenderError::from_kind(RenderErrorKind::memory_not_host_writable())};
  const size_t count = element_size == 0 ? 0 : elements.size() / element_size;
  if (count * stride > block_.size()) return ostrel::Err{RenderError(write_zero_error())};
  for (size_t j = 0; j < count; ++j) std::memcpy(base + j * stride, elements.data() + j * element_size, element_size);
  // Marking the block dirty lets the later memory flush make these writes visible to the device.
  block_.set_dirty();
  return {};
}

RenderResult<void> Buffer::finish_upload(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                         const Buffer& staging, const Buffer& buffer, uint64_t size) {
  // Flushes before recording the copy, so the device reads what the host wrote.
  OSTREL_TRY(memory.flush());
  const VkBufferCopy region{0, 0, size};
  return copy_buffer(device, commands, staging, buffer, std::span<const VkBufferCopy>(&region, 1));
}

RenderResult<Buffer> Buffer::from_stream(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                         ByteReader& reader, Buffer& staging, VkBufferUsageFlags usage, bool reusable,
                                         const std::string& name) {
  // Restarts writing at the start of staging, overwriting earlier contents; the whole stream must
  // fit in staging, or write_all fails.
  staging.block().set_write_cursor(0);
  std::vector<std::byte> piece(kStreamPiece);
  uint64_t total = 0;
  for (;;) {
    auto got = reader.read(piece);
    if (!got.ok()) return ostrel::Err{RenderError(std::move(got).error())};
    const size_t n = got.value();
    if (n == 0) break;
    auto written = staging.write_all(std::span<const std::byte>(piece.data(), n));
    if (!written.ok()) return ostrel::Err{RenderError(std::move(written).error())};
    total += n;
  }
  // Sizes the device buffer from the bytes actually read, adding TRANSFER_DST because the copy
  // writes into it. An empty stream leaves total at 0, which create refuses.
  Buffer buffer = OSTREL_TRY(create(device, memory,
                                    {.size = total,
                                     .usage = usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                     .reusable = reusable,
                                     .name = name,
                                     .memory_properties = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT}));
  OSTREL_TRY(finish_upload(device, memory, commands, staging, buffer, total));
  return buffer;
}

RenderResult<Shared<VkBufferView>> Buffer::create_view(const DeviceRef& device, VkFormat format) const {
  VkBufferViewCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
  info.flags = 0;
  info.buffer = handle();
  info.format = format;
  info.offset = 0;
  // Views the whole buffer from offset 0.
  info.range = VK_WHOLE_SIZE;
  VkBufferView view = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateBufferView(device->handle(), &info, nullptr, &view)));
  return share(device, view);
}

RenderResult<void> copy_buffer(const DeviceRef& device, const CommandContext& commands, const Buffer& src,
                               const Buffer& dst, std::span<const VkBufferCopy> regions) {
  // Decided once, so both submissions agree on whether ownership moves.
  const bool hand_over = upload::needs_ownership_transfer(commands);
  const VkBuffer dst_handle = dst.handle();
  OSTREL_TRY(upload::submit_and_wait(device, commands.transfer_buffer, commands.transfer_queue, [&](VkCommandBuffer cmd) {
    vkCmdCopyBuffer(cmd, src.handle(), dst_handle, static_cast<uint32_t>(regions.size()), regions.data());
    // The release follows the copy in the same command buffer, and its families match the later
    // acquire exactly.
    if (hand_over) {
      const VkBufferMemoryBarrier release =
          upload::buffer_release_barrier(dst_handle, commands.transfer_family, commands.graphics_family);
      vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 1,
                           &release, 0, nullptr);
    }
  }));
  if (!hand_over) return {};
  // Runs only after the transfer submission has returned; the acquire lets the graphics family use
  // the buffer.
  return upload::run_on_graphics_queue(device, commands, [&](VkCommandBuffer cmd) {
    const VkBufferMemoryBarrier acquire =
        upload::buffer_acquire_barrier(dst_handle, commands.transfer_family, commands.graphics_family);
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 1,
                         &acquire, 0, nullptr);
  });
}

namespace upload {

VkBufferMemoryBarrier buffer_release_barrier(VkBuffer buffer, uint32_t transfer_family, uint32_t graphics_family) {
  VkBufferMemoryBarrier b{};
  b.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
  b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  b.dstAccessMask = 0;  // ignored on the releasing queue
  b.srcQueueFamilyIndex = transfer_family;
  b.dstQueueFamilyIndex = graphics_family;
  b.buffer = buffer;
  b.offset = 0;
  b.size = VK_WHOLE_SIZE;
  return b;
}

VkBufferMemoryBarrier buffer_acquire_barrier(VkBuffer buffer, uint32_t transfer_family, uint32_t graphics_family) {
  VkBufferMemoryBarrier b = buffer_release_barrier(buffer, transfer_family, graphics_family);
  // Starts from the release so both halves name the same buffer, range and families, as a
  // queue-family transfer requires.
  b.srcAccessMask = 0;  // ignored on the acquiring queue
  b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
  return b;
}

RenderResult<void> begin_one_time(VkCommandBuffer cmd) {
  // Resetting lets the same command buffer serve each one-time upload; its pool must allow
  // individual resets.
  OSTREL_TRY(vk_check(vkResetCommandBuffer(cmd, VK_COMMAND_BUFFER_RESET_RELEASE_RESOURCES_BIT)));
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  begin.pInheritanceInfo = nullptr;
  return vk_check(vkBeginCommandBuffer(cmd, &begin));
}

RenderResult<void> submit_fenced(const DeviceRef& device, VkCommandBuffer cmd, VkQueue queue) {
  VkFenceCreateInfo fence_info{};
  fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  fence_info.flags = 0;
  VkFence handle = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateFence(device->handle(), &fence_info, nullptr, &handle)));
  // Destroys the fence when this function returns, on every path.
  const DeviceChild<VkFence> fence(device, handle);
  OSTREL_TRY(vk_check(vkResetFences(device->handle(), 1, &handle)));
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.waitSemaphoreCount = 0;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &cmd;
  submit.signalSemaphoreCount = 0;
  OSTREL_TRY(vk_check(vkQueueSubmit(queue, 1, &submit, handle)));
  // Waits with no timeout, so the call returns only once the queue has run the submission or the
  // wait reports an error.
  return vk_check(vkWaitForFences(device->handle(), 1, &handle, VK_TRUE, UINT64_MAX));
}

RenderResult<void> run_on_graphics_queue(const DeviceRef& device, const CommandContext& commands,
                                         const std::function<void(VkCommandBuffer)>& record) {
  VkCommandPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  // A short-lived pool on the graphics family that exists only for this one submission.
  pool_info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool_info.queueFamilyIndex = commands.graphics_family;
  VkCommandPool pool_handle = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkCreateCommandPool(device->handle(), &pool_info, nullptr, &pool_handle)));
  // Destroying the pool frees its command buffer.
  const DeviceChild<VkCommandPool> pool(device, pool_handle);
  VkCommandBufferAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool = pool_handle;
  alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  OSTREL_TRY(vk_check(vkAllocateCommandBuffers(device->handle(), &alloc, &cmd)));
  return submit_and_wait(device, cmd, commands.graphics_queue, record);
}

}  // namespace upload

}  // namespace ostrel_render
