// Readable names of Vulkan values in the form log records and rejection
// texts use: the enumerator without its prefix ("B8G8R8A8_SRGB",
// "SRGB_NONLINEAR", "MAILBOX"), feature sets as "A | B" ("(empty)" for none).
#pragma once

#include <string>

#include "ostrel/render/vk.hpp"

namespace ostrel_render {

std::string vk_format_name(VkFormat format);
std::string vk_format_features_name(VkFormatFeatureFlags flags);
std::string vk_color_space_name(VkColorSpaceKHR space);
std::string vk_present_mode_name(VkPresentModeKHR mode);

}  // namespace ostrel_render
