// How a DDS file becomes a sampled image: its Vulkan format, the image's
// shape, the bytes staged for it and the copy regions of its levels, with
// every region checked to stay within the staged bytes before anything is
// created on the device.
#pragma once

#include <cstdint>
#include <vector>

#include "ostrel/base/result.hpp"
#include "ostrel/render/assets/dds.hpp"
#include "ostrel/render/assets/format.hpp"
#include "ostrel/render/error.hpp"

namespace ostrel_render::assets {

struct TextureLayout {
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkComponentMapping components{};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;       // of the image: always 1 (a 2D image)
  uint32_t mip_levels = 0;  // M
  uint32_t layers = 0;      // layer blocks in the file, L
  bool cube = false;
  uint64_t level0_size = 0;     // s0
  uint64_t min_level_size = 0;  // m
  uint64_t layer_size = 0;      // S = s0 + ... + s(M-1)
  uint64_t staged_size = 0;     // L x S, written to the staging buffer from byte 0
  // One region per level, as the staging copy records them: level k at
  // s0 + ... + s(k-1), six layers for a cube map.
  std::vector<VkBufferImageCopy> regions;
};

// The format choice: the DX10 or legacy-FourCC DXGI format through
// from_dxgi, else the recognised legacy format through from_d3d;
// UnsupportedFormat when neither gives a Vulkan format.
ostrel::Result<format::Mapped, RenderError> choose_format(const dds::Dds& file);

// The format choice, then the layout. Refused with DdsTexture: a depth or
// stencil format (no colour copy can fill it), a zero width or height, a mip count of 0 or above the full chain of the extent, level
// sizes the reader cannot give, pixel data shorter than L x S (ShortFile),
// and any copy region that would read beyond the L x S staged bytes (a cube
// map must hold six layer blocks of its levels).
ostrel::Result<TextureLayout, RenderError> plan_texture(const dds::Dds& file);

// What the device offers a texture, asked of the physical device before
// anything is created.
struct TextureDeviceSupport {
  uint32_t max_image_dimension_2d = 0;
  uint32_t max_image_dimension_cube = 0;
  // The optimal-tiling features of the texture's format.
  VkFormatFeatureFlags features = 0;
  // Whether the features tell transfer destinations at all (devices of
  // Vulkan 1.1 and later; a 1.0 device's formats all take copies).
  bool reports_transfer = false;
};

// The support of the device for the layout's image. Refused with DdsTexture:
// an extent beyond the device's largest 2D (or cube) image, a cube map that
// is not square, a format the device cannot sample, or one it cannot copy
// into.
ostrel::Result<void, RenderError> check_device_support(const TextureLayout& layout,
                                                        const TextureDeviceSupport& support);

// Depth and stencil formats (of the DXGI table: D16, D24S8, D32, D32S8).
bool is_depth_or_stencil(VkFormat format);

// Bytes the device reads for one layer of a w x h level of a format stored
// as `storage` (whole 4x4 blocks for compressed formats).
uint64_t level_bytes(const dds::FormatStorage& storage, uint32_t width, uint32_t height);

}  // namespace ostrel_render::assets
