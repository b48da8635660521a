/*
 * Fills a Vulkan sampler description with fixed linear filtering and edge clamping. Only the
 * mipmap mode, the anisotropy, the maximum level of detail and the coordinate normalisation come
 * from the settings.
 */
#include "ostrel/render/sampler_info.hpp"

namespace ostrel_render {

VkSamplerCreateInfo sampler_create_info(const SamplerSettings& settings) {
  VkSamplerCreateInfo s{};
  s.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  s.flags = 0;
  s.magFilter = VK_FILTER_LINEAR;
  s.minFilter = VK_FILTER_LINEAR;
  s.mipmapMode = settings.mipmap_mode;
  s.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  s.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  s.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  s.mipLodBias = 0.0f;
  // Anisotropy is on exactly when a maximum is given; without one, the maximum falls back to 1.0.
  s.anisotropyEnable = settings.max_anisotropy ? VK_TRUE : VK_FALSE;
  s.maxAnisotropy = settings.max_anisotropy.value_or(1.0f);
  s.compareEnable = VK_FALSE;
  s.compareOp = VK_COMPARE_OP_NEVER;
  s.minLod = 0.0f;
  s.maxLod = settings.max_lod;
  s.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
  s.unnormalizedCoordinates = settings.unnormalized_coordinates ? VK_TRUE : VK_FALSE;
  return s;
}

}  // namespace ostrel_render
