#include "ostrel/client/plugins/terrain_strip.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel_client {
namespace {

using terrain_strip::GridPoint;
using terrain_strip::GRID;
using terrain_strip::VERTEX_COUNT;

// Grid sample (column, row) lies at world x = column - 256.5 and
// z = 256.5 - row; seen from above (y down) a triangle faces up exactly when
// it turns counter-clockwise in the (x, z) plane, which the camera shows as
// counter-clockwise on the screen.
int64_t area2_xz(GridPoint a, GridPoint b, GridPoint c) {
  const int64_t ax = a.column, az = -int64_t{a.row};
  const int64_t bx = b.column, bz = -int64_t{b.row};
  const int64_t cx = c.column, cz = -int64_t{c.row};
  return (bx - ax) * (cz - az) - (cx - ax) * (bz - az);
}

TEST(TerrainStrip, EndsAndTurns) {
  EXPECT_EQ(VERTEX_COUNT, 0x80201u);
  EXPECT_EQ(terrain_strip::vertex(0), (GridPoint{0, 0}));
  EXPECT_EQ(terrain_strip::vertex(1), (GridPoint{0, 1}));
  EXPECT_EQ(terrain_strip::vertex(2), (GridPoint{1, 0}));
  EXPECT_EQ(terrain_strip::vertex(1025), (GridPoint{512, 1}));  // end of the first pair
  EXPECT_EQ(terrain_strip::vertex(1026), (GridPoint{512, 2}));  // the second runs back
  EXPECT_EQ(terrain_strip::vertex(VERTEX_COUNT - 1), (GridPoint{0, 512}));
}

TEST(TerrainStrip, EveryCellTwiceFacingUpAndNothingElse) {
  // Strip triangle n uses (n, n + 1, n + 2), the first two swapped for odd n.
  std::vector<int> cover(size_t{GRID - 1} * (GRID - 1), 0);
  size_t degenerate = 0;
  for (uint32_t n = 0; n + 2 < VERTEX_COUNT; ++n) {
    GridPoint a = terrain_strip::vertex(n), b = terrain_strip::vertex(n + 1);
    const GridPoint c = terrain_strip::vertex(n + 2);
    if (n % 2 == 1) std::swap(a, b);
    const int64_t area = area2_xz(a, b, c);
    if (area == 0) {
      ++degenerate;
      continue;
    }
    ASSERT_EQ(area, 1) << "triangle " << n;  // unit half-cells, facing up
    const uint32_t column = std::min({a.column, b.column, c.column});
    const uint32_t row = std::min({a.row, b.row, c.row});
    ASSERT_LE(std::max({a.column, b.column, c.column}) - column, 1u) << n;
    ASSERT_LE(std::max({a.row, b.row, c.row}) - row, 1u) << n;
    ++cover[size_t{row} * (GRID - 1) + column];
  }
  for (size_t i = 0; i < cover.size(); ++i) ASSERT_EQ(cover[i], 2) << "cell " << i;
  // One at each of the 511 turns: three samples of one column.
  EXPECT_EQ(degenerate, GRID - 2);
}

}  // namespace
}  // namespace ostrel_client
