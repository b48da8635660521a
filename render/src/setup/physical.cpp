/*
 * Decides which Vulkan physical device the renderer uses. choose_physical_device wraps each
 * enumerated handle in a VulkanDeviceQueries and runs check_device on each one through the
 * DeviceQueries interface. check_device fills a PhysicalDeviceChoice step by step and stops at the
 * first unmet requirement, checking in this order: features, device-local memory, queue families,
 * the swapchain extension, two limits, and the format table from required_formats. The first
 * device that passes is kept, each rejection is logged with its reason, and report_lines logs the
 * chosen device's queues and memory layout.
 */
#include "ostrel/render/setup/physical.hpp"

#include <algorithm>

#include "ostrel/base/log.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/enumerate.hpp"
#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/setup/names.hpp"

namespace ostrel_render::physical {

namespace {

constexpr const char* kTarget = "ostrel_render::renderer::setup::physical";

RenderError not_suitable(std::string reason) {
  return RenderError::from_kind(RenderErrorKind::device_not_suitable(std::move(reason)));
}

// Every member of `required` that is set must be set in `have`.
bool has_features(const VkPhysicalDeviceFeatures& have, const VkPhysicalDeviceFeatures& required) {
  // Treats VkPhysicalDeviceFeatures as a flat array of VkBool32, since every member of that struct
  // is a VkBool32; n is the member count. Example: required.geometryShader = VK_TRUE with
  // have.geometryShader = VK_FALSE returns false, while members left VK_FALSE in required are
  // never looked at.
  constexpr size_t n = sizeof(VkPhysicalDeviceFeatures) / sizeof(VkBool32);
  const auto* h = reinterpret_cast<const VkBool32*>(&have);
  const auto* r = reinterpret_cast<const VkBool32*>(&required);
  for (size_t i = 0; i < n; ++i)
    if (r[i] && !h[i]) return false;
  return true;
}

}  // namespace

// Each row holds a format, then the feature bits it needs in linear tiling, optimal tiling and
// buffers; a 0 column requires nothing. The table is built on the first call and returned by
// reference after that.
const std::array<FormatRequirement, 12>& required_formats() {
  static const std::array<FormatRequirement, 12> table = {{
      {VK_FORMAT_R32G32B32_SFLOAT, 0, 0, VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT},
      {VK_FORMAT_D32_SFLOAT, 0, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT, 0},
      {VK_FORMAT_A2B10G10R10_UNORM_PACK32, 0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, 0},
      {VK_FORMAT_A2B10G10R10_UNORM_PACK32, 0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, 0},
      {VK_FORMAT_R8G8B8A8_UNORM, 0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, 0},
      {VK_FORMAT_R16G16B16A16_SFLOAT, 0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, 0},
      {VK_FORMAT_BC1_RGB_UNORM_BLOCK, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0},
      {VK_FORMAT_BC3_UNORM_BLOCK, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0},
      {VK_FORMAT_BC4_UNORM_BLOCK, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0},
      {VK_FORMAT_BC5_UNORM_BLOCK, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0},
      {VK_FORMAT_BC6H_SFLOAT_BLOCK, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0},
      {VK_FORMAT_BC7_UNORM_BLOCK, 0, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, 0},
  }};
  return table;
}

// Each query method fills a zeroed struct from the wrapped physical_ handle and returns it by
// value.
VkPhysicalDeviceProperties VulkanDeviceQueries::properties() const {
  VkPhysicalDeviceProperties p{};
  vkGetPhysicalDeviceProperties(physical_, &p);
  return p;
}

VkPhysicalDeviceFeatures VulkanDeviceQueries::features() const {
  VkPhysicalDeviceFeatures f{};
  vkGetPhysicalDeviceFeatures(physical_, &f);
  return f;
}

VkPhysicalDeviceMemoryProperties VulkanDeviceQueries::memory_properties() const {
  VkPhysicalDeviceMemoryProperties m{};
  vkGetPhysicalDeviceMemoryProperties(physical_, &m);
  return m;
}

// Builds one QueueFamilyFacts per family in index order, so position i is family i. Presentation
// is asked only for families that have queues and only when a surface was given; a failing support
// query counts as no presentation, not as an error.
std::vector<QueueFamilyFacts> VulkanDeviceQueries::queue_families() const {
  const auto props = enumerate_all<VkQueueFamilyProperties>(vkGetPhysicalDeviceQueueFamilyProperties, physical_);
  std::vector<QueueFamilyFacts> out;
  for (uint32_t i = 0; i < props.size(); ++i) {
    VkBool32 supported = VK_FALSE;
    bool present = false;
    if (props[i].queueCount > 0 && surface_ != VK_NULL_HANDLE)
      present = vkGetPhysicalDeviceSurfaceSupportKHR(physical_, i, surface_, &supported) == VK_SUCCESS && supported;
    out.push_back({props[i].queueFlags, props[i].queueCount, present});
  }
  return out;
}

// Lists the extensions of the driver itself, with a null layer name. On failure the VkResult held
// in the error is returned and out is left untouched; on success out is replaced.
VkResult VulkanDeviceQueries::extensions(std::vector<VkExtensionProperties>& out) const {
  auto offered = enumerate<VkExtensionProperties>(vkEnumerateDeviceExtensionProperties, physical_,
                                                  static_cast<const char*>(nullptr));
  if (!offered.ok()) return offered.error().kind().vk_result();
  out = std::move(offered).value();
  return VK_SUCCESS;
}

VkFormatProperties VulkanDeviceQueries::format_properties(VkFormat format) const {
  VkFormatProperties p{};
  vkGetPhysicalDeviceFormatProperties(physical_, format, &p);
  return p;
}

RenderResult<PhysicalDeviceChoice> check_device(const Config& config, const DeviceQueries& device,
                                                const VkPhysicalDeviceFeatures& required_features,
                                                const std::array<FormatRequirement, 12>& formats) {
  PhysicalDeviceChoice choice;
  choice.physical_device = device.handle();
  choice.properties = device.properties();

  choice.features = device.features();
  if (!has_features(choice.features, required_features))
    return ostrel::Err{not_suitable("Device is missing a required feature")};

  choice.memory_properties = device.memory_properties();
  // Only device-local heaps count toward the memory requirement. Example: an 8 GiB device-local
  // heap plus a 16 GiB host heap gives local = 8 GiB, so a config that needs 10 GiB rejects the
  // device. The bound also stops at VK_MAX_MEMORY_HEAPS, the size of memoryHeaps.
  uint64_t local = 0;
  for (uint32_t i = 0; i < choice.memory_properties.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i) {
    const VkMemoryHeap& heap = choice.memory_properties.memoryHeaps[i];
    if (heap.flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) local += heap.size;
  }
  if (local < config.gpu_memory_required) return ostrel::Err{not_suitable("Not enough memory")};

  std::vector<QueueFamilyFacts> families = device.queue_families();
  choice.families = OSTREL_TRY(choose_queue_families(families));

  std::vector<VkExtensionProperties> offered;
  VkResult r = device.extensions(offered);
  if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
  // Only the swapchain extension, at kSwapchainRevision or later, is required. The text names each
  // missing entry with a ' missing' suffix and is empty when nothing is missing.
  std::string missing =
      setup::missing_extensions_text(offered, {{kSwapchainExtension, kSwapchainRevision}}, " missing");
  if (!missing.empty()) return ostrel::Err{RenderError::from_kind(RenderErrorKind::missing_extensions(missing))};
  choice.extensions = {kSwapchainExtension};

  if (choice.properties.limits.maxColorAttachments == 0)
    return ostrel::Err{not_suitable("Not enough color attachments available")};
  if (choice.properties.limits.maxFramebufferLayers == 0)
    return ostrel::Err{not_suitable("Not enough framebuffer layers")};

  // Each row is tested in all three columns against the device's own format properties. The first
  // column whose required bits are not all present rejects the device, and the message names the
  // format, the column, the bits wanted and the bits the device has.
  for (const FormatRequirement& row : formats) {
    VkFormatProperties have = device.format_properties(row.format);
    struct Column {
      VkFormatFeatureFlags required;
      VkFormatFeatureFlags have;
      const char* where;
    };
    const Column columns[] = {{row.linear, have.linearTilingFeatures, " in linear tiling for "},
                              {row.optimal, have.optimalTilingFeatures, " in optimal tiling for "},
                              {row.buffer, have.bufferFeatures, " in buffers for "}};
    for (const Column& c : columns) {
      // Subset test, so a required value of 0 always passes. Example: D32_SFLOAT needs
      // DEPTH_STENCIL_ATTACHMENT in optimal tiling, and optimalTilingFeatures without that bit
      // fails here even if it has other bits.
      if ((c.have & c.required) != c.required)
        return ostrel::Err{not_suitable("Device does not support format " + vk_format_name(row.format) + c.where +
                                        vk_format_features_name(c.required) + " (supports " +
                                        vk_format_features_name(c.have) + ")")};
    }
  }
  return choice;
}

std::vector<std::string> report_lines(const PhysicalDeviceChoice& choice) {
  std::vector<std::string> lines;
  lines.push_back(std::string("Using Graphics device: ") + choice.properties.deviceName);
  const QueueFamilies& q = choice.families;
  lines.push_back(ostrel::cat("Graphics Queues: Graphics(", q.graphics.family, "[", q.graphics.index, "]), Present(",
                              q.present.family, "[", q.present.index, "]), Transfer(", q.transfer.family, "[",
                              q.transfer.index, "])"));
  const VkPhysicalDeviceMemoryProperties& m = choice.memory_properties;
  for (uint32_t i = 0; i < m.memoryHeapCount && i < VK_MAX_MEMORY_HEAPS; ++i) {
    const VkMemoryHeap& heap = m.memoryHeaps[i];
    // Sizes are shown in whole MB, truncated: 8589934592 bytes prints as 8192MB, and a heap under
    // 1 MB prints as 0MB.
    lines.push_back(ostrel::cat("Heap type ", i, " = ", heap.size / 1048576, "MB - ",
                                (heap.flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) ? "Device Local" : "Shared with Host"));
  }
  // Words appear in this table's order. Bits missing from the table print nothing, so a type with
  // none of these bits ends in ' - '.
  static const struct {
    VkMemoryPropertyFlags bit;
    const char* word;
  } kWords[] = {{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, "DeviceLocal "},
                {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, "HostVisible "},
                {VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, "HostCoherent "},
                {VK_MEMORY_PROPERTY_HOST_CACHED_BIT, "HostCached "},
                {VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, "LazilyAllocated "}};
  for (uint32_t i = 0; i < m.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
    const VkMemoryType& t = m.memoryTypes[i];
    std::string line = ostrel::cat("Memory type ", i, " on heap ", t.heapIndex, " - ");
    for (const auto& w : kWords)
      if (t.propertyFlags & w.bit) line += w.word;
    lines.push_back(std::move(line));
  }
  return lines;
}

RenderResult<PhysicalDeviceChoice> choose_physical_device(const Config& config,
                                                          const std::vector<const DeviceQueries*>& devices) {
  // The first passing device wins and later passing devices are ignored. Every device is still
  // checked, so each rejection reason reaches the log.
  std::optional<PhysicalDeviceChoice> chosen;
  const VkPhysicalDeviceFeatures required = required_device_features();
  for (const DeviceQueries* d : devices) {
    auto checked = check_device(config, *d, required, required_formats());
    if (!checked.ok()) {
      OSTREL_INFO(kTarget, checked.error().display());
      continue;
    }
    if (!chosen) chosen = std::move(checked).value();
  }
  // An empty device list and a list where no device passes both end here.
  if (!chosen) return ostrel::Err{RenderError::from_kind(RenderErrorKind::no_suitable_device())};
  for (const std::string& line : report_lines(*chosen)) OSTREL_INFO(kTarget, line);
  return std::move(*chosen);
}

RenderResult<PhysicalDeviceChoice> choose_physical_device(const Config& config, const InstanceRef& instance,
                                                          VkSurfaceKHR surface) {
  const std::vector<VkPhysicalDevice> handles =
      OSTREL_TRY(enumerate<VkPhysicalDevice>(vkEnumeratePhysicalDevices, instance->handle()));
  // The pointers passed below point into this vector, so it must outlive that call. They are taken
  // only after every element is in place, so no reallocation can move them.
  std::vector<VulkanDeviceQueries> queries;
  queries.reserve(handles.size());
  for (VkPhysicalDevice h : handles) queries.emplace_back(h, surface);
  std::vector<const DeviceQueries*> pointers;
  for (const auto& q : queries) pointers.push_back(&q);
  return choose_physical_device(config, pointers);
}

}  // namespace ostrel_render::physical
