// The ground the player walks on: a square grid of 513 x 513 unsigned 16-bit
// height samples (little-endian, row by row) from the zstd-compressed buffer
// file buffers/<name>.raw.zst of the asset directory. Read once at start-up,
// then read-only and shared without a lock.
//
// The grid covers world x from -256.5 (column 0) and world z from 256.5 down
// (row 0), one sample per world unit. World y points down: a larger sample
// is higher ground, height = 30 - sample / 2048.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "ostrel/client/error.hpp"
#include "ostrel/client/state/terrain_grid.hpp"

namespace ostrel_client {

class Terrain {
 public:
  static constexpr uint32_t GRID_SIZE = 513;
  static constexpr size_t GRID_BYTES = size_t{GRID_SIZE} * GRID_SIZE * 2;
  static_assert(GRID_BYTES == kTerrainGridBytes);
  // The ground height off the grid (and for positions that are not numbers).
  static constexpr float OUTSIDE_HEIGHT = 30.0f;

  // Reads <asset_path>/buffers/<name>.raw.zst. A missing or unreadable file,
  // a corrupt or truncated zstd stream, and a stream shorter than the grid
  // ("failed to fill whole buffer") are Io errors. Bytes after the grid are
  // read (a fault there is still an error) but not kept.
  static ClientResult<Terrain> load(const std::filesystem::path& asset_path, std::string_view name);

  // `data` must hold at least GRID_BYTES bytes (fatal otherwise).
  explicit Terrain(std::vector<uint8_t> data);

  // The ground height (a world y value) at (x, z): the sample itself on a
  // grid point, else the inverse-squared-distance mean of the four corners
  // around it; OUTSIDE_HEIGHT off the grid. Pure, allocation-free, any thread.
  float height(float x, float z) const;

  // The grid's samples as read: GRID_BYTES bytes.
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  float sample(uint32_t column, uint32_t row) const;
  std::vector<uint8_t> data_;
};

}  // namespace ostrel_client
