/*
 * Loads shaders, vertex/index buffers, textures and meshes by name, each through its own cache:
 * the loading closure is handed to the cache's get_or_load, or to load_by_mesh_name for meshes.
 * Buffer and texture loads share one staging buffer, and they use it in the same order. They write
 * the decompressed bytes from byte 0, create the device-local target, call memory.flush, and then
 * copy from staging into the target. Textures are then moved to a shader-readable layout. Meshes
 * are decoded with the vertex record their file names and are uploaded by MeshBuffers.
 */
#include "ostrel/render/assets/asset_caches.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "ostrel/base/fdio.hpp"
#include "ostrel/mesh/loader.hpp"
#include "ostrel/render/assets/dds.hpp"
#include "ostrel/render/assets/paths.hpp"
#include "ostrel/render/assets/texture_layout.hpp"
#include "ostrel/render/assets/zstd_stream.hpp"

namespace ostrel_render {
namespace {


// Size of one read from the zstd stream. One vector of this size is allocated per buffer load and
// reused for every piece.
constexpr size_t kStreamPiece = 64 * 1024;

// What the device offers a texture of `format` (queries of the physical
// device only; nothing is created).
assets::TextureDeviceSupport texture_support(const DeviceRef& device, const Memory& memory, VkFormat format) {
  VkFormatProperties properties{};
  vkGetPhysicalDeviceFormatProperties(device->physical(), format, &properties);
  const VkPhysicalDeviceProperties& p = memory.properties();
  assets::TextureDeviceSupport s;
  s.max_image_dimension_2d = p.limits.maxImageDimension2D;
  s.max_image_dimension_cube = p.limits.maxImageDimensionCube;
  // Only the optimal-tiling features are passed on; the linear-tiling and buffer features of the
  // same query are not consulted.
  s.features = properties.optimalTilingFeatures;
  s.reports_transfer = p.apiVersion >= VK_API_VERSION_1_1;
  return s;
}

// One instantiation per vertex record. It decodes the whole body as records of V, then hands the
// mesh to MeshBuffers::from_mesh. A decoding error becomes a RenderError, and nothing is uploaded.
template <ostrel_mesh::VertexRecord V>
RenderResult<MeshBuffers> decode_and_upload(const DeviceRef& device, Memory& memory, const CommandContext& commands,
                                            Buffer& staging, std::vector<uint8_t> body, const std::string& name) {
  auto mesh = ostrel_mesh::read_mesh<V>(body);
  if (!mesh.ok()) return ostrel::Err{RenderError(std::move(mesh).error())};
  body = {};  // the body bytes go once decoded
  return MeshBuffers::from_mesh<V>(device, memory, commands, staging, std::move(mesh).value(), name);
}

}  // namespace

// Reads the shader file, requires a non-empty whole number of 32-bit words, and creates a module
// from them. For example, a 10-byte file and an empty file are both refused as InvalidData before
// Vulkan is called.
RenderResult<Shared<VkShaderModule>> AssetCaches::load_shader(const DeviceRef& device, std::string_view name) {
  return shaders_.get_or_load(name, [&]() -> RenderResult<Shared<VkShaderModule>> {
    auto bytes = ostrel::read_file(assets::shader_path(asset_path_, name));
    if (!bytes.ok()) return ostrel::Err{RenderError(std::move(bytes).error())};
    const std::vector<uint8_t>& code = bytes.value();
    if (code.empty() || code.size() % 4 != 0)
      return ostrel::Err{RenderError(ostrel::IoError::custom(
          "InvalidData", "shader file of " + std::to_string(code.size()) + " bytes is not whole 32-bit words"))};
    // pCode points to uint32_t, so the bytes are copied into properly typed word storage rather
    // than reinterpreting the byte vector's memory.
    std::vector<uint32_t> words(code.size() / 4);
    std::memcpy(words.data(), code.data(), code.size());
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    info.flags = 0;
    // codeSize is in bytes, not words, so it is the file size and not words.size().
    info.codeSize = code.size();
    info.pCode = words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    OSTREL_TRY(vk_check(vkCreateShaderModule(device->handle(), &info, nullptr, &module)));
    return share(device, module);
  });
}

// Streams the compressed file through the staging buffer, then creates a device-local buffer of
// exactly the decompressed size and copies into it. The size of a stream is limited by the staging
// buffer, because write_all fails once the data overflows it.
RenderResult<SharedBuffer> AssetCaches::load_buffer(const DeviceRef& device, Memory& memory,
                                                    const CommandContext& commands, Buffer& staging,
                                                    VkBufferUsageFlags usage, std::string_view name) {
  return buffers_.get_or_load(name, [&]() -> RenderResult<SharedBuffer> {
    auto stream = ZstdStream::open(assets::buffer_path(asset_path_, name));
    if (!stream.ok()) return ostrel::Err{RenderError(std::move(stream).error())};
    const std::string buffer_name = "buffer " + std::string(name);

    // The decompressed bytes go straight into the staging buffer from byte
    // 0; more than it holds is "failed to write whole buffer".
    staging.block().set_write_cursor(0);
    std::vector<uint8_t> piece(kStreamPiece);
    uint64_t total = 0;
    for (;;) {
      auto got = stream->read(piece);
      if (!got.ok()) return ostrel::Err{RenderError(std::move(got).error())};
      // A read of zero bytes marks the end of the stream; a short non-zero read is simply
      // appended.
      if (got.value() == 0) break;
      // Only the got bytes of the piece are written, each after the previous one. For example, a
      // 150 KiB stream arrives as pieces of 64, 64 and 22 KiB, which fill staging bytes 0 to 150
      // KiB.
      auto written = staging.write_all(std::as_bytes(std::span<const uint8_t>(piece.data(), got.value())));
      if (!written.ok()) return ostrel::Err{RenderError(std::move(written).error())};
      // total is both the number of staging bytes used and the size of the buffer and of the copy
      // below.
      total += got.value();
    }
    if (total == 0) {
      // The device takes no buffer of size 0: one zero byte stands in.
      const std::vector<uint8_t> zero(1, 0);
      // An empty stream still yields a cached buffer, one byte long, so callers never get a null
      // entry.
      Buffer b = OSTREL_TRY(Buffer::new_with_data(device, memory, commands, staging, zero, usage, true, buffer_name));
      return SharedBuffer(std::make_shared<const Buffer>(std::move(b)));
    }
    // An ordinary block never fills a whole chunk, so a stream exactly as
    // large as the staging buffer takes a permanent block; cached buffers
    // live as long as the renderer anyway.
    const bool reusable = total < CHUNK_SIZE;
    Buffer b = OSTREL_TRY(Buffer::create(device, memory,
                                         {.size = total,
                                          .usage = usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                          .reusable = reusable,
                                          .name = buffer_name,
                                          .memory_properties = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT}));
    // The flush comes after the last staging write and before the copy, which reads those staged
    // bytes.
    OSTREL_TRY(memory.flush());
    // Source and destination offsets are both 0, matching the staging writes that started at byte
    // 0.
    const VkBufferCopy region{0, 0, total};
    OSTREL_TRY(copy_buffer(device, commands, staging, b, std::span<const VkBufferCopy>(&region, 1)));
    return SharedBuffer(std::make_shared<const Buffer>(std::move(b)));
  });
}

// Decompresses the file, bounded so that it cannot exceed what staging can take, and parses it as
// DDS. It then plans the layout and checks the device's limits and format features before anything
// is created. After that it stages the layer blocks, creates the image, copies the levels in and
// makes the image shader-readable.
RenderResult<SharedImage> AssetCaches::load_texture(const DeviceRef& device, Memory& memory,
                                                    const CommandContext& commands, Buffer& staging,
                                                    std::string_view name) {
  return textures_.get_or_load(name, [&]() -> RenderResult<SharedImage> {
    const std::filesystem::path path = assets::texture_path(asset_path_, name);
    auto stream = ZstdStream::open(path);
    if (!stream.ok()) return ostrel::Err{RenderError(std::move(stream).error())};
    // No texture is larger than the staging buffer plus the file's headers:
    // decompression stops there, however far the file would expand.
    const uint64_t largest = staging.size() + dds::kHeaderBytes + dds::kDx10Bytes;
    BoundedSource bounded(stream.value(), largest,
                          "texture file " + path.string() + " decompresses to more than " + std::to_string(largest) +
                              " bytes, more than a texture can have");
    auto file = dds::Dds::read(bounded);
    if (!file.ok()) return ostrel::Err{RenderError(std::move(file).error())};
    const dds::Dds& dds = file.value();
    // The plan fixes the Vulkan format, level count, sizes and cube or flat kind; an unsupported
    // DDS format fails here.
    assets::TextureLayout layout = OSTREL_TRY(assets::plan_texture(dds));
    OSTREL_TRY(assets::check_device_support(layout, texture_support(device, memory, layout.format)));

    // Every layer block, back to back from byte 0 (refused by the staging
    // write when it does not fit).
    OSTREL_TRY(staging.block().write_slice(std::span<const uint8_t>(dds.data().data(), layout.staged_size), 0));

    // The image is created only after the staging write succeeded, so a texture too large for
    // staging allocates no image.
    Image image = OSTREL_TRY(Image::create(device, memory,
                                           {.format = layout.format,
                                            .components = layout.components,
                                            .mip_levels = layout.mip_levels,
                                            .extent = {layout.width, layout.height, 1},
                                            .kind = layout.cube ? ImageKind::Cube : ImageKind::Flat,
                                            .usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                                            .name = "texture " + std::string(name)}));
    OSTREL_TRY(memory.flush());
    // The staged size fits the staging buffer, so both sizes fit 32 bits.
    OSTREL_TRY(image.copy_from_staging(device, commands, staging, static_cast<uint32_t>(layout.level0_size),
                                       static_cast<uint32_t>(layout.min_level_size)));
    // This assumes the copy left the image in TRANSFER_DST_OPTIMAL. The barrier makes the transfer
    // writes visible to shader reads from the vertex-shader stage on, over every level and layer.
    OSTREL_TRY(Image::transition(device, image.handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                                 VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, image.full_range(), commands));
    return SharedImage(std::make_shared<const Image>(std::move(image)));
  });
}

// Resolves group and name to a mesh file through load_by_mesh_name, which consults the mesh cache.
// The loader then reads the file and decodes the body with the vertex record that matches the
// file's vertex type.
RenderResult<MeshBuffers> AssetCaches::load_mesh(const DeviceRef& device, Memory& memory,
                                                 const CommandContext& commands, Buffer& staging,
                                                 std::string_view group, std::string_view name) {
  return assets::load_by_mesh_name(
      meshes_, asset_path_, group, name, [&](const std::filesystem::path& path) -> RenderResult<MeshBuffers> {
        auto file = ostrel_mesh::load_mesh_file(path);
        if (!file.ok()) return ostrel::Err{RenderError(std::move(file).error())};
        const std::string mesh_name(name);
        // The body is moved out before the switch; vertex_type is a separate field, so it is still
        // readable afterwards.
        std::vector<uint8_t> body = std::move(file.value().body);
        using ostrel_mesh::VertexType;
        switch (file.value().vertex_type) {
          case VertexType::Vertex7:
            return decode_and_upload<ostrel_mesh::Vertex7>(device, memory, commands, staging, std::move(body), mesh_name);
          case VertexType::Vertex9:
            return decode_and_upload<ostrel_mesh::Vertex9>(device, memory, commands, staging, std::move(body), mesh_name);
          case VertexType::Vertex11:
            return decode_and_upload<ostrel_mesh::Vertex11>(device, memory, commands, staging, std::move(body), mesh_name);
          case VertexType::Vertex12:
            return decode_and_upload<ostrel_mesh::Vertex12>(device, memory, commands, staging, std::move(body), mesh_name);
          case VertexType::Vertex13:
            return decode_and_upload<ostrel_mesh::Vertex13>(device, memory, commands, staging, std::move(body), mesh_name);
          case VertexType::Vertex14:
            return decode_and_upload<ostrel_mesh::Vertex14>(device, memory, commands, staging, std::move(body), mesh_name);
          case VertexType::Vertex15:
            return decode_and_upload<ostrel_mesh::Vertex15>(device, memory, commands, staging, std::move(body), mesh_name);
          default:  // every other code, in practice 1
            return decode_and_upload<ostrel_mesh::Vertex1>(device, memory, commands, staging, std::move(body), mesh_name);
        }
      });
}

}  // namespace ostrel_render
