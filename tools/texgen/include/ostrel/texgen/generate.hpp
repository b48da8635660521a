// The texture and height-buffer assets the client draws with, built from
// fixed seeds so that every run writes the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrel_tools::texgen {

inline constexpr uint32_t kLawnSize = 512;       // lawn maps: square, full mip chain
inline constexpr uint32_t kSkyFaceSize = 512;    // galaxy cube map: six faces, one level
inline constexpr uint32_t kTerrainGrid = 513;    // height samples per side

// One output: its path below the asset directory and its bytes.
struct AssetFile {
  std::string relative_path;
  std::vector<uint8_t> bytes;
};

// The uncompressed DDS files. `lawn_size` and `face_size` are parameters so
// that tests can make small ones quickly.
struct LawnDds {
  std::vector<uint8_t> albedo, normal, ao, roughness, cavity;
};
LawnDds make_lawn_dds(uint32_t lawn_size);
std::vector<uint8_t> make_sky_dds(uint32_t face_size);
// 513 x 513 little-endian u16 heights, row by row.
std::vector<uint8_t> make_terrain_heights();

// Every asset, zstd-compressed, with its path: textures/<name>.dds.zst and
// buffers/sample_terrain.raw.zst. Returns false with a reason on failure.
bool generate_assets(std::vector<AssetFile>& out, std::string& error);

// Writes the assets below `dir`, creating the sub-directories.
bool write_assets(const std::filesystem::path& dir, std::string& error);

// Writes each file below `dir` (creating the sub-directories) through a
// temporary name and a rename. Returns false with a reason on failure.
bool write_asset_files(const std::filesystem::path& dir, const std::vector<AssetFile>& files, std::string& error);

}  // namespace ostrel_tools::texgen
