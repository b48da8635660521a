// Texture formats: DXGI formats and the legacy DDS formats to Vulkan
// formats. Each mapping first writes the TRACE record
// "Looking to match format <name>" (target ostrel_render::format).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/render/assets/dds.hpp"
#include "ostrel/render/vk.hpp"

namespace ostrel_render::format {

// "BC7_UNORM", "R8G8B8A8_UNORM_SRGB", ...; "DXGI_FORMAT(<n>)" for a number
// without a name here.
std::string dxgi_name(uint32_t dxgi_format);

struct Mapped {
  VkFormat format;
  VkComponentMapping components;
};

// The Vulkan format of the same components, widths and numeric type, with
// an identity mapping; nothing for the formats we do not take (TYPELESS,
// packed 10-bit and 11-bit, video and palette formats among them).
std::optional<VkFormat> from_dxgi(uint32_t dxgi_format);

// A8B8G8R8 and A8R8G8B8 (both read as sRGB; the second with red and blue
// swapped by the mapping); nothing for every other legacy format.
std::optional<Mapped> from_d3d(dds::D3DFormat d3d_format);

}  // namespace ostrel_render::format
