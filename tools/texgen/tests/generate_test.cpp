/*
 * Exercises the asset generator end to end. It runs the built program twice into separate
 * temporary directories and requires identical output with no stray files. It also checks the lawn
 * DDS layout and mip chains, the sky cube's shape, the terrain's size and smoothness, and that
 * each zstd-compressed asset expands back to its DDS or raw form in the expected order.
 */
#include <gtest/gtest.h>

#include <zstd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel/texgen/generate.hpp"

namespace ostrel_tools::texgen {
namespace {

namespace fs = std::filesystem;

uint32_t u32_at(const std::vector<uint8_t>& b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream is(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>()};
}

const char* const kAssetFiles[] = {
    "textures/lawn_albedo_BC7.dds.zst",    "textures/lawn_normal_BC7.dds.zst", "textures/lawn_ao_BC4.dds.zst",
    "textures/lawn_roughness_BC4.dds.zst", "textures/lawn_cavity_BC4.dds.zst", "textures/milkyway_cubemap_BC1.dds.zst",
    "buffers/sample_terrain.raw.zst"};

// Needs the content size stored in the frame header. Problems are recorded as non-fatal
// expectations, so the checks that follow still run.
std::vector<uint8_t> unzstd(const std::vector<uint8_t>& z) {
  unsigned long long n = ZSTD_getFrameContentSize(z.data(), z.size());
  EXPECT_NE(n, ZSTD_CONTENTSIZE_ERROR);
  EXPECT_NE(n, ZSTD_CONTENTSIZE_UNKNOWN);
  std::vector<uint8_t> out(n);
  size_t got = ZSTD_decompress(out.data(), out.size(), z.data(), z.size());
  EXPECT_FALSE(ZSTD_isError(got));
  return out;
}

TEST(Generator, TwoRunsOfTheProgramWriteIdenticalBytes) {
  // The directory name includes the process id so concurrent test runs do not collide. It is
  // cleared before the first run and again at the end.
  fs::path base = fs::temp_directory_path() / ("ostrel_texgen_test_" + std::to_string(::getpid()));
  fs::remove_all(base);
  for (const char* run : {"a", "b"}) {
    // The program gets the output directory as its only argument. Both paths are quoted so spaces
    // survive the shell.
    std::string cmd = std::string("\"") + OSTREL_TEXGEN_PROGRAM + "\" \"" + (base / run).string() + "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  for (const char* name : kAssetFiles) {
    auto a = read_file(base / "a" / name), b = read_file(base / "b" / name);
    EXPECT_FALSE(a.empty()) << name;
    EXPECT_EQ(a, b) << name;
  }
  // Nothing else was written (no leftover temporary files).
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(base / "a"))
    if (e.is_regular_file()) ++count;
  // Counting regular files catches any leftover .tmp file from the write-then-rename step.
  EXPECT_EQ(count, std::size(kAssetFiles));
  fs::remove_all(base);
}

TEST(Generator, LawnTexturesAreSquareWithFullMipChains) {
  LawnDds lawn = make_lawn_dds(16);
  struct Expect {
    const std::vector<uint8_t>* file;
    uint32_t dxgi;
    size_t data;  // 16x16: 4x4 + 2x2 + 1 + 1 + 1 blocks
  };
  // Each level needs at least one block, giving 16 + 4 + 1 + 1 + 1 = 23 blocks. BC7 blocks are 16
  // bytes and BC4 blocks are 8. DXGI 99 is BC7 sRGB, 98 is BC7 linear, and 80 is BC4.
  for (const Expect& e : {Expect{&lawn.albedo, 99, 23 * 16}, Expect{&lawn.normal, 98, 23 * 16},
                          Expect{&lawn.ao, 80, 23 * 8}, Expect{&lawn.roughness, 80, 23 * 8},
                          Expect{&lawn.cavity, 80, 23 * 8}}) {
    const auto& f = *e.file;
    ASSERT_EQ(f.size(), 148 + e.data);
    EXPECT_EQ(u32_at(f, 12), 16u);
    EXPECT_EQ(u32_at(f, 16), 16u);
    EXPECT_EQ(u32_at(f, 28), 5u);
    EXPECT_EQ(u32_at(f, 128), e.dxgi);
    EXPECT_EQ(u32_at(f, 140), 1u);
  }
}

TEST(Generator, SkyIsASixFaceSingleLevelCubeMap) {
  auto f = make_sky_dds(8);
  // An 8x8 face is 2x2 BC1 blocks of 8 bytes, repeated for six faces, with a single level.
  ASSERT_EQ(f.size(), 148u + 6u * 4u * 8u);
  EXPECT_EQ(u32_at(f, 28), 1u);
  EXPECT_EQ(u32_at(f, 112) & 0x200u, 0x200u);
  EXPECT_EQ(u32_at(f, 128), 72u);
  EXPECT_EQ(u32_at(f, 140), 6u);
}

TEST(Generator, TerrainIsA513GridOfRollingHills) {
  auto raw = make_terrain_heights();
  ASSERT_EQ(raw.size(), 513u * 513u * 2u);
  uint16_t lo = 0xffff, hi = 0;
  int big_steps = 0;
  uint16_t prev = 0;
  for (size_t i = 0; i < 513u * 513u; ++i) {
    uint16_t v = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    // Skipping column 0 avoids comparing a row's first sample against the previous row's last one.
    if (i % 513 != 0 && std::abs(int(v) - int(prev)) > 2048) ++big_steps;  // > 1 world unit per sample
    prev = v;
  }
  EXPECT_GT(hi - lo, 10000);  // hills, not a plain
  EXPECT_EQ(big_steps, 0);    // rolling: no cliffs between neighbours
}

TEST(Generator, CompressedAssetsDecompressToTheirDdsAndRawForms) {
  std::vector<AssetFile> files;
  std::string error;
  ASSERT_TRUE(generate_assets(files, error)) << error;
  ASSERT_EQ(files.size(), std::size(kAssetFiles));
  for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(files[i].relative_path, kAssetFiles[i]);
  auto albedo = unzstd(files[0].bytes);
  // Offset 16 is the width and offset 28 is the mip count. The test expects ten levels at
  // kLawnSize.
  EXPECT_EQ(u32_at(albedo, 16), kLawnSize);
  EXPECT_EQ(u32_at(albedo, 28), 10u);
  auto sky = unzstd(files[5].bytes);
  // One level per face, with kSkyFaceSize/4 blocks along each side of a face.
  EXPECT_EQ(sky.size(), 148u + 6u * (kSkyFaceSize / 4) * (kSkyFaceSize / 4) * 8u);
  EXPECT_EQ(unzstd(files[6].bytes), make_terrain_heights());
}

}  // namespace
}  // namespace ostrel_tools::texgen
