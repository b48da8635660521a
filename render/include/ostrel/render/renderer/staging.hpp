// The renderer's asset caches and the 32 MiB staging buffer every upload of
// theirs goes through. The buffer is declared after the caches, so it is
// released before them.
#pragma once

#include <filesystem>

#include "ostrel/render/assets/asset_caches.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/renderer/device_context.hpp"

namespace ostrel_render {

struct Staging {
  AssetCaches assets;
  // "Staging Buffer": CHUNK_SIZE bytes of host-visible memory, a permanent
  // block, the source of every upload.
  Buffer buffer;

  // The caches over a copy of the asset directory, then the staging buffer.
  static RenderResult<Staging> create(DeviceContext& context, const std::filesystem::path& asset_path);
};

}  // namespace ostrel_render
