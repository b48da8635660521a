// The renderer's asset caches: shader modules, meshes, textures and raw
// buffers, each loaded from the asset directory on the first request for its
// name and shared afterwards. A failed load caches nothing, adds no context
// to its error and logs nothing; the next request for the name tries again.
//
// Graphics thread only: every call uses the staging buffer and the command
// context exclusively and returns after its uploads have completed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "ostrel/render/assets/mesh_buffers.hpp"
#include "ostrel/render/assets/name_cache.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/command_context.hpp"
#include "ostrel/render/error.hpp"
#include "ostrel/render/image.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {

using SharedImage = std::shared_ptr<const Image>;

class AssetCaches {
 public:
  // Four empty caches over a copy of the asset directory.
  explicit AssetCaches(std::filesystem::path asset_path) : asset_path_(std::move(asset_path)) {}

  // shaders/<name>.spv, passed to the device as it is (a file that is empty
  // or not whole 32-bit words is refused as an Io error instead: the device
  // takes no such code).
  RenderResult<Shared<VkShaderModule>> load_shader(const DeviceRef& device, std::string_view name);

  // buffers/<name>.raw.zst, decompressed into a device-local buffer
  // "buffer <name>" with `usage` (plus transfer destination). A hit returns
  // the cached buffer whatever the usage. An empty stream gets a buffer of
  // one zero byte, since the device takes no buffer of size 0.
  RenderResult<SharedBuffer> load_buffer(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                         Buffer& staging, VkBufferUsageFlags usage, std::string_view name);

  // textures/<name>.dds.zst as a sampled image "texture <name>" with all its
  // levels, left in SHADER_READ_ONLY_OPTIMAL.
  RenderResult<SharedImage> load_texture(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                         Buffer& staging, std::string_view name);

  // meshes/<group>/<name>.mesh, cached by the mesh name alone.
  RenderResult<MeshBuffers> load_mesh(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                      Buffer& staging, std::string_view group, std::string_view name);

  const std::filesystem::path& asset_path() const { return asset_path_; }
  size_t shader_count() const { return shaders_.size(); }
  size_t mesh_count() const { return meshes_.size(); }
  size_t texture_count() const { return textures_.size(); }
  size_t buffer_count() const { return buffers_.size(); }

 private:
  std::filesystem::path asset_path_;
  assets::NameCache<Shared<VkShaderModule>> shaders_;
  assets::NameCache<MeshBuffers> meshes_;
  assets::NameCache<SharedImage> textures_;
  assets::NameCache<SharedBuffer> buffers_;
};

}  // namespace ostrel_render
