/*
 * Parses DDS texture files and works out the byte sizes of their levels and layers. read takes the
 * fixed header from a ByteSource, then the DX10 extension when the FourCC says so, then everything
 * left as pixel data; parse does the same from a byte span. The format is resolved DXGI-first: a
 * DX10 header or one of a few legacy FourCCs gives a DXGI code, and otherwise a D3D format is
 * matched from the FourCC table or the channel masks. storage turns the format into bytes per
 * block or bits per pixel, and that drives level0_size, the per-level chain, layer_size and
 * finally the slices layer_bytes returns.
 */
#include "ostrel/render/assets/dds.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ostrel_render::dds {
namespace {

// level_sizes gives up beyond this many levels, so the size vector and the sums stay small
// whatever mip count a header claims.
constexpr uint32_t kMaxLevels = 64;  // beyond any real chain; keeps the size sums bounded

uint32_t u32_at(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);  // little-endian host (the codec checks this)
  return v;
}

// Puts the first character in the lowest byte, so the code equals u32_at of the same four
// characters. d3d_format compares the FourCC field this way.
uint32_t four_cc_code(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// Multiplication that clamps to the largest uint64_t instead of wrapping; a == 0 gives 0.
// Oversized header values therefore end as the maximum size rather than a small wrong one.
uint64_t sat_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}
uint64_t sat_add(uint64_t a, uint64_t b) {
  // Addition that clamps to the largest uint64_t in the same way as sat_mul.
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

DdsError invalid(std::string what) { return DdsError::from_kind(DdsErrorKind::invalid_field(std::move(what))); }

// DXGI codes read accepts: 0 to 115 and 130 to 132. Any other code is an invalid field.
bool known_dxgi(uint32_t f) { return f <= 115 || (f >= 130 && f <= 132); }

// One uncompressed layout: total bits per pixel, whether it carries alpha, and the four channel
// masks.
struct MaskRow {
  D3DFormat format;
  uint32_t bits;
  bool alpha;
  uint32_t r, g, b, a;
};
// Uncompressed RGB layouts, told apart by bit count, masks and whether an
// alpha mask is in use.
constexpr MaskRow kRgbRows[] = {
    {D3DFormat::A8B8G8R8, 32, true, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {D3DFormat::X8B8G8R8, 32, false, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {D3DFormat::A8R8G8B8, 32, true, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {D3DFormat::X8R8G8B8, 32, false, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {D3DFormat::G16R16, 32, false, 0x0000FFFF, 0xFFFF0000, 0, 0},
    {D3DFormat::A2B10G10R10, 32, true, 0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000},
    {D3DFormat::A2R10G10B10, 32, true, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
    {D3DFormat::R8G8B8, 24, false, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {D3DFormat::A1R5G5B5, 16, true, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {D3DFormat::X1R5G5B5, 16, false, 0x7C00, 0x03E0, 0x001F, 0},
    {D3DFormat::R5G6B5, 16, false, 0xF800, 0x07E0, 0x001F, 0},
    {D3DFormat::A4R4G4B4, 16, true, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {D3DFormat::X4R4G4B4, 16, false, 0x0F00, 0x00F0, 0x000F, 0},
    {D3DFormat::A8R3G3B2, 16, true, 0x00E0, 0x001C, 0x0003, 0xFF00},
};

struct FourCcRow {
  uint32_t code;
  D3DFormat format;
};
// FourCC codes of the legacy D3D formats. Text codes are packed with four_cc_code; numeric entries
// are compared as the raw 32-bit value of the FourCC field.
const FourCcRow kFourCcRows[] = {
    {four_cc_code("DXT1"), D3DFormat::DXT1}, {four_cc_code("DXT2"), D3DFormat::DXT2},
    {four_cc_code("DXT3"), D3DFormat::DXT3}, {four_cc_code("DXT4"), D3DFormat::DXT4},
    {four_cc_code("DXT5"), D3DFormat::DXT5}, {four_cc_code("RGBG"), D3DFormat::R8G8_B8G8},
    {four_cc_code("GRGB"), D3DFormat::G8R8_G8B8}, {four_cc_code("UYVY"), D3DFormat::UYVY},
    {four_cc_code("YUY2"), D3DFormat::YUY2}, {36, D3DFormat::A16B16G16R16},
    {110, D3DFormat::Q16W16V16U16}, {111, D3DFormat::R16F},
    {112, D3DFormat::G16R16F}, {113, D3DFormat::A16B16G16R16F},
    {114, D3DFormat::R32F}, {115, D3DFormat::G32R32F},
    {116, D3DFormat::A32B32G32R32F}, {117, D3DFormat::CXV8U8},
};

}  // namespace

// The enum's underlying value indexes this array, so the enumerators and these names must stay in
// the same order.
std::string_view d3d_format_name(D3DFormat f) {
  static constexpr std::string_view kNames[] = {
      "A8B8G8R8", "G16R16", "A2B10G10R10", "A1R5G5B5", "R5G6B5", "A8", "A8R8G8B8", "X8R8G8B8", "X8B8G8R8",
      "A2R10G10B10", "R8G8B8", "X1R5G5B5", "A4R4G4B4", "X4R4G4B4", "A8R3G3B2", "A8L8", "L16", "L8", "A4L4",
      "DXT1", "DXT3", "DXT5", "R8G8_B8G8", "G8R8_G8B8", "A16B16G16R16", "Q16W16V16U16", "R16F", "G16R16F",
      "A16B16G16R16F", "R32F", "G32R32F", "A32B32G32R32F", "DXT2", "DXT4", "UYVY", "YUY2", "CXV8U8"};
  return kNames[static_cast<size_t>(f)];
}

// Pixel sizes of the uncompressed D3D formats. The DXT, UYVY, YUY2 and the two RGBG-style packed
// formats fall to the default and give none.
std::optional<uint32_t> d3d_bits_per_pixel(D3DFormat f) {
  switch (f) {
    case D3DFormat::A8B8G8R8: case D3DFormat::G16R16: case D3DFormat::A2B10G10R10: case D3DFormat::A8R8G8B8:
    case D3DFormat::X8R8G8B8: case D3DFormat::X8B8G8R8: case D3DFormat::A2R10G10B10: case D3DFormat::G16R16F:
    case D3DFormat::R32F:
      return 32;
    case D3DFormat::R8G8B8:
      return 24;
    case D3DFormat::A1R5G5B5: case D3DFormat::R5G6B5: case D3DFormat::X1R5G5B5: case D3DFormat::A4R4G4B4:
    case D3DFormat::X4R4G4B4: case D3DFormat::A8R3G3B2: case D3DFormat::A8L8: case D3DFormat::L16:
    case D3DFormat::R16F: case D3DFormat::CXV8U8:
      return 16;
    case D3DFormat::A8: case D3DFormat::L8: case D3DFormat::A4L4:
      return 8;
    case D3DFormat::A16B16G16R16: case D3DFormat::Q16W16V16U16: case D3DFormat::A16B16G16R16F:
    case D3DFormat::G32R32F:
      return 64;
    case D3DFormat::A32B32G32R32F:
      return 128;
    default:
      return std::nullopt;
  }
}

// Block formats give bytes per 4x4 block with 0 bits per pixel; the others give bits per pixel
// with 0 block bytes. For example, 72 gives {8, 0} and 28 gives {0, 32}. Unlisted codes, 0
// included, give none.
std::optional<FormatStorage> dxgi_storage(uint32_t f) {
  if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) return FormatStorage{8, 0};     // BC1, BC4
  if ((f >= 73 && f <= 78) || (f >= 82 && f <= 84) || (f >= 94 && f <= 99)) return FormatStorage{16, 0};  // BC2, BC3, BC5, BC6H, BC7
  if (f >= 1 && f <= 4) return FormatStorage{0, 128};
  if (f >= 5 && f <= 8) return FormatStorage{0, 96};
  if (f >= 9 && f <= 22) return FormatStorage{0, 64};
  if (f >= 23 && f <= 47) return FormatStorage{0, 32};
  if (f >= 48 && f <= 60) return FormatStorage{0, 16};
  if (f >= 61 && f <= 65) return FormatStorage{0, 8};
  if (f == 67) return FormatStorage{0, 32};  // R9G9B9E5_SHAREDEXP
  if (f >= 85 && f <= 86) return FormatStorage{0, 16};
  if (f >= 87 && f <= 93) return FormatStorage{0, 32};
  if (f == 115) return FormatStorage{0, 16};  // B4G4R4A4_UNORM
  return std::nullopt;
}

// Reads exactly kHeaderBytes first, so a file shorter than the header fails with the source's I/O
// error. The magic is checked before any field is used.
ostrel::Result<Dds, DdsError> Dds::read(ByteSource& source) {
  uint8_t head[kHeaderBytes];
  if (auto r = source.read_exact(head); !r.ok()) return ostrel::Err{DdsError(std::move(r).error())};
  if (std::memcmp(head, "DDS ", 4) != 0) return ostrel::Err{DdsError::from_kind(DdsErrorKind::bad_magic_number())};

  Dds d;
  Header& h = d.header_;
  // Field offsets count from just after the magic; the bytes between offsets 28 and 72 are not
  // read.
  const uint8_t* p = head + 4;
  h.size = u32_at(p + 0);
  h.flags = u32_at(p + 4);
  h.height = u32_at(p + 8);
  h.width = u32_at(p + 12);
  h.pitch_or_linear_size = u32_at(p + 16);
  h.depth = u32_at(p + 20);
  h.mip_map_count = u32_at(p + 24);
  PixelFormat& pf = h.pixel_format;
  pf.size = u32_at(p + 72);
  pf.flags = u32_at(p + 76);
  std::memcpy(pf.four_cc.data(), p + 80, 4);
  pf.rgb_bit_count = u32_at(p + 84);
  pf.r_mask = u32_at(p + 88);
  pf.g_mask = u32_at(p + 92);
  pf.b_mask = u32_at(p + 96);
  pf.a_mask = u32_at(p + 100);
  h.caps = u32_at(p + 104);
  h.caps2 = u32_at(p + 108);
  h.caps3 = u32_at(p + 112);
  h.caps4 = u32_at(p + 116);
  // Only the two structure sizes are checked here. Width, height, counts and flags are taken as
  // they stand and judged later by the size queries and the layout planner.
  if (h.size != 124) return ostrel::Err{invalid("header size " + std::to_string(h.size))};
  if (pf.size != 32) return ostrel::Err{invalid("pixel format size " + std::to_string(pf.size))};

  // The extension is present only when the FourCC flag is set and the code is "DX10". It directly
  // follows the header, so data_ then starts after it.
  if ((pf.flags & kDdpfFourCC) != 0 && std::memcmp(pf.four_cc.data(), "DX10", 4) == 0) {
    uint8_t ext[kDx10Bytes];
    if (auto r = source.read_exact(ext); !r.ok()) return ostrel::Err{DdsError(std::move(r).error())};
    // The five 32-bit words in file order; array_size, one of them, later becomes layer_count.
    Dx10Header x{u32_at(ext), u32_at(ext + 4), u32_at(ext + 8), u32_at(ext + 12), u32_at(ext + 16)};
    if (!known_dxgi(x.dxgi_format)) return ostrel::Err{invalid("DXGI format " + std::to_string(x.dxgi_format))};
    if (x.resource_dimension > 4)
      return ostrel::Err{invalid("resource dimension " + std::to_string(x.resource_dimension))};
    // Only the low three bits of misc_flags2 are checked, and they may not exceed 4.
    if ((x.misc_flags2 & 0x7) > 4) return ostrel::Err{invalid("alpha mode " + std::to_string(x.misc_flags2 & 0x7))};
    d.dx10_ = x;
  }
  auto rest = source.read_to_end();
  if (!rest.ok()) return ostrel::Err{DdsError(std::move(rest).error())};
  d.data_ = std::move(rest).value();
  return d;
}

namespace {
// A ByteSource over a span: each read copies up to out.size() bytes, advances past them and
// returns 0 once the span is used up.
class SpanSource final : public ByteSource {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<uint8_t> out) override {
    size_t n = std::min(out.size(), bytes_.size());
    if (n > 0) std::memcpy(out.data(), bytes_.data(), n);
    bytes_ = bytes_.subspan(n);
    return n;
  }

 private:
  std::span<const uint8_t> bytes_;
};
}  // namespace

ostrel::Result<Dds, DdsError> Dds::parse(std::span<const uint8_t> bytes) {
  SpanSource s(bytes);
  return read(s);
}

// The depth and mip count fields count only when their flag is set. For example, a mip_map_count
// of 10 without kDdsdMipMapCount gives 1.
uint32_t Dds::depth() const { return (header_.flags & kDdsdDepth) != 0 ? header_.depth : 1; }
uint32_t Dds::mip_map_count() const { return (header_.flags & kDdsdMipMapCount) != 0 ? header_.mip_map_count : 1; }
// Without a DX10 header there is one layer; a DX10 array_size is passed through unchanged, 0
// included.
uint32_t Dds::layer_count() const { return dx10_ ? dx10_->array_size : 1; }

// The DX10 code wins. Without it, only the DXT1/3/5 and ATI1/2 FourCCs map to a DXGI code, with
// DXT1/3/5 mapped to their sRGB variants. Any other FourCC, or none, gives no DXGI format and
// leaves the D3D path to storage.
std::optional<uint32_t> Dds::dxgi_format() const {
  if (dx10_) return dx10_->dxgi_format;
  const PixelFormat& pf = header_.pixel_format;
  if ((pf.flags & kDdpfFourCC) == 0) return std::nullopt;
  auto is = [&](const char* code) { return std::memcmp(pf.four_cc.data(), code, 4) == 0; };
  if (is("DXT1")) return 72u;  // BC1_UNORM_SRGB
  if (is("DXT3")) return 75u;  // BC2_UNORM_SRGB
  if (is("DXT5")) return 78u;  // BC3_UNORM_SRGB
  if (is("ATI1")) return 80u;  // BC4_UNORM
  if (is("ATI2")) return 83u;  // BC5_UNORM
  return std::nullopt;
}

// With the FourCC flag set, only the table is searched and masks are ignored. Without it, the RGB,
// luminance and alpha-only flags are tried in that order, and the first one set decides.
std::optional<D3DFormat> Dds::d3d_format() const {
  const PixelFormat& pf = header_.pixel_format;
  if ((pf.flags & kDdpfFourCC) != 0) {
    uint32_t code = u32_at(reinterpret_cast<const uint8_t*>(pf.four_cc.data()));
    for (const FourCcRow& row : kFourCcRows)
      if (row.code == code) return row.format;
    return std::nullopt;
  }
  // Either alpha flag counts, so luminance rows and RGB rows see the same notion of alpha.
  const bool alpha = (pf.flags & (kDdpfAlphaPixels | kDdpfAlpha)) != 0;
  if ((pf.flags & kDdpfRgb) != 0) {
    for (const MaskRow& row : kRgbRows)
      if (row.bits == pf.rgb_bit_count && row.alpha == alpha && row.r == pf.r_mask && row.g == pf.g_mask &&
          row.b == pf.b_mask && (!row.alpha || row.a == pf.a_mask))
        return row.format;
    return std::nullopt;
  }
  if ((pf.flags & kDdpfLuminance) != 0) {
    if (pf.rgb_bit_count == 8) {
      if (alpha && pf.r_mask == 0x0F && pf.a_mask == 0xF0) return D3DFormat::A4L4;
      if (!alpha && pf.r_mask == 0xFF) return D3DFormat::L8;
    }
    if (pf.rgb_bit_count == 16) {
      if (alpha && pf.r_mask == 0xFF && pf.a_mask == 0xFF00) return D3DFormat::A8L8;
      if (!alpha && pf.r_mask == 0xFFFF) return D3DFormat::L16;
    }
    return std::nullopt;
  }
  if ((pf.flags & kDdpfAlpha) != 0 && pf.rgb_bit_count == 8 && pf.a_mask == 0xFF) return D3DFormat::A8;
  return std::nullopt;
}

// When a DXGI code exists, its storage is returned even when it is none; there is no D3D fallback.
// DXT1/3/5 are caught there as DXGI codes, so only DXT2 and DXT4 reach the block cases below.
std::optional<FormatStorage> Dds::storage() const {
  if (auto dxgi = dxgi_format()) return dxgi_storage(*dxgi);
  if (auto d3d = d3d_format()) {
    switch (*d3d) {
      case D3DFormat::DXT1: return FormatStorage{8, 0};
      case D3DFormat::DXT2: case D3DFormat::DXT3: case D3DFormat::DXT4: case D3DFormat::DXT5:
        return FormatStorage{16, 0};
      default:
        if (auto bpp = d3d_bits_per_pixel(*d3d)) return FormatStorage{0, *bpp};
    }
  }
  return std::nullopt;
}

// A linear-size flag makes the header value the answer verbatim. Otherwise, BC1 at 100x60 gives a
// pitch of 25 blocks times 8 bytes and 15 block rows, so 200 x 15 = 3000. A 24-bit 100x60 image
// gives a pitch of 300 and 60 rows, so 18000.
std::optional<uint64_t> Dds::level0_size() const {
  if ((header_.flags & kDdsdLinearSize) != 0) return header_.pitch_or_linear_size;
  auto st = storage();
  const uint64_t w = header_.width, h = header_.height;
  uint64_t pitch, rows = h;
  if (st && st->block_bytes != 0) {
    pitch = (w + 3) / 4 * st->block_bytes;
    rows = (h + 3) / 4;
  } else if (st && st->bits_per_pixel != 0) {
    pitch = (w * st->bits_per_pixel + 7) / 8;
  } else if ((header_.flags & kDdsdPitch) != 0) {
    pitch = header_.pitch_or_linear_size;
  } else if (header_.pixel_format.rgb_bit_count != 0) {
    pitch = (uint64_t{header_.pixel_format.rgb_bit_count} * w + 7) / 8;
  } else {
    return std::nullopt;
  }
  // Saturation keeps absurd dimensions from wrapping; layer_bytes then fails with short_file.
  return sat_mul(sat_mul(pitch, rows), depth());
}

// The floor of the level chain: one block, one pixel rounded up to whole bytes, or 1 when the
// storage is unknown.
uint64_t Dds::min_level_size() const {
  auto st = storage();
  if (st && st->block_bytes != 0) return st->block_bytes;
  if (st && st->bits_per_pixel != 0) return (st->bits_per_pixel + 7) / 8;
  return 1;
}

// Each level is a quarter of the one before, floored at min_level_size. For BC1 starting at 3000
// bytes this gives 3000, 750, 187, 46, 11, then 8. A flagged mip count of 0 gives an empty list
// and a layer size of 0.
std::optional<std::vector<uint64_t>> Dds::level_sizes() const {
  auto s0 = level0_size();
  uint32_t m = mip_map_count();
  if (!s0 || m > kMaxLevels) return std::nullopt;
  std::vector<uint64_t> sizes;
  sizes.reserve(m);
  uint64_t s = *s0;
  for (uint32_t k = 0; k < m; ++k) {
    sizes.push_back(s);
    s = std::max(s / 4, min_level_size());
  }
  return sizes;
}

// The sum of the level sizes, saturating; it is none whenever level_sizes is none.
std::optional<uint64_t> Dds::layer_size() const {
  auto sizes = level_sizes();
  if (!sizes) return std::nullopt;
  uint64_t total = 0;
  for (uint64_t s : *sizes) total = sat_add(total, s);
  return total;
}

// Layer i is the i-th run of layer_size bytes in data_. For example, with a layer size of 4000,
// layer 2 is bytes 8000 to 12000 and needs at least 12000 data bytes. A saturated begin or end
// always exceeds the data and gives short_file.
ostrel::Result<std::span<const uint8_t>, DdsError> Dds::layer_bytes(uint32_t i) const {
  auto s = layer_size();
  if (!s) return ostrel::Err{DdsError::from_kind(DdsErrorKind::general("cannot tell the size of the texture's levels"))};
  uint64_t begin = sat_mul(i, *s), end = sat_add(begin, *s);
  if (end > data_.size()) return ostrel::Err{DdsError::from_kind(DdsErrorKind::short_file())};
  return std::span<const uint8_t>(data_).subspan(begin, *s);
}

}  // namespace ostrel_render::dds
