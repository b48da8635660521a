/*
 * Supports tests of buffer and image uploads. StagingRig holds a memory manager for the test
 * device and one host-visible staging buffer of CHUNK_SIZE that serves as the copy source.
 * StagingTest builds the rig after the Vulkan fixture's SetUp and drops it before that fixture's
 * TearDown. upload_levels writes data into the staging buffer, flushes it and copies it into an
 * image. The read_back helpers copy a buffer range or an image's levels into a new host-visible
 * buffer and return its bytes. Problems show up as gtest failures, and read_back returns an empty
 * vector when no host buffer can be made.
 */
#include "ostrel/render/testing/staging_rig.hpp"

#include <gtest/gtest.h>

#include <span>
#include <utility>

namespace ostrel_render::testing {
namespace {

// A host-visible buffer to copy `size` bytes into; nothing (and a failed
// test) when it cannot be made.
std::optional<Buffer> host_buffer(TestDevice& d, StagingRig& rig, uint64_t size) {
  // A buffer of a full chunk or more is not marked reusable.
  auto host = Buffer::create(d.device, rig.memory,
                             {.size = size,
                              .usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                              .reusable = size < CHUNK_SIZE,
                              .name = "readback",
                              .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
  // The message is built only on failure, so error() is read only when the result failed.
  EXPECT_TRUE(host.ok()) << (host.ok() ? "" : host.error().display());
  if (!host.ok()) return std::nullopt;
  return std::move(host).value();
}

std::vector<uint8_t> host_bytes(const Buffer& host, uint64_t size) {
  // Copies the first size bytes through the block's host pointer, so size must not exceed the
  // buffer's size.
  const auto* p = reinterpret_cast<const uint8_t*>(host.block().host_ptr());
  return std::vector<uint8_t>(p, p + size);
}

}  // namespace

std::optional<StagingRig> StagingRig::make(TestDevice& d) {
  // The memory manager is built from the test device's properties. The rig then keeps it together
  // with the staging buffer made from it.
  Memory memory = Memory::for_device(d.device, d.memory_properties, d.properties);
  auto staging = Buffer::create(d.device, memory,
                                {.size = CHUNK_SIZE,
                                 .usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                 .reusable = false,
                                 .name = "Staging Buffer",
                                 .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
  EXPECT_TRUE(staging.ok()) << (staging.ok() ? "" : staging.error().display());
  if (!staging.ok()) return std::nullopt;
  return StagingRig{std::move(memory), std::move(staging).value()};
}

// Searches every chunk of every memory type in the pool for that kind, for a block whose name
// matches exactly.
bool StagingRig::has_block(MemoryKind kind, std::string_view name) const {
  for (const auto& [type, chunks] : memory.pool(kind))
    for (const Chunk& c : chunks)
      for (const auto& b : c.blocks())
        if (b.name == name) return true;
  return false;
}

void StagingTest::SetUp() {
  VulkanTest::SetUp();
  // When the base fixture failed there is no device, so the rig is not made.
  if (HasFatalFailure()) return;
  rig_ = StagingRig::make(vk());
  // A fatal failure in SetUp makes gtest skip the test body.
  ASSERT_TRUE(rig_);
}

void StagingTest::TearDown() {
  // The rig's buffers and memory are released before the base TearDown waits on and destroys the
  // device.
  rig_.reset();
  VulkanTest::TearDown();
}

std::vector<uint8_t> read_back(TestDevice& d, StagingRig& rig, const Buffer& source, uint64_t size, uint64_t offset) {
  const std::optional<Buffer> host = host_buffer(d, rig, size);
  if (!host) return {};
  // Copies size bytes from offset in the source to the start of the host buffer.
  const VkBufferCopy region{offset, 0, size};
  EXPECT_TRUE(copy_buffer(d.device, *d.commands, source, *host, std::span<const VkBufferCopy>(&region, 1)).ok());
  return host_bytes(*host, size);
}

void upload_levels(TestDevice& d, StagingRig& rig, const Image& image, const std::vector<uint8_t>& data,
                   uint32_t level0, uint32_t min_size) {
  // ASSERT returns only from this helper, so callers need to check for fatal failure themselves.
  // The flush comes before the copy so the device reads what the host wrote.
  ASSERT_TRUE(rig.staging.block().write_slice(data).ok());
  ASSERT_TRUE(rig.memory.flush().ok());
  auto copied = image.copy_from_staging(d.device, *d.commands, rig.staging, level0, min_size);
  ASSERT_TRUE(copied.ok()) << copied.error().display();
}

std::vector<uint8_t> read_back(TestDevice& d, StagingRig& rig, const Image& image, uint32_t level0, uint32_t min_size,
                               uint64_t size) {
  const std::optional<Buffer> host = host_buffer(d, rig, size);
  if (!host) return {};
  // The regions come from the image's kind, extent and level count, limited by level0 and
  // min_size.
  const auto regions = staging_regions(image.kind(), image.extent(), image.mip_levels(), level0, min_size);
  const VkImageSubresourceRange range = image.full_range();
  auto done = upload::submit_and_wait(d.device, d.commands->transfer_buffer, d.transfer_queue(),
                                      [&](VkCommandBuffer cmd) {
                                        // Moves the whole image from the transfer-destination
                                        // layout to the transfer-source layout. The image must
                                        // already be in the transfer-destination layout, and it is
                                        // left in the transfer-source layout afterwards.
                                        Image::barrier(image.handle(), cmd, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                                       VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                                                       VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                                       range);
                                        vkCmdCopyImageToBuffer(cmd, image.handle(),
                                                               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, host->handle(),
                                                               static_cast<uint32_t>(regions.size()), regions.data());
                                      });
  // A failed submit is only recorded as a failure; the host bytes are returned anyway.
  EXPECT_TRUE(done.ok());
  return host_bytes(*host, size);
}

}  // namespace ostrel_render::testing
