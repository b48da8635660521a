/*
 * Creates the staging state: asset caches rooted at the given path, plus one buffer of CHUNK_SIZE
 * bytes in host-visible memory that serves as a transfer source.
 */
#include "ostrel/render/renderer/staging.hpp"

#include <utility>

namespace ostrel_render {

RenderResult<Staging> Staging::create(DeviceContext& context, const std::filesystem::path& asset_path) {
  AssetCaches assets(asset_path);
  Buffer buffer = OSTREL_TRY(Buffer::create(context.device, context.memory,
                                            {.size = CHUNK_SIZE,
                                             .usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                             .reusable = false,
                                             .name = "Staging Buffer",
                                             .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT}));
  return Staging{std::move(assets), std::move(buffer)};
}

}  // namespace ostrel_render
