// The two halves of handing an uploaded buffer from the transfer family to
// the graphics family.
#include <gtest/gtest.h>

#include <cstdint>

#include "ostrel/render/buffer.hpp"

namespace ostrel_render {
namespace {

TEST(UploadBarrierTest, HandOverBarriersNameBothFamiliesAndTheWholeBuffer) {
  const auto buffer = reinterpret_cast<VkBuffer>(uintptr_t{0x40});
  // Family 2 gives up the buffer and family 0 takes it. Both halves of a queue family ownership
  // transfer must name the same pair of families and the same range.
  const VkBufferMemoryBarrier release = upload::buffer_release_barrier(buffer, 2, 0);
  const VkBufferMemoryBarrier acquire = upload::buffer_acquire_barrier(buffer, 2, 0);
  for (const VkBufferMemoryBarrier& b : {release, acquire}) {
    EXPECT_EQ(b.sType, VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    EXPECT_EQ(b.srcQueueFamilyIndex, 2u);
    EXPECT_EQ(b.dstQueueFamilyIndex, 0u);
    EXPECT_EQ(b.buffer, buffer);
    EXPECT_EQ(b.offset, 0u);
    EXPECT_EQ(b.size, VK_WHOLE_SIZE);
  }
  // The release makes the transfer writes available. The acquire carries the access the graphics
  // side will use, which this test only requires to be non-empty.
  EXPECT_EQ(release.srcAccessMask, VK_ACCESS_TRANSFER_WRITE_BIT);
  EXPECT_EQ(release.dstAccessMask, 0u);
  EXPECT_EQ(acquire.srcAccessMask, 0u);
  EXPECT_NE(acquire.dstAccessMask, 0u);
}

}  // namespace
}  // namespace ostrel_render
