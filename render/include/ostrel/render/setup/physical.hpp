// Choice of the graphics device: every device the instance reports is
// tested (features, memory, queues, swapchain extension, limits, formats), the
// first that passes is taken, and the choice is reported on the log (target
// ostrel_render::renderer::setup::physical).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/render/config.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/setup/queue_families.hpp"

namespace ostrel_render {

struct PhysicalDeviceChoice {
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceMemoryProperties memory_properties{};
  // Device extensions to enable: exactly VK_KHR_swapchain.
  std::vector<std::string> extensions;
  QueueFamilies families;
  // The device's own feature record, as reported.
  VkPhysicalDeviceFeatures features{};
};

namespace physical {

// One row of the format table: features required in linear tiling, in
// optimal tiling and for buffers.
struct FormatRequirement {
  VkFormat format;
  VkFormatFeatureFlags linear;
  VkFormatFeatureFlags optimal;
  VkFormatFeatureFlags buffer;
};

// The twelve rows, in order (the A2B10G10R10 row twice: two g-buffers).
const std::array<FormatRequirement, 12>& required_formats();

inline constexpr const char* kSwapchainExtension = "VK_KHR_swapchain";
inline constexpr uint32_t kSwapchainRevision = 67;

// What the tests ask of one device, one query per call, so the order of the
// tests is the order of the queries. The real one asks Vulkan; tests fake it.
class DeviceQueries {
 public:
  virtual ~DeviceQueries() = default;
  virtual VkPhysicalDevice handle() const = 0;
  virtual VkPhysicalDeviceProperties properties() const = 0;
  virtual VkPhysicalDeviceFeatures features() const = 0;
  virtual VkPhysicalDeviceMemoryProperties memory_properties() const = 0;
  // Families with their presentation support for the surface.
  virtual std::vector<QueueFamilyFacts> queue_families() const = 0;
  virtual VkResult extensions(std::vector<VkExtensionProperties>& out) const = 0;
  virtual VkFormatProperties format_properties(VkFormat format) const = 0;
};

class VulkanDeviceQueries final : public DeviceQueries {
 public:
  VulkanDeviceQueries(VkPhysicalDevice physical, VkSurfaceKHR surface) : physical_(physical), surface_(surface) {}
  VkPhysicalDevice handle() const override { return physical_; }
  VkPhysicalDeviceProperties properties() const override;
  VkPhysicalDeviceFeatures features() const override;
  VkPhysicalDeviceMemoryProperties memory_properties() const override;
  std::vector<QueueFamilyFacts> queue_families() const override;
  VkResult extensions(std::vector<VkExtensionProperties>& out) const override;
  VkFormatProperties format_properties(VkFormat format) const override;

 private:
  VkPhysicalDevice physical_;
  VkSurfaceKHR surface_;
};

// The tests of one device in order; the first failure is the rejection.
RenderResult<PhysicalDeviceChoice> check_device(const Config& config, const DeviceQueries& device,
                                                const VkPhysicalDeviceFeatures& required_features,
                                                const std::array<FormatRequirement, 12>& formats);

// Tests every device (all of them), logs each rejection at INFO, takes the
// first that passed (NoSuitableDevice when none) and logs the report.
RenderResult<PhysicalDeviceChoice> choose_physical_device(const Config& config,
                                                          const std::vector<const DeviceQueries*>& devices);
// The same over the instance's devices (enumeration failure: Vulkan).
RenderResult<PhysicalDeviceChoice> choose_physical_device(const Config& config, const InstanceRef& instance,
                                                          VkSurfaceKHR surface);

// The report of a choice, one text per INFO record, in order: the device
// name, the queues, one line per heap, one per memory type.
std::vector<std::string> report_lines(const PhysicalDeviceChoice& choice);

}  // namespace physical
}  // namespace ostrel_render
