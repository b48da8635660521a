// Shared pieces of the asset-loader device tests: the fixture, a private
// asset directory, zstd files, mesh files. (Memory with the staging buffer
// and the read-back: ostrel/render/testing/staging_rig.hpp.)
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <zstd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/render/assets/asset_caches.hpp"
#include "ostrel/render/testing/staging_rig.hpp"

namespace ostrel_render::testing {

namespace fs = std::filesystem;

// Fixture base: the staging rig, and the caches' loads through it on the
// test device.
class AssetTest : public StagingTest {
 protected:
  RenderResult<SharedBuffer> load_buffer(AssetCaches& caches, VkBufferUsageFlags usage, std::string_view name) {
    return caches.load_buffer(vk().device, rig().memory, *vk().commands, rig().staging, usage, name);
  }
  RenderResult<SharedImage> load_texture(AssetCaches& caches, std::string_view name) {
    return caches.load_texture(vk().device, rig().memory, *vk().commands, rig().staging, name);
  }
  RenderResult<MeshBuffers> load_mesh(AssetCaches& caches, std::string_view group, std::string_view name) {
    return caches.load_mesh(vk().device, rig().memory, *vk().commands, rig().staging, group, name);
  }
};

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
