// How the terrain's one triangle strip walks the 513 x 513 height grid; the
// vertex shader terrain.vert computes the same from gl_VertexIndex (keep the
// two alike).
//
// The strip covers the grid's 512 row pairs (rows r and r + 1) as a
// serpentine: even pairs run from column 0 to 512, odd pairs back, and the
// vertices of a pair alternate between row r and row r + 1. Each pair after
// the first starts on the last vertex of the one before, so the turn adds
// only degenerate triangles: 1026 + 511 x 1025 = 524801 vertices.
#pragma once

#include <cstdint>

namespace ostrel_client::terrain_strip {

inline constexpr uint32_t GRID = 513;
inline constexpr uint32_t VERTEX_COUNT = 524801;  // 0x80201
inline constexpr uint32_t PAIR_VERTICES = 2 * (GRID - 1) + 1;

static_assert(VERTEX_COUNT == 1 + (GRID - 1) * PAIR_VERTICES);

struct GridPoint {
  uint32_t column;
  uint32_t row;
  bool operator==(const GridPoint&) const = default;
};

// The grid sample vertex `index` of the strip stands on.
constexpr GridPoint vertex(uint32_t index) {
  uint32_t pair = 0;
  uint32_t j = 0;  // position within the pair's own 1026 vertices
  if (index > 0) {
    pair = (index - 1) / PAIR_VERTICES;
    j = (index - 1) % PAIR_VERTICES + 1;
  }
  const uint32_t step = j / 2;
  const uint32_t column = pair % 2 == 0 ? step : GRID - 1 - step;
  return {column, pair + (j & 1)};
}

}  // namespace ostrel_client::terrain_strip
