// Our DDS texture reader: the 124-byte header, the pixel format, the
// optional DX10 extended header, the legacy formats it can name, and the
// level sizes of the pixel data (layer blocks one after another, each with
// its mip levels from the largest down).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ostrel/base/result.hpp"
#include "ostrel/render/assets/zstd_stream.hpp"
#include "ostrel/render/error.hpp"

namespace ostrel_render::dds {

// Header flags.
inline constexpr uint32_t kDdsdPitch = 0x8, kDdsdMipMapCount = 0x20000, kDdsdLinearSize = 0x80000,
                          kDdsdDepth = 0x800000;
// Pixel-format flags.
inline constexpr uint32_t kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCC = 0x4, kDdpfRgb = 0x40,
                          kDdpfLuminance = 0x20000;
inline constexpr uint32_t kCaps2Cubemap = 0x200;

inline constexpr size_t kHeaderBytes = 128;  // magic and header
inline constexpr size_t kDx10Bytes = 20;

// The legacy (pre-DX10) formats the reader recognises from the FourCC or
// from the bit count and masks.
enum class D3DFormat : uint8_t {
  A8B8G8R8, G16R16, A2B10G10R10, A1R5G5B5, R5G6B5, A8, A8R8G8B8, X8R8G8B8, X8B8G8R8, A2R10G10B10, R8G8B8,
  X1R5G5B5, A4R4G4B4, X4R4G4B4, A8R3G3B2, A8L8, L16, L8, A4L4, DXT1, DXT3, DXT5, R8G8_B8G8, G8R8_G8B8,
  A16B16G16R16, Q16W16V16U16, R16F, G16R16F, A16B16G16R16F, R32F, G32R32F, A32B32G32R32F, DXT2, DXT4, UYVY,
  YUY2, CXV8U8,
};
std::string_view d3d_format_name(D3DFormat f);
// Bits per pixel of an uncompressed legacy format; nothing for the
// block-compressed and packed-YUV ones.
std::optional<uint32_t> d3d_bits_per_pixel(D3DFormat f);

struct PixelFormat {
  uint32_t size = 0;
  uint32_t flags = 0;
  std::array<char, 4> four_cc{};
  uint32_t rgb_bit_count = 0;
  uint32_t r_mask = 0, g_mask = 0, b_mask = 0, a_mask = 0;
};

struct Header {
  uint32_t size = 0;
  uint32_t flags = 0;
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t pitch_or_linear_size = 0;
  uint32_t depth = 0;
  uint32_t mip_map_count = 0;
  PixelFormat pixel_format;
  uint32_t caps = 0, caps2 = 0, caps3 = 0, caps4 = 0;
};

struct Dx10Header {
  uint32_t dxgi_format = 0;
  uint32_t resource_dimension = 0;
  uint32_t misc_flag = 0;
  uint32_t array_size = 0;
  uint32_t misc_flags2 = 0;
};

// What the reader knows of a format's storage: block-compressed formats by
// their 4x4 block size, the others by their bits per pixel.
struct FormatStorage {
  uint32_t block_bytes = 0;     // 8 or 16 for block-compressed formats, else 0
  uint32_t bits_per_pixel = 0;  // uncompressed formats, else 0
};
std::optional<FormatStorage> dxgi_storage(uint32_t dxgi_format);

class Dds {
 public:
  // Reads magic, header, pixel format, the DX10 header when the FourCC is
  // "DX10", then every remaining byte as pixel data. Stream failures are the
  // Io kind; a wrong magic number BadMagicNumber; a header or pixel-format
  // size other than 124 / 32, or an unknown DXGI format, resource dimension
  // or alpha mode, InvalidField.
  static ostrel::Result<Dds, DdsError> read(ByteSource& source);
  // The same over bytes in memory.
  static ostrel::Result<Dds, DdsError> parse(std::span<const uint8_t> bytes);

  const Header& header() const { return header_; }
  const std::optional<Dx10Header>& dx10() const { return dx10_; }
  const std::vector<uint8_t>& data() const { return data_; }

  uint32_t width() const { return header_.width; }
  uint32_t height() const { return header_.height; }
  // The header's depth with DDSD_DEPTH, else 1.
  uint32_t depth() const;
  // The header's count with DDSD_MIPMAPCOUNT, else 1.
  uint32_t mip_map_count() const;
  uint32_t caps2() const { return header_.caps2; }
  bool is_cube() const { return (header_.caps2 & kCaps2Cubemap) != 0; }
  // Number of layer blocks in the data: the DX10 array size, else 1.
  uint32_t layer_count() const;

  // The DX10 format, or the DXGI format a legacy FourCC stands for:
  // "DXT1" BC1_UNORM_SRGB, "DXT3" BC2_UNORM_SRGB, "DXT5" BC3_UNORM_SRGB,
  // "ATI1" BC4_UNORM, "ATI2" BC5_UNORM.
  std::optional<uint32_t> dxgi_format() const;
  // The legacy format recognised from the FourCC or the bit count and masks.
  std::optional<D3DFormat> d3d_format() const;

  // Size of the top level of one layer block (the linear size when the
  // header gives it, else from the format, the pitch or the bit count);
  // nothing when none of these can give it.
  std::optional<uint64_t> level0_size() const;
  // Smallest size of a level: the block size of block-compressed formats,
  // else whole bytes of one pixel, else 1.
  uint64_t min_level_size() const;
  // Level sizes of one layer block: s0, then max(s / 4, minimum).
  std::optional<std::vector<uint64_t>> level_sizes() const;
  // Bytes of one layer block (the sum of the level sizes).
  std::optional<uint64_t> layer_size() const;
  // Bytes i * S .. (i + 1) * S of the pixel data; ShortFile when the data
  // ends before, or when the sizes cannot be known (General).
  ostrel::Result<std::span<const uint8_t>, DdsError> layer_bytes(uint32_t i) const;

 // How the texture's format is stored (from the DXGI or legacy format).
  std::optional<FormatStorage> storage() const;

 private:

  Header header_;
  std::optional<Dx10Header> dx10_;
  std::vector<uint8_t> data_;
};

}  // namespace ostrel_render::dds
