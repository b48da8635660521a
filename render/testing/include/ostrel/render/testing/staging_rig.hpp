// The renderer's memory with its permanent 32 MiB staging buffer, for the
// device tests that upload through the staging buffer, and the read-back of
// a device buffer or image into host memory.
//
// Usage:
//
//   class MyTest : public StagingTest {};
//   TEST_F(MyTest, Something) {
//     auto& d = vk();
//     ... Buffer::new_with_data(d.device, rig().memory, *d.commands, rig().staging, ...)
//     const std::vector<uint8_t> bytes = read_back(d, rig(), buffer, size);
//   }
//
// The fixture drops the rig before VulkanTest::TearDown checks the
// validation layer; objects made in the test body from the rig's memory go
// before the rig.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ostrel/render/buffer.hpp"
#include "ostrel/render/image.hpp"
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

  // Whether a chunk of the pool lists an ordinary block of that name
  // (released blocks are purged lazily: one released since may still be
  // listed, so only a fresh rig's answer is exact).
  bool has_block(MemoryKind kind, std::string_view name) const;
};

// Fixture base: a VulkanTest with a fresh rig for every test (a failure to
// make it fails the test in SetUp).
class StagingTest : public VulkanTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  StagingRig& rig() { return *rig_; }

 private:
  std::optional<StagingRig> rig_;
};

// `size` bytes from byte `offset` of a device buffer made with TRANSFER_SRC
// usage, copied into a host-visible buffer made for the purpose (a permanent
// block when it takes a whole chunk: an ordinary block never fills one).
std::vector<uint8_t> read_back(TestDevice& d, StagingRig& rig, const Buffer& source, uint64_t size,
                               uint64_t offset = 0);

// Writes the level data into the staging buffer from byte 0, flushes and
// copies every level into `image` (which the copy leaves in
// TRANSFER_DST_OPTIMAL). Level sizes as for staging_regions. A failed step
// fails the test (without returning from it).
void upload_levels(TestDevice& d, StagingRig& rig, const Image& image, const std::vector<uint8_t>& data,
                   uint32_t level0, uint32_t min_size);

// Every level of an image made with TRANSFER_SRC usage, as an upload left it
// (TRANSFER_DST_OPTIMAL; it stays in TRANSFER_SRC_OPTIMAL), copied into a
// host-visible buffer of `size` bytes laid out like the staging data.
std::vector<uint8_t> read_back(TestDevice& d, StagingRig& rig, const Image& image, uint32_t level0, uint32_t min_size,
                               uint64_t size);

}  // namespace ostrel_render::testing
