// Sampler descriptions from the few values that differ between our samplers.
// Everything else is what they all use: linear magnification and
// minification, clamp to edge on every axis, no level-of-detail bias, no
// depth comparison, level 0 as the finest level, an opaque white border.
#pragma once

#include <optional>

#include "ostrel/render/vk.hpp"

namespace ostrel_render {

struct SamplerSettings {
  VkSamplerMipmapMode mipmap_mode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
  // Absent: no anisotropic filtering (maxAnisotropy 1).
  std::optional<float> max_anisotropy{};
  float max_lod = 0.0f;
  bool unnormalized_coordinates = false;
};

// The complete create info (sType set, no pNext, no flags), e.g.
// sampler_create_info({.max_lod = 1.0f}).
VkSamplerCreateInfo sampler_create_info(const SamplerSettings& settings);

}  // namespace ostrel_render
