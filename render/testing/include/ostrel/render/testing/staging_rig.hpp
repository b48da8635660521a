// The renderer's memory with its permanent 32 MiB staging buffer, for the
// device tests that upload through the staging buffer, and the read-back of
// a device buffer into host memory.
//
// Usage (inside a VulkanTest):
//
//   auto rig = StagingRig::make(vk());
//   ASSERT_TRUE(rig);
//   ... Buffer::new_with_data(d.device, rig->memory, *d.commands, rig->staging, ...)
//   const std::vector<uint8_t> bytes = read_back(vk(), *rig, buffer, size);
//
// The rig lives in the test body, so it is gone before VulkanTest::TearDown
// checks the validation layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/render/buffer.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/testing/vk_test_device.hpp"

namespace ostrel_render::testing {

struct StagingRig {
  Memory memory;
  Buffer staging;

  // The memory as the renderer makes it for the device, and the staging
  // buffer as a permanent host-visible block of a whole chunk. Fails the
  // test (without returning from it) and answers nothing when the staging
  // buffer cannot be made.
  static std::optional<StagingRig> make(TestDevice& d);

  // The names of the ordinary blocks of every chunk of a pool.
  std::vector<std::string> block_names(MemoryKind kind) const;
};

// The first `size` bytes of a device buffer made with TRANSFER_SRC usage,
// copied into a host-visible buffer made for the purpose (a permanent block
// when it takes a whole chunk: an ordinary block never fills one).
std::vector<uint8_t> read_back(TestDevice& d, StagingRig& rig, const Buffer& source, uint64_t size);

}  // namespace ostrel_render::testing
