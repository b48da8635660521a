// The headless device the other device tests build on: it exists, has the
// renderer's two queues, and the validation layer watches it.
#include <gtest/gtest.h>

#include "ostrel/render/testing/vk_test_device.hpp"

namespace ostrel_render {
namespace {

class TestDeviceTest : public testing::VulkanTest {};

TEST_F(TestDeviceTest, HasTwoQueuesAndACommandContext) {
  testing::TestDevice& d = vk();
  ASSERT_NE(d.vk_device(), VK_NULL_HANDLE);
  EXPECT_EQ(d.families.transfer.index, 0u);
  EXPECT_NE(d.graphics_queue(), VK_NULL_HANDLE);
  EXPECT_NE(d.transfer_queue(), VK_NULL_HANDLE);
  ASSERT_TRUE(d.commands.has_value());
  EXPECT_EQ(d.commands->command_buffers.size(), 3u);
  EXPECT_NE(d.commands->transfer_buffer, VK_NULL_HANDLE);
  EXPECT_TRUE(d.features.textureCompressionBC);
}

// A deliberate misuse must reach the log, or the fixture could not catch any.
TEST(TestDeviceLog, RecordsAValidationError) {
  auto created = testing::TestDevice::create();
  ASSERT_TRUE(created.ok()) << created.error();
  testing::TestDevice& d = *created.value();
  VkFenceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  info.flags = 0x80;  // no such flag
  VkFence fence = VK_NULL_HANDLE;
  if (vkCreateFence(d.vk_device(), &info, nullptr, &fence) == VK_SUCCESS) vkDestroyFence(d.vk_device(), fence, nullptr);
  EXPECT_FALSE(d.log->errors().empty());
}

}  // namespace
}  // namespace ostrel_render
