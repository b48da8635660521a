// Render-target creation failures on the device: memory that runs out part
// way through a set. A forwarding memory interface refuses one allocation
// and counts what is still allocated.
#include <gtest/gtest.h>

#include "ostrel/render/memory/device_memory.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/passes/targets.hpp"
#include "ostrel/render/testing/vk_test_device.hpp"

namespace ostrel_render::testing {
namespace {

// Stands between the memory code and a real VulkanDeviceMemory so one chosen allocation can fail.
// Every call is forwarded except the refused allocation, which returns
// VK_ERROR_OUT_OF_DEVICE_MEMORY without touching the device. The two counters let a test check
// both how far creation got and whether everything it made was given back.
class RefusingMemory final : public memory::DeviceMemoryApi {
 public:
  RefusingMemory(VkDevice device, DeviceRef keep_alive) : real_(device, std::move(keep_alive)) {}

  // The allocation with this number (0 = first) is refused; -1 refuses none.
  int refuse_at = -1;
  // Counts every allocation attempt, the refused one included, so it also tells how far a failing
  // creation went before it stopped.
  int allocations = 0;
  // Successful allocations minus frees: 0 after a failed create means each image made before the
  // failure was freed again.
  int live = 0;

  VkResult allocate(uint64_t size, uint32_t type_index, VkDeviceMemory* out) override {
    // The post-increment compares the attempt's index before counting it. With refuse_at 3 the
    // fourth call is refused and allocations ends at 4.
    if (allocations++ == refuse_at) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    const VkResult r = real_.allocate(size, type_index, out);
    if (r == VK_SUCCESS) ++live;
    return r;
  }
  VkResult map(VkDeviceMemory memory, void** out) override { return real_.map(memory, out); }
  VkResult flush(VkDeviceMemory memory) override { return real_.flush(memory); }
  // Every free is counted, so live goes back down for images released by a failed create as well
  // as by destruction.
  void free(VkDeviceMemory memory) override {
    --live;
    real_.free(memory);
  }

 private:
  memory::VulkanDeviceMemory real_;
};

class TargetsDeviceTest : public VulkanTest {};

// The three images already allocated must all be freed, and the refusal must come back as a Vulkan
// error carrying the same result code.
TEST_F(TargetsDeviceTest, AFailureOnTheFourthImageReleasesTheThreeBefore) {
  {
    auto api = std::make_shared<RefusingMemory>(vk().vk_device(), vk().device);
    api->refuse_at = 3;  // depth, diffuse, normals made; materials refused
    Memory memory(api, vk().memory_properties, vk().properties);
    auto t = RenderTargets::create(vk().device, memory, *vk().commands, 8, 8);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().kind().tag(), RenderErrorKind::Tag::Vulkan);
    EXPECT_EQ(t.error().kind().vk_result(), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    // Four attempts and no more: creation stops at the first refused allocation instead of trying
    // the remaining images.
    EXPECT_EQ(api->allocations, 4);
    EXPECT_EQ(api->live, 0);
  }
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

// A recreate that fails part way through must leave the old set in use, with its old extent and
// images. A later recreate that succeeds must release that old set.
TEST_F(TargetsDeviceTest, AFailedRecreateKeepsTheOldSet) {
  {
    auto api = std::make_shared<RefusingMemory>(vk().vk_device(), vk().device);
    Memory memory(api, vk().memory_properties, vk().properties);
    auto t = RenderTargets::create(vk().device, memory, *vk().commands, 8, 8);
    ASSERT_TRUE(t.ok()) << t.error().display();
    RenderTargets targets = std::move(t).value();
    const VkImage old_shading = targets.image(Target::Shading).handle();

    // Set relative to the current count, so the sixth allocation of the recreate is refused and
    // five new images exist when it fails.
    api->refuse_at = api->allocations + 5;  // the new blur target
    EXPECT_FALSE(targets.recreate(vk().device, memory, *vk().commands, 16, 16).ok());
    EXPECT_EQ(targets.image(Target::Shading).handle(), old_shading);
    EXPECT_EQ(targets.extent().width, 8u);
    // Still 6: the five new allocations were freed and the six of the old set remain.
    EXPECT_EQ(api->live, 6);  // the new images went again

    api->refuse_at = -1;
    ASSERT_TRUE(targets.recreate(vk().device, memory, *vk().commands, 16, 16).ok());
    EXPECT_EQ(targets.extent().width, 16u);
    EXPECT_EQ(targets.image(Target::Blur).extent().width, 16u);
    // Six again after a successful recreate, so the six new images replaced the old ones instead
    // of adding to them.
    EXPECT_EQ(api->live, 6);  // the old set was released
  }
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

// Every vkCmdPipelineBarrier call the six barrier operations make, caught by
// swapping the loaded entry point for a recorder.
struct RecordedCall {
  VkPipelineStageFlags src_stage, dst_stage;
  VkDependencyFlags flags;
  uint32_t memory_barriers, buffer_barriers;
  std::vector<VkImageMemoryBarrier> images;
};
// The recorder is a plain function pointer and cannot capture state, so it appends through this
// global. It is set only while the recorder is installed.
std::vector<RecordedCall>* g_calls = nullptr;

void VKAPI_CALL record_barrier(VkCommandBuffer, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                               VkDependencyFlags flags, uint32_t memory_count, const VkMemoryBarrier*,
                               uint32_t buffer_count, const VkBufferMemoryBarrier*, uint32_t image_count,
                               const VkImageMemoryBarrier* images) {
  g_calls->push_back({src, dst, flags, memory_count, buffer_count, {images, images + image_count}});
}

// The six barrier methods, called in frame order, must make exactly the calls that barrier_calls
// lists for each point of kBarrierPoints, in the same order and with the same stages, layouts,
// access masks and images.
TEST_F(TargetsDeviceTest, AFrameRecordsExactlyTheTenBarrierCalls) {
  {
    Memory memory = Memory::for_device(vk().device, vk().memory_properties, vk().properties);
    auto t = RenderTargets::create(vk().device, memory, *vk().commands, 8, 8);
    ASSERT_TRUE(t.ok()) << t.error().display();
    const RenderTargets& targets = t.value();

    std::vector<RecordedCall> calls;
    g_calls = &calls;
    // The real entry point is put back before any assertion, so a failing ASSERT cannot leave the
    // recorder installed for later tests.
    const PFN_vkCmdPipelineBarrier real = vkCmdPipelineBarrier;
    vkCmdPipelineBarrier = record_barrier;
    // A null command buffer is enough because the recorder ignores it and the real
    // vkCmdPipelineBarrier is never reached.
    const VkCommandBuffer cmd = VK_NULL_HANDLE;  // never reaches the device
    targets.barrier_before_geometry(cmd);
    targets.barrier_before_shading(cmd);
    targets.barrier_before_transparency(cmd);
    targets.barrier_before_blur1(cmd);
    targets.barrier_before_blur2(cmd);
    targets.barrier_before_post(cmd);
    vkCmdPipelineBarrier = real;
    g_calls = nullptr;

    // The expected list concatenates the calls of each barrier point in kBarrierPoints order. It
    // is compared index by index with the recorded calls, so the methods above must be called in
    // that same order.
    std::vector<BarrierCall> expected;
    for (BarrierPoint point : kBarrierPoints)
      for (const BarrierCall& c : barrier_calls(point)) expected.push_back(c);
    ASSERT_EQ(calls.size(), 10u);
    ASSERT_EQ(expected.size(), 10u);
    for (size_t i = 0; i < calls.size(); ++i) {
      SCOPED_TRACE(i);
      const RecordedCall& got = calls[i];
      const BarrierCall& want = expected[i];
      EXPECT_EQ(got.src_stage, want.src_stage);
      EXPECT_EQ(got.dst_stage, want.dst_stage);
      // Each call carries image barriers only, with no dependency flags and no global or buffer
      // barriers.
      EXPECT_EQ(got.flags, 0u);
      EXPECT_EQ(got.memory_barriers, 0u);
      EXPECT_EQ(got.buffer_barriers, 0u);
      ASSERT_EQ(got.images.size(), want.image_count);
      for (size_t k = 0; k < want.image_count; ++k) {
        // The k-th image barrier must name the image of the k-th target in the list, with the
        // aspect that target_aspect gives for it.
        const Target target = want.targets()[k];
        const VkImageMemoryBarrier& b = got.images[k];
        EXPECT_EQ(b.image, targets.image(target).handle()) << target_debug_name(target);
        EXPECT_EQ(b.oldLayout, want.old_layout);
        EXPECT_EQ(b.newLayout, want.new_layout);
        EXPECT_EQ(b.srcAccessMask, want.src_access);
        EXPECT_EQ(b.dstAccessMask, want.dst_access);
        EXPECT_EQ(b.subresourceRange.aspectMask, target_aspect(target));
      }
    }
    // The ui pass has no target barrier; nothing else was recorded.
  }
  EXPECT_TRUE(vk().log->messages().empty());
}

}  // namespace
}  // namespace ostrel_render::testing
