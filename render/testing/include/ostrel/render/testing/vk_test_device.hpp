// A ready headless Vulkan device for device tests, and the gtest fixture base
// that fails a test when the validation layer reported an error.
//
// Under CTest every device test (tests/device, tests/wayland) runs on the
// software rasteriser (lavapipe) with the Khronos validation layer (its
// synchronisation checks on) and our queue layer enabled through the
// environment, and with DISPLAY set to a private Xvfb (see
// render/CMakeLists.txt). Run outside CTest, the same environment is needed:
// source scripts/vk-env.sh <build dir>.
//
// Usage:
//
//   class MyTest : public ostrel_render::testing::VulkanTest {};
//   TEST_F(MyTest, Something) {
//     auto& d = vk();                       // the TestDevice
//     VkDevice dev = d.device->handle();
//     ... d.commands->transfer_buffer, d.families.graphics.family ...
//   }
//
// Objects made from the device should be released in the test body (or
// before VulkanTest::TearDown runs): TearDown waits for the device to be idle,
// releases the test's own references, then fails the test for every
// validation error reported up to then, including those at destruction.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/base/result.hpp"
#include "ostrel/render/command_context.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/setup/queue_families.hpp"

namespace ostrel_render::testing {

// One report of a validation (or other) layer.
struct ValidationMessage {
  VkDebugReportFlagsEXT flags = 0;
  std::string layer;
  std::string text;
  bool is_error() const { return (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT) != 0; }
};

// Thread-safe record of every ERROR, WARNING and PERFORMANCE_WARNING report.
class ValidationLog {
 public:
  void add(ValidationMessage m);
  std::vector<ValidationMessage> messages() const;
  std::vector<ValidationMessage> errors() const;
  void clear();

  // The debug-report entry point; user data is the ValidationLog. Answers
  // false, so the reported call goes ahead and the test sees its outcome.
  static VKAPI_ATTR VkBool32 VKAPI_CALL entry(VkDebugReportFlagsEXT flags, VkDebugReportObjectTypeEXT, uint64_t,
                                              size_t, int32_t, const char* layer_prefix, const char* message,
                                              void* user_data);

 private:
  mutable std::mutex lock_;
  std::vector<ValidationMessage> messages_;
};

// The report flags the test instance asks for.
inline constexpr VkDebugReportFlagsEXT kTestReportFlags =
    VK_DEBUG_REPORT_ERROR_BIT_EXT | VK_DEBUG_REPORT_WARNING_BIT_EXT | VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT;

// Instance (validation layer, VK_KHR_surface, VK_EXT_debug_report), the
// first physical device whose queue families pass the renderer's choice
// (presentation counted as graphics support: there is no surface), the
// logical device as the renderer makes it (VK_KHR_swapchain, the renderer's
// features, its queues) and a command context.
class TestDevice {
 public:
  // The error is a readable text. `image_count` sizes the command context.
  static ostrel::Result<std::unique_ptr<TestDevice>, std::string> create(uint32_t image_count = 3);
  ~TestDevice();

  // Declared in creation order; released in reverse.
  std::shared_ptr<ValidationLog> log;
  InstanceRef instance;
  VkDebugReportCallbackEXT debug_report = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceMemoryProperties memory_properties{};
  VkPhysicalDeviceFeatures features{};
  QueueFamilies families;
  DeviceRef device;
  std::optional<CommandContext> commands;

  VkDevice vk_device() const { return device->handle(); }
  VkQueue graphics_queue() const { return commands->graphics_queue; }
  VkQueue transfer_queue() const { return commands->transfer_queue; }
  uint32_t graphics_family() const { return families.graphics.family; }
  uint32_t transfer_family() const { return families.transfer.family; }

 private:
  TestDevice() = default;
};

// Fixture base: a fresh TestDevice per test (creation failure fails the
// test in SetUp), validation errors fail it in TearDown.
class VulkanTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TestDevice& vk() { return *device_; }

  std::unique_ptr<TestDevice> device_;
};

}  // namespace ostrel_render::testing
