/*
 * Builds a DDS file in memory from the 124-byte header, whose pixel format names the DX10
 * extension, then the 20-byte extended header with the DXGI format, cube flag and array size, then
 * the caller's level bytes. Every header word goes out little-endian through put32, so the host
 * byte order does not matter.
 */
#include "ostrel/texgen/dds_writer.hpp"

#include <algorithm>

namespace ostrel_tools::texgen {
namespace {

constexpr uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPixelFormat = 0x1000, kMipMapCount = 0x20000,
                   kLinearSize = 0x80000;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2Cubemap = 0x200, kCaps2AllFaces = 0xFC00;
constexpr uint32_t kDimensionTexture2D = 3, kMiscTextureCube = 0x4;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool is_block_compressed(DxgiFormat f) {
  return f != DxgiFormat::R8G8B8A8_UNORM && f != DxgiFormat::R8G8B8A8_UNORM_SRGB && f != DxgiFormat::R8_UNORM;
}

uint32_t block_bytes(DxgiFormat f) {
  switch (f) {
    case DxgiFormat::BC1_UNORM:
    case DxgiFormat::BC1_UNORM_SRGB:
    case DxgiFormat::BC4_UNORM:
      return 8;
    case DxgiFormat::BC7_UNORM:
    case DxgiFormat::BC7_UNORM_SRGB:
      return 16;
    // Bytes per texel of the uncompressed formats.
    case DxgiFormat::R8_UNORM:
      return 1;
    default:
      return 4;
  }
}

}  // namespace

uint32_t dds_level_size(DxgiFormat format, uint32_t width, uint32_t height) {
  if (!is_block_compressed(format)) return width * height * block_bytes(format);
  // Block formats round each side up to whole 4x4 blocks, at least one even for a zero side: a 5x3
  // BC7 level is 2x1 blocks, which is 32 bytes.
  return std::max(1u, (width + 3) / 4) * std::max(1u, (height + 3) / 4) * block_bytes(format);
}

std::vector<uint8_t> write_dds(const DdsDescription& d, const std::vector<std::vector<std::vector<uint8_t>>>& levels) {
  std::vector<uint8_t> out;
  out.insert(out.end(), {'D', 'D', 'S', ' '});
  put32(out, 124);
  put32(out, kCaps | kHeight | kWidth | kPixelFormat | kMipMapCount | kLinearSize);
  put32(out, d.height);
  put32(out, d.width);
  // The linear-size field holds only the top level of one layer, as the kLinearSize flag declares.
  put32(out, dds_level_size(d.format, d.width, d.height));
  put32(out, 0);  // depth
  put32(out, d.mip_count);
  for (int i = 0; i < 11; ++i) put32(out, 0);  // reserved
  // Pixel format: only the FourCC "DX10", which points to the extended header.
  put32(out, 32);
  put32(out, kPfFourCC);
  out.insert(out.end(), {'D', 'X', '1', '0'});
  // The bit count and the four channel masks stay zero because the real format lives in the
  // extended header.
  for (int i = 0; i < 5; ++i) put32(out, 0);
  uint32_t caps = kCapsTexture;
  // Mip chains and cube maps need the complex cap, while a single-level plain texture carries only
  // the texture cap.
  if (d.mip_count > 1) caps |= kCapsComplex | kCapsMipMap;
  if (d.cube) caps |= kCapsComplex;
  put32(out, caps);
  put32(out, d.cube ? kCaps2Cubemap | kCaps2AllFaces : 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  // Extended header.
  put32(out, static_cast<uint32_t>(d.format));
  put32(out, kDimensionTexture2D);
  put32(out, d.cube ? kMiscTextureCube : 0);
  put32(out, d.cube ? 6 : 1);
  put32(out, 0);  // alpha mode unknown
  // Levels are concatenated with no padding, so the caller must order them layer by layer, from
  // the largest level down.
  for (const auto& layer : levels)
    for (const auto& level : layer) out.insert(out.end(), level.begin(), level.end());
  return out;
}

}  // namespace ostrel_tools::texgen
