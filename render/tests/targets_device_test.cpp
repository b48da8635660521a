// Render-target creation failures on the device: memory that runs out part
// way through a set. A forwarding memory interface refuses one allocation
// and counts what is still allocated.
#include <gtest/gtest.h>

#include "ostrel/render/memory/device_memory.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/targets.hpp"
#include "vk_test_device.hpp"

namespace ostrel_render::testing {
namespace {

class RefusingMemory final : public memory::DeviceMemoryApi {
 public:
  RefusingMemory(VkDevice device, DeviceRef keep_alive) : real_(device, std::move(keep_alive)) {}

  // The allocation with this number (0 = first) is refused; -1 refuses none.
  int refuse_at = -1;
  int allocations = 0;
  int live = 0;

  VkResult allocate(uint64_t size, uint32_t type_index, VkDeviceMemory* out) override {
    if (allocations++ == refuse_at) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    const VkResult r = real_.allocate(size, type_index, out);
    if (r == VK_SUCCESS) ++live;
    return r;
  }
  VkResult map(VkDeviceMemory memory, void** out) override { return real_.map(memory, out); }
  VkResult flush(VkDeviceMemory memory) override { return real_.flush(memory); }
  void free(VkDeviceMemory memory) override {
    --live;
    real_.free(memory);
  }

 private:
  memory::VulkanDeviceMemory real_;
};

class TargetsDeviceTest : public VulkanTest {};

TEST_F(TargetsDeviceTest, AFailureOnTheFourthImageReleasesTheThreeBefore) {
  {
    auto api = std::make_shared<RefusingMemory>(vk().vk_device(), vk().device);
    api->refuse_at = 3;  // depth, diffuse, normals made; materials refused
    Memory memory(api, vk().memory_properties, vk().properties);
    auto t = RenderTargets::create(vk().device, memory, *vk().commands, 8, 8);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().kind().tag(), RenderErrorKind::Tag::Vulkan);
    EXPECT_EQ(t.error().kind().vk_result(), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(api->allocations, 4);
    EXPECT_EQ(api->live, 0);
  }
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

TEST_F(TargetsDeviceTest, AFailedRecreateKeepsTheOldSet) {
  {
    auto api = std::make_shared<RefusingMemory>(vk().vk_device(), vk().device);
    Memory memory(api, vk().memory_properties, vk().properties);
    auto t = RenderTargets::create(vk().device, memory, *vk().commands, 8, 8);
    ASSERT_TRUE(t.ok()) << t.error().display();
    RenderTargets targets = std::move(t).value();
    const VkImage old_shading = targets.image(Target::Shading).handle();

    api->refuse_at = api->allocations + 5;  // the new blur target
    EXPECT_FALSE(targets.recreate(vk().device, memory, *vk().commands, 16, 16).ok());
    EXPECT_EQ(targets.image(Target::Shading).handle(), old_shading);
    EXPECT_EQ(targets.extent().width, 8u);
    EXPECT_EQ(api->live, 6);  // the new images went again

    api->refuse_at = -1;
    ASSERT_TRUE(targets.recreate(vk().device, memory, *vk().commands, 16, 16).ok());
    EXPECT_EQ(targets.extent().width, 16u);
    EXPECT_EQ(targets.image(Target::Blur).extent().width, 16u);
    EXPECT_EQ(api->live, 6);  // the old set was released
  }
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

}  // namespace
}  // namespace ostrel_render::testing
