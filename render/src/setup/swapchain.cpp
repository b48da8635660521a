/*
 * Chooses swapchain settings from what a surface offers, and creates and re-creates the swapchain.
 * SurfaceData::create queries capabilities, formats and present modes, and SurfaceData::choose
 * reduces them with the rank functions to an image count, a present mode and a format index.
 * Swapchain::create stores the device, surface, chosen data, extent and queue sharing, then calls
 * make and query_images. recreate re-reads only the capabilities, so the format and present mode
 * chosen at creation stay in force.
 */
#include "ostrel/render/setup/swapchain.hpp"

#include <algorithm>

#include "ostrel/base/log.hpp"
#include "ostrel/render/setup/enumerate.hpp"
#include "ostrel/render/setup/names.hpp"

namespace ostrel_render {

namespace {
constexpr const char* kTarget = "ostrel_render::renderer::surface_data";
constexpr uint32_t kUndefinedExtent = 0xFFFFFFFFu;
}  // namespace

// Higher rank is better; a rank of 0 marks a format that choose_surface_format never picks.
uint32_t format_rank(VkFormat format) {
  switch (format) {
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32: return 3;
    case VK_FORMAT_B8G8R8A8_SRGB: return 2;
    case VK_FORMAT_B8G8R8A8_UNORM: return 1;
    default: return 0;
  }
}

// Lower rank is better, so mailbox wins, then FIFO relaxed, then FIFO. Every other mode ranks 99
// and is taken only when nothing better is listed.
uint32_t present_mode_rank(VkPresentModeKHR mode) {
  switch (mode) {
    case VK_PRESENT_MODE_MAILBOX_KHR: return 1;
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return 2;
    case VK_PRESENT_MODE_FIFO_KHR: return 3;
    default: return 99;
  }
}

// Asks for three images within the surface's bounds, where a maxImageCount of 0 means no upper
// limit. Examples: min 2 and max 8 give 3; min 4 and max 8 give 4; min 2 and max 2 give 2.
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& c) {
  if (c.maxImageCount != 0) return std::max(c.minImageCount, std::min(3u, c.maxImageCount));
  return std::max(c.minImageCount, 3u);
}

VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> modes) {
  // An empty list falls back to FIFO, and ties keep the earlier mode. Example: {FIFO, IMMEDIATE,
  // MAILBOX} starts at FIFO (3), keeps it over IMMEDIATE (99) and ends at MAILBOX (1).
  if (modes.empty()) return VK_PRESENT_MODE_FIFO_KHR;
  VkPresentModeKHR best = modes.front();
  for (VkPresentModeKHR m : modes)
    if (present_mode_rank(m) < present_mode_rank(best)) best = m;
  return best;
}

std::optional<size_t> choose_surface_format(std::span<const VkSurfaceFormatKHR> formats) {
  std::optional<size_t> chosen;
  for (size_t i = 0; i < formats.size(); ++i) {
    uint32_t rank = format_rank(formats[i].format);
    if (rank == 0) continue;
    // The comparison is strictly greater, so among equal ranks the first listed format wins. The
    // result is nullopt when no format has a nonzero rank.
    if (!chosen || rank > format_rank(formats[*chosen].format)) chosen = i;
  }
  return chosen;
}

// True for sRGB-nonlinear surfaces whose format does no sRGB encoding itself, such as
// B8G8R8A8_UNORM or A2B10G10R10_UNORM_PACK32 with SRGB_NONLINEAR. B8G8R8A8_SRGB and every other
// color space give false.
bool surface_needs_gamma(const VkSurfaceFormatKHR& f) {
  if (f.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return false;
  return f.format != VK_FORMAT_B8G8R8A8_SRGB;
}

VkExtent2D swapchain_extent(const VkSurfaceCapabilitiesKHR& c, VkExtent2D window_size) {
  // When currentExtent is kUndefinedExtent in both dimensions, the size is taken from the window;
  // any other value is the size the surface requires.
  if (!(c.currentExtent.width == kUndefinedExtent && c.currentExtent.height == kUndefinedExtent))
    return c.currentExtent;
  VkExtent2D e;
  // The upper bound is raised to at least the minimum so clamp never gets hi < lo. Example: a
  // 5000x300 window with min 1x1 and max 4096x4096 gives 4096x300.
  e.width = std::clamp(window_size.width, c.minImageExtent.width, std::max(c.minImageExtent.width, c.maxImageExtent.width));
  e.height =
      std::clamp(window_size.height, c.minImageExtent.height, std::max(c.minImageExtent.height, c.maxImageExtent.height));
  return e;
}

RenderResult<SurfaceData> SurfaceData::choose(const VkSurfaceCapabilitiesKHR& capabilities,
                                              std::vector<VkSurfaceFormatKHR> formats,
                                              std::span<const VkPresentModeKHR> present_modes) {
  SurfaceData d;
  d.capabilities = capabilities;
  d.image_count = choose_image_count(capabilities);
  d.present_mode = choose_present_mode(present_modes);
  std::optional<size_t> index = choose_surface_format(formats);
  if (!index) return ostrel::Err{RenderError::from_kind(RenderErrorKind::no_suitable_surface_format())};
  // The index was computed before formats is moved in, and it stays valid because d.formats holds
  // the same elements in the same order.
  d.formats = std::move(formats);
  d.format_index = *index;
  d.surface_needs_gamma = ::ostrel_render::surface_needs_gamma(d.formats[*index]);
  return d;
}

RenderResult<SurfaceData> SurfaceData::create(VkPhysicalDevice physical, VkSurfaceKHR surface) {
  VkSurfaceCapabilitiesKHR caps{};
  OSTREL_TRY(vk_check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &caps)));

  std::vector<VkSurfaceFormatKHR> formats =
      OSTREL_TRY(enumerate<VkSurfaceFormatKHR>(vkGetPhysicalDeviceSurfaceFormatsKHR, physical, surface));
  const std::vector<VkPresentModeKHR> modes =
      OSTREL_TRY(enumerate<VkPresentModeKHR>(vkGetPhysicalDeviceSurfacePresentModesKHR, physical, surface));

  SurfaceData d = OSTREL_TRY(choose(caps, std::move(formats), modes));
  OSTREL_INFO(kTarget, "Surface format: ", vk_format_name(d.format().format));
  OSTREL_INFO(kTarget, "Surface color space: ", vk_color_space_name(d.format().colorSpace));
  return d;
}

std::pair<VkSharingMode, std::vector<uint32_t>> Swapchain::sharing(const QueueFamilies& families) {
  // When graphics and presentation use different families, concurrent sharing lists both; a single
  // shared family needs no list.
  if (families.graphics.family == families.present.family) return {VK_SHARING_MODE_EXCLUSIVE, {}};
  return {VK_SHARING_MODE_CONCURRENT, {families.graphics.family, families.present.family}};
}

RenderResult<DeviceChild<VkSwapchainKHR>> Swapchain::make(VkExtent2D extent, VkSurfaceTransformFlagBitsKHR transform,
                                                          VkSwapchainKHR old) const {
  VkSwapchainCreateInfoKHR info{};
  info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
  info.surface = surface_->handle();
  info.minImageCount = data_.image_count;
  info.imageFormat = data_.format().format;
  info.imageColorSpace = data_.format().colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  info.imageSharingMode = sharing_mode_;
  info.queueFamilyIndexCount = static_cast<uint32_t>(family_list_.size());
  info.pQueueFamilyIndices = family_list_.empty() ? nullptr : family_list_.data();
  info.preTransform = transform;
  info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
  info.presentMode = data_.present_mode;
  info.clipped = VK_TRUE;
  // recreate passes the current swapchain here, while create passes VK_NULL_HANDLE.
  info.oldSwapchain = old;
  VkSwapchainKHR handle = VK_NULL_HANDLE;
  VkResult r = vkCreateSwapchainKHR(device_->handle(), &info, nullptr, &handle);
  if (r != VK_SUCCESS) return ostrel::Err{RenderError::vulkan(r)};
  return DeviceChild<VkSwapchainKHR>(device_, handle);
}

RenderResult<std::vector<VkImage>> Swapchain::query_images(VkSwapchainKHR swapchain) const {
  return enumerate<VkImage>(vkGetSwapchainImagesKHR, device_->handle(), swapchain);
}

RenderResult<Swapchain> Swapchain::create(VkPhysicalDevice physical, const DeviceRef& device,
                                          const SurfaceRef& surface, const QueueFamilies& families,
                                          VkExtent2D window_size) {
  Swapchain s;
  s.device_ = device;
  s.surface_ = surface;
  s.data_ = OSTREL_TRY(SurfaceData::create(physical, surface->handle()));
  s.extent_ = swapchain_extent(s.data_.capabilities, window_size);
  std::tie(s.sharing_mode_, s.family_list_) = sharing(families);
  s.swapchain_ = OSTREL_TRY(s.make(s.extent_, s.data_.capabilities.currentTransform, VK_NULL_HANDLE));
  s.images_ = OSTREL_TRY(s.query_images(s.swapchain_.handle()));
  return s;
}

RenderResult<void> Swapchain::recreate(VkPhysicalDevice physical, VkExtent2D window_size) {
  VkSurfaceCapabilitiesKHR caps{};
  OSTREL_TRY(vk_check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface_->handle(), &caps)));
  data_.capabilities = caps;
  extent_ = swapchain_extent(caps, window_size);
  // If make fails, the current swapchain and its images are left as they were.
  DeviceChild<VkSwapchainKHR> fresh = OSTREL_TRY(make(extent_, caps.currentTransform, swapchain_.handle()));
  swapchain_ = std::move(fresh);  // the old swapchain is released here
  // The new swapchain has its own images, so the list is queried again.
  images_ = OSTREL_TRY(query_images(swapchain_.handle()));
  return {};
}

}  // namespace ostrel_render
