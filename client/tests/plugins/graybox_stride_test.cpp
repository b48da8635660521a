/*
 * Checks that GrayboxPlugin::record_stride follows the device's minimum uniform offset alignment.
 * It also checks that records written by index into a host-visible block sit at index × stride,
 * where each draw's dynamic offset reads them. The test runs on FakeDeviceMemory with one
 * host-visible, coherent memory type.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ostrel/client/plugins/graybox.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/testing/fake_device_memory.hpp"

namespace ostrel_client {
namespace {

using ostrel_render::Memory;
using ostrel_render::memory::FakeDeviceMemory;

VkPhysicalDeviceProperties with_uniform_alignment(uint64_t alignment) {
  VkPhysicalDeviceProperties p{};
  p.limits.minUniformBufferOffsetAlignment = alignment;
  p.limits.nonCoherentAtomSize = 1;
  return p;
}

// The records a frame writes land where the draws' dynamic offsets
// (i x stride) point, whatever the device's alignment.
TEST(GrayboxStride, RecordsAtTheDevicesUniformAlignment) {
  // Each expected stride is a multiple of its alignment that holds one record: 96 for 16 and 32,
  // 128 for 64, and 256 for 256.
  const std::pair<uint64_t, uint64_t> cases[] = {{16, 96}, {32, 96}, {64, 128}, {256, 256}};
  for (const auto& [alignment, stride] : cases) {
    SCOPED_TRACE(alignment);
    Memory memory(std::make_shared<FakeDeviceMemory>(),
                  ostrel_render::memory::fake_memory_properties(
                      {{VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0}}),
                  with_uniform_alignment(alignment));
    EXPECT_EQ(GrayboxPlugin::record_stride(memory), stride);

    // The size covers three records at the stride; memory type bits of 1 select the only type.
    const VkMemoryRequirements requirements{3 * stride, alignment, 1};
    auto block = memory.allocate(requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                 ostrel_render::MemoryKind::Linear, true, "Graybox Uniforms");
    ASSERT_TRUE(block.ok()) << block.error().display();
    for (uint64_t i = 0; i < 3; ++i) {
      GrayboxUniforms record{};
      record.model.m[12] = static_cast<float>(i);
      record.colour = {1.0f, 0.0f, 0.0f, static_cast<float>(i)};
      ASSERT_TRUE(block->write(record, i).ok());
    }
    for (uint64_t i = 0; i < 3; ++i) {
      GrayboxUniforms seen{};
      // Reads raw host memory at i × stride, so a record placed anywhere else shows the wrong
      // markers.
      std::memcpy(&seen, block->host_ptr() + i * stride, sizeof(seen));
      EXPECT_EQ(seen.model.m[12], static_cast<float>(i));
      EXPECT_EQ(seen.colour[3], static_cast<float>(i));
    }
  }
}

}  // namespace
}  // namespace ostrel_client
