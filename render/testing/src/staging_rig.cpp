#include "ostrel/render/testing/staging_rig.hpp"

#include <gtest/gtest.h>

#include <span>
#include <utility>

namespace ostrel_render::testing {

std::optional<StagingRig> StagingRig::make(TestDevice& d) {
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

std::vector<std::string> StagingRig::block_names(MemoryKind kind) const {
  std::vector<std::string> names;
  for (const auto& [type, chunks] : memory.pool(kind))
    for (const Chunk& c : chunks)
      for (const auto& b : c.blocks()) names.push_back(b.name);
  return names;
}

std::vector<uint8_t> read_back(TestDevice& d, StagingRig& rig, const Buffer& source, uint64_t size) {
  auto host = Buffer::create(d.device, rig.memory,
                             {.size = size,
                              .usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                              .reusable = size < CHUNK_SIZE,
                              .name = "readback",
                              .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
  EXPECT_TRUE(host.ok());
  if (!host.ok()) return {};
  const VkBufferCopy region{0, 0, size};
  EXPECT_TRUE(copy_buffer(d.device, *d.commands, source, *host, std::span<const VkBufferCopy>(&region, 1)).ok());
  const auto* p = reinterpret_cast<const uint8_t*>(host->block().host_ptr());
  return std::vector<uint8_t>(p, p + size);
}

}  // namespace ostrel_render::testing
