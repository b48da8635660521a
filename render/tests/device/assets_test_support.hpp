// Shared pieces of the asset-loader device tests: memory with the staging
// buffer, a private asset directory, zstd files, mesh files, read-back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/render/buffer.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/testing/vk_test_device.hpp"

namespace ostrel_render::testing {

namespace fs = std::filesystem;

// The renderer's memory and its 32 MiB staging buffer.
struct AssetRig {
  Memory memory;
  Buffer staging;

  static std::optional<AssetRig> make(TestDevice& d) {
    Memory memory = Memory::for_device(d.device, d.memory_properties, d.properties);
    auto staging = Buffer::create(d.device, memory,
                                  {.size = CHUNK_SIZE,
                                   .usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                   .reusable = false,
                                   .name = "Staging Buffer",
                                   .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
    EXPECT_TRUE(staging.ok());
    if (!staging.ok()) return std::nullopt;
    return AssetRig{std::move(memory), std::move(staging).value()};
  }

  // Blocks of every chunk of a pool, with their names.
  std::vector<std::string> block_names(MemoryKind kind) const {
    std::vector<std::string> names;
    for (const auto& [type, chunks] : memory.pool(kind))
      for (const Chunk& c : chunks)
        for (const auto& b : c.blocks()) names.push_back(b.name);
    return names;
  }
};

// The first `size` bytes of a device buffer made with TRANSFER_SRC usage.
inline std::vector<uint8_t> read_back(TestDevice& d, AssetRig& rig, const Buffer& source, uint64_t size) {
  auto host = Buffer::create(d.device, rig.memory,
                             {.size = size,
                              .usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                              .name = "readback",
                              .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
  EXPECT_TRUE(host.ok());
  if (!host.ok()) return {};
  const VkBufferCopy region{0, 0, size};
  EXPECT_TRUE(copy_buffer(d.device, *d.commands, source, *host, std::span<const VkBufferCopy>(&region, 1)).ok());
  const auto* p = reinterpret_cast<const uint8_t*>(host->block().host_ptr());
  return std::vector<uint8_t>(p, p + size);
}

inline std::vector<uint8_t> zstd_frame(const std::vector<uint8_t>& data, int level = 1) {
  std::vector<uint8_t> out(ZSTD_compressBound(data.size()));
  size_t n = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  return out;
}

// A private asset directory, removed with the object.
class TempAssets {
 public:
  TempAssets() {
    static int counter = 0;
    root_ = fs::temp_directory_path() /
            ("ostrel_assets_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~TempAssets() { fs::remove_all(root_); }
  TempAssets(const TempAssets&) = delete;
  TempAssets& operator=(const TempAssets&) = delete;

  const fs::path& root() const { return root_; }
  void write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    fs::path p = root_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  fs::path root_;
};

// Mesh files: the three-byte magic, the vertex-type code, then the body.
class MeshFileWriter {
 public:
  explicit MeshFileWriter(uint8_t code) { bytes_ = {0xEE, 0x5B, 0x83, code}; }
  MeshFileWriter& u64(uint64_t v) { return raw(&v, 8); }
  MeshFileWriter& u16(uint16_t v) { return raw(&v, 2); }
  MeshFileWriter& f32(float v) { return raw(&v, 4); }
  MeshFileWriter& u8(uint8_t v) { return raw(&v, 1); }
  MeshFileWriter& raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  // Vertices as raw records of `record_size` floats' worth of bytes, then
  // triangles, no bounds, empty lists.
  static std::vector<uint8_t> simple(uint8_t code, const std::vector<float>& vertex_floats, size_t floats_per_vertex,
                                     const std::vector<std::array<uint16_t, 3>>& triangles,
                                     std::optional<std::array<float, 4>> sphere = std::nullopt) {
    MeshFileWriter w(code);
    w.u64(vertex_floats.size() / floats_per_vertex);
    for (float f : vertex_floats) w.f32(f);
    w.u64(triangles.size());
    for (const auto& t : triangles)
      for (uint16_t i : t) w.u16(i);
    if (sphere) {
      w.u8(1);
      for (float f : *sphere) w.f32(f);
    } else {
      w.u8(0);
    }
    w.u8(0).u64(0).u64(0).u64(0);
    return w.bytes_;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace ostrel_render::testing
