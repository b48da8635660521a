/*
 * Plans how a DDS file becomes a sampled Vulkan image. plan_texture picks the format through
 * choose_format and validates the extent and mip count from the header. It then checks that the
 * per-layer level sizes fit the file's pixel data. Last, it builds one buffer-to-image copy region
 * per mip level. check_device_support is a separate step that takes the finished TextureLayout and
 * tests it against device limits and format features.
 */
#include "ostrel/render/assets/texture_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "ostrel/render/setup/names.hpp"

namespace ostrel_render::assets {
namespace {

RenderError dds_error(DdsErrorKind kind) { return RenderError(DdsError::from_kind(std::move(kind))); }

// Counts levels down to 1 x 1, which is 1 plus the number of times the larger side halves: 256 x
// 64 gives 9.
uint32_t full_chain(uint32_t w, uint32_t h) {
  uint32_t n = 1;
  for (uint32_t s = std::max(w, h); s > 1; s /= 2) ++n;
  return n;
}

}  // namespace

// Block formats round each side up to 4-texel blocks: 10 x 6 with 16-byte blocks is 3 * 2 * 16 =
// 96. Other formats round each row up to whole bytes: 5 texels at 24 bits make a 15-byte row.
uint64_t level_bytes(const dds::FormatStorage& st, uint32_t width, uint32_t height) {
  // Saturates instead of wrapping: a size that large never fits anywhere.
  unsigned __int128 n = st.block_bytes != 0
                            ? static_cast<unsigned __int128>((uint64_t{width} + 3) / 4) * ((uint64_t{height} + 3) / 4) * st.block_bytes
                            : static_cast<unsigned __int128>((uint64_t{width} * st.bits_per_pixel + 7) / 8) * height;
  return n > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(n);
}

// A DXGI code, when the file has one, decides alone; if it is unmapped, the D3D format is not
// tried. Only the D3D path can give a non-identity swizzle.
ostrel::Result<format::Mapped, RenderError> choose_format(const dds::Dds& file) {
  std::optional<format::Mapped> mapped;
  if (auto dxgi = file.dxgi_format()) {
    if (auto vk = format::from_dxgi(*dxgi))
      mapped = format::Mapped{*vk, {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                    VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY}};
  } else if (auto d3d = file.d3d_format()) {
    mapped = format::from_d3d(*d3d);
  }
  if (!mapped) return ostrel::Err{RenderError::from_kind(RenderErrorKind::unsupported_format())};
  return *mapped;
}

// Lists Vulkan's depth and stencil formats. plan_texture rejects them because its copy regions use
// only the color aspect.
bool is_depth_or_stencil(VkFormat f) {
  switch (f) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_X8_D24_UNORM_PACK32:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_S8_UINT:
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
      return true;
    default:
      return false;
  }
}

// Checks run in this order: size limit, square cube faces, sampling support, then copy support.
// The copy check is skipped when reports_transfer is false.
ostrel::Result<void, RenderError> check_device_support(const TextureLayout& t, const TextureDeviceSupport& d) {
  const uint32_t max = t.cube ? d.max_image_dimension_cube : d.max_image_dimension_2d;
  if (t.width > max || t.height > max)
    return ostrel::Err{dds_error(DdsErrorKind::invalid_field(
        "extent " + std::to_string(t.width) + " x " + std::to_string(t.height) + " beyond the device's largest " +
        (t.cube ? "cube map" : "2D image") + " of " + std::to_string(max)))};
  if (t.cube && t.width != t.height)
    return ostrel::Err{dds_error(DdsErrorKind::invalid_field("cube map extent " + std::to_string(t.width) + " x " +
                                                             std::to_string(t.height) + " is not square"))};
  if ((d.features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) == 0)
    return ostrel::Err{dds_error(
        DdsErrorKind::general("the device cannot sample textures of format " + vk_format_name(t.format)))};
  if (d.reports_transfer && (d.features & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) == 0)
    return ostrel::Err{dds_error(
        DdsErrorKind::general("the device cannot copy into textures of format " + vk_format_name(t.format)))};
  return {};
}

ostrel::Result<TextureLayout, RenderError> plan_texture(const dds::Dds& file) {
  format::Mapped mapped = OSTREL_TRY(choose_format(file));
  if (is_depth_or_stencil(mapped.format))
    return ostrel::Err{dds_error(DdsErrorKind::invalid_field("depth/stencil format " + vk_format_name(mapped.format) +
                                                             " for a texture"))};

  TextureLayout t;
  t.format = mapped.format;
  t.components = mapped.components;
  t.width = file.width();
  t.height = file.height();
  t.mip_levels = file.mip_map_count();
  t.layers = file.layer_count();
  t.cube = file.is_cube();
  if (t.width == 0 || t.height == 0)
    return ostrel::Err{dds_error(DdsErrorKind::invalid_field("extent " + std::to_string(t.width) + " x " +
                                                             std::to_string(t.height)))};
  // Vulkan takes between 1 and the full chain of levels; anything else in a
  // file would be an invalid image request, not a texture.
  if (t.mip_levels == 0 || t.mip_levels > full_chain(t.width, t.height))
    return ostrel::Err{dds_error(DdsErrorKind::invalid_field("mip-map count " + std::to_string(t.mip_levels)))};

  auto sizes = file.level_sizes();
  auto storage = file.storage();
  if (!sizes || !storage)
    return ostrel::Err{dds_error(DdsErrorKind::general("cannot tell the size of the texture's levels"))};
  // front() is taken as the size of level 0.
  t.level0_size = sizes->front();
  t.min_level_size = file.min_level_size();
  unsigned __int128 layer_size = 0;  // wide: sizes come from the file's header
  for (uint64_t s : *sizes) layer_size += s;
  // Divides the data size instead of multiplying by the layer count, so a huge header value cannot
  // overflow. With 0 layers the check is skipped and staged_size becomes 0.
  if (t.layers != 0 && layer_size > file.data().size() / t.layers)
    return ostrel::Err{dds_error(DdsErrorKind::short_file())};
  t.layer_size = static_cast<uint64_t>(layer_size);
  t.staged_size = t.layers * t.layer_size;

  // A cube map copies six layers per region; any other texture copies layer 0 only.
  const uint32_t region_layers = t.cube ? 6 : 1;
  uint64_t offset = 0;
  // Offsets advance by each level's entry in sizes, and every region is checked so the device
  // never reads past staged_size.
  for (uint32_t k = 0; k < t.mip_levels; ++k) {
    // Each level halves the extent, clamped at 1: level 3 of 20 x 6 is 2 x 1.
    const uint32_t w = std::max(1u, t.width >> k), h = std::max(1u, t.height >> k);
    // What the device reads for this region: whole levels of every layer of
    // the region, one after another from the region's offset.
    unsigned __int128 reads = static_cast<unsigned __int128>(level_bytes(*storage, w, h)) * region_layers;
    if (offset + reads > t.staged_size)
      return ostrel::Err{dds_error(DdsErrorKind::general(
          "level " + std::to_string(k) + " of the texture would be copied from beyond its pixel data" +
          (t.cube ? " (a cube map needs six layer blocks)" : "")))};
    VkBufferImageCopy r{};
    r.bufferOffset = offset;
    // Zero row length and image height mean the rows are tightly packed at the image extent.
    r.bufferRowLength = 0;
    r.bufferImageHeight = 0;
    r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, k, 0, region_layers};
    r.imageOffset = {0, 0, 0};
    r.imageExtent = {w, h, 1};
    t.regions.push_back(r);
    offset += (*sizes)[k];
  }
  return t;
}

}  // namespace ostrel_render::assets
