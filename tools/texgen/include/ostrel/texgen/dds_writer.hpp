// Writes DDS files with the extended (DX10) header: the 124-byte header, the
// 20-byte extended header, then the pixel data, layer block after layer
// block, each holding its mip levels from the largest down.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel_tools::texgen {

// DXGI format numbers the generator writes.
enum class DxgiFormat : uint32_t {
  R8G8B8A8_UNORM = 28,
  R8_UNORM = 61,
  R8G8B8A8_UNORM_SRGB = 29,
  BC1_UNORM = 71,
  BC1_UNORM_SRGB = 72,
  BC4_UNORM = 80,
  BC7_UNORM = 98,
  BC7_UNORM_SRGB = 99,
};

struct DdsDescription {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t mip_count = 1;
  DxgiFormat format = DxgiFormat::BC7_UNORM;
  // A cube map is written as six layer blocks (+X, -X, +Y, -Y, +Z, -Z), array
  // size 6, with the cube-map caps and the texture-cube flag set.
  bool cube = false;
};

// Bytes of the top level of one layer: compressed formats count 4x4 blocks.
uint32_t dds_level_size(DxgiFormat format, uint32_t width, uint32_t height);

// levels[layer][level]: the encoded bytes of each level of each layer.
std::vector<uint8_t> write_dds(const DdsDescription& desc, const std::vector<std::vector<std::vector<uint8_t>>>& levels);

}  // namespace ostrel_tools::texgen
