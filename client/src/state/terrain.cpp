/*
 * Loads a zstd-compressed terrain height grid and answers height queries on it. Samples are 16-bit
 * little-endian values in rows of GRID_SIZE. height maps world x and z to grid coordinates and
 * blends the four surrounding samples by inverse squared distance before scaling the result to a
 * world height.
 */
#include "ostrel/client/state/terrain.hpp"

#include <cmath>
#include <span>
#include <string>

#include "ostrel/base/fatal.hpp"
#include "ostrel/client/state/terrain_grid.hpp"
#include "ostrel/render/assets/paths.hpp"
#include "ostrel/render/assets/zstd_stream.hpp"

namespace ostrel_client {

ClientResult<Terrain> Terrain::load(const std::filesystem::path& asset_path, std::string_view name) {
  auto stream = ostrel_render::ZstdStream::open(ostrel_render::assets::buffer_path(asset_path, name));
  if (!stream.ok()) return ostrel::Err{ClientError(std::move(stream).error())};
  auto grid = read_terrain_grid(*stream);
  if (!grid.ok()) return ostrel::Err{ClientError(std::move(grid).error())};
  return Terrain(std::move(grid).value());
}

Terrain::Terrain(std::vector<uint8_t> data) : data_(std::move(data)) {
  // The assert guarantees that the data covers the whole grid, since sample indexes it without
  // checks.
  OSTREL_ASSERT(data_.size() >= GRID_BYTES, "terrain data shorter than its grid");
}

float Terrain::sample(uint32_t column, uint32_t row) const {
  // Each sample is two bytes with the low byte first; column 3 of row 1 starts at byte 2 * (3 +
  // GRID_SIZE).
  const size_t at = 2 * (size_t{column} + size_t{row} * GRID_SIZE);
  return static_cast<float>(static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8)));
}

float Terrain::height(float x, float z) const {
  // Each test is written so that a NaN fails it and lands off the grid.
  const float c = 256.5f - z;
  if (!(c < 512.0f)) return OUTSIDE_HEIGHT;
  const float a = x + 256.5f;
  if (!(a < 512.0f)) return OUTSIDE_HEIGHT;
  // Both coordinates must lie in [0, 512).
  if (a < 0.0f || c < 0.0f) return OUTSIDE_HEIGHT;

  // On an integer coordinate, floor and ceil agree, so the two neighbours on that axis are the
  // same sample.
  const float lf = std::floor(a), rf = std::ceil(a), mf = std::floor(c), tf = std::ceil(c);
  const auto l = static_cast<uint32_t>(lf), r = static_cast<uint32_t>(rf);
  const auto m = static_cast<uint32_t>(mf), t = static_cast<uint32_t>(tf);
  const float v_lm = sample(l, m), v_rm = sample(r, m), v_lt = sample(l, t), v_rt = sample(r, t);

  constexpr float kScale = -1.0f / 2048.0f;
  // An exact grid point would give an infinite weight, so it returns its own sample. For example,
  // x = 0.5, z = 0.5 gives a = 257, c = 256.
  if (a == lf && c == mf) return (v_lm + 4096.0f) * kScale + 32.0f;

  const float w_lm = 1.0f / ((a - lf) * (a - lf) + (c - mf) * (c - mf));
  const float w_rm = 1.0f / ((a - rf) * (a - rf) + (c - mf) * (c - mf));
  const float w_lt = 1.0f / ((a - lf) * (a - lf) + (c - tf) * (c - tf));
  const float w_rt = 1.0f / ((a - rf) * (a - rf) + (c - tf) * (c - tf));
  const float mean = (w_rt * v_rt + ((w_rm * v_rm + w_lm * v_lm) + w_lt * v_lt)) / (((w_lm + w_lt) + w_rm) + w_rt);
  // Heights fall as samples grow: sample 0 gives (0 + 4096) * -1/2048 + 32 = 30.
  return (mean + 4096.0f) * kScale + 32.0f;
}

}  // namespace ostrel_client
