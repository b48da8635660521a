// libFuzzer entry: one input is a whole decompressed DDS file. It is read
// as the texture loader reads it and planned as a texture (format choice,
// level sizes, copy regions) against a device of fixed limits. Any outcome is
// fine except a crash, a sanitizer report, memory beyond the run's limit, or
// a plan whose copy regions would read beyond the bytes staged for it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ostrel/render/assets/dds.hpp"
#include "ostrel/render/assets/texture_layout.hpp"

namespace {

using namespace ostrel_render;

// A device that samples and copies into every format, at the common limits.
constexpr assets::TextureDeviceSupport kDevice{16384, 16384,
                                               VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT,
                                               true};

void check_plan(const dds::Dds& file, const assets::TextureLayout& t) {
  if (t.staged_size > file.data().size()) __builtin_trap();
  if (t.regions.size() != t.mip_levels) __builtin_trap();
  const auto storage = file.storage();
  if (!storage) __builtin_trap();
  for (const VkBufferImageCopy& r : t.regions) {
    const unsigned __int128 reads =
        static_cast<unsigned __int128>(assets::level_bytes(*storage, r.imageExtent.width, r.imageExtent.height)) *
        r.imageSubresource.layerCount;
    if (r.bufferOffset + reads > t.staged_size) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = dds::Dds::parse(std::span<const uint8_t>(data, size));
  if (!file.ok()) {
    (void)file.error().display();
    (void)file.error().debug();
    return 0;
  }
  const dds::Dds& d = file.value();
  (void)d.level_sizes();
  for (uint32_t i = 0; i < std::min<uint32_t>(d.layer_count(), 8); ++i) {
    auto layer = d.layer_bytes(i);
    if (layer.ok() && layer->size() > d.data().size()) __builtin_trap();
  }
  auto layout = assets::plan_texture(d);
  if (!layout.ok()) {
    (void)layout.error().display();
    return 0;
  }
  check_plan(d, layout.value());
  auto supported = assets::check_device_support(layout.value(), kDevice);
  if (!supported.ok()) (void)supported.error().display();
  return 0;
}
