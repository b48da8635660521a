// The surface's capabilities and the choices made from them (format, colour
// space, present mode, image count), and the swapchain. The choices are made
// once, with the first swapchain; a rebuild keeps them and takes only the new
// extent and transform.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ostrel/render/error.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/handles.hpp"
#include "ostrel/render/setup/queue_families.hpp"

namespace ostrel_render {

// Surface-format rank: A2B10G10R10_UNORM_PACK32 3, B8G8R8A8_SRGB 2,
// B8G8R8A8_UNORM 1; 0 for a format that is not acceptable.
uint32_t format_rank(VkFormat format);
// Present-mode rank, lowest wins: MAILBOX 1, FIFO_RELAXED 2, FIFO 3, any
// other 99.
uint32_t present_mode_rank(VkPresentModeKHR mode);
// With a maximum: max(min, min(3, max)); without one: max(min, 3).
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& capabilities);
// The lowest rank, the first listed among equals. A driver must offer FIFO,
// so an empty list gives FIFO.
VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> modes);
// The first acceptable format, replaced only by a later one of strictly
// higher rank; colour spaces play no part. None when nothing is acceptable.
std::optional<size_t> choose_surface_format(std::span<const VkSurfaceFormatKHR> formats);
// Whether the shaders writing the swapchain image must apply the sRGB
// transfer function themselves: in SRGB_NONLINEAR unless the format is
// B8G8R8A8_SRGB; never in another colour space.
bool surface_needs_gamma(const VkSurfaceFormatKHR& format);
// The surface's currentExtent when defined; otherwise (both members
// 0xFFFFFFFF, as on Wayland) the window's size clamped to the surface's
// minimum and maximum extents.
VkExtent2D swapchain_extent(const VkSurfaceCapabilitiesKHR& capabilities, VkExtent2D window_size);

struct SurfaceData {
  VkSurfaceCapabilitiesKHR capabilities{};
  std::vector<VkSurfaceFormatKHR> formats;
  size_t format_index = 0;
  uint32_t image_count = 0;
  VkPresentModeKHR present_mode = VK_PRESENT_MODE_FIFO_KHR;
  bool surface_needs_gamma = false;

  // Queries the surface and chooses (Vulkan on a failing query,
  // NoSuitableSurfaceFormat); logs the chosen format and colour space at
  // INFO (target ostrel_render::renderer::surface_data).
  static RenderResult<SurfaceData> create(VkPhysicalDevice physical, VkSurfaceKHR surface);
  // The choices from already queried values (no log).
  static RenderResult<SurfaceData> choose(const VkSurfaceCapabilitiesKHR& capabilities,
                                          std::vector<VkSurfaceFormatKHR> formats,
                                          std::span<const VkPresentModeKHR> present_modes);

  VkSurfaceFormatKHR format() const { return formats[format_index]; }
};

class Swapchain {
 public:
  // Chooses the surface data, creates the swapchain (extent: see
  // swapchain_extent, with the window's size in pixels) and gets its images.
  static RenderResult<Swapchain> create(VkPhysicalDevice physical, const DeviceRef& device, const SurfaceRef& surface,
                                        const QueueFamilies& families, VkExtent2D window_size);

  // After the device is idle: new capabilities and extent, a new swapchain
  // made with the old one as oldSwapchain, its images. A failing capability
  // query leaves the record unchanged; a failing creation keeps the old
  // swapchain and images; a failing image query keeps the new swapchain with
  // the old images (the frame loop ends on any of these).
  RenderResult<void> recreate(VkPhysicalDevice physical, VkExtent2D window_size);

  VkSwapchainKHR handle() const { return swapchain_.handle(); }
  // The swapchain's images (owned by the swapchain), in its order.
  const std::vector<VkImage>& images() const { return images_; }
  const SurfaceData& surface_data() const { return data_; }
  VkFormat format() const { return data_.format().format; }
  VkExtent2D extent() const { return extent_; }
  VkSharingMode sharing_mode() const { return sharing_mode_; }
  const std::vector<uint32_t>& queue_family_list() const { return family_list_; }

  // EXCLUSIVE without a list when graphics and present share a family;
  // otherwise CONCURRENT over [graphics family, present family].
  static std::pair<VkSharingMode, std::vector<uint32_t>> sharing(const QueueFamilies& families);

 private:
  Swapchain() = default;
  RenderResult<DeviceChild<VkSwapchainKHR>> make(VkExtent2D extent, VkSurfaceTransformFlagBitsKHR transform,
                                                 VkSwapchainKHR old) const;
  RenderResult<std::vector<VkImage>> query_images(VkSwapchainKHR swapchain) const;

  DeviceRef device_;
  SurfaceRef surface_;
  SurfaceData data_;
  VkSharingMode sharing_mode_ = VK_SHARING_MODE_EXCLUSIVE;
  std::vector<uint32_t> family_list_;
  VkExtent2D extent_{};
  // Declared last: destroyed before the surface and device it was made from.
  DeviceChild<VkSwapchainKHR> swapchain_;
  std::vector<VkImage> images_;
};

}  // namespace ostrel_render
