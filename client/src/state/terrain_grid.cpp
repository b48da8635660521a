/*
 * Reads the fixed-size terrain grid and then reads and discards the rest of the stream up to its
 * end. Either step's error is returned instead of the grid.
 */
#include "ostrel/client/state/terrain_grid.hpp"

#include <array>

namespace ostrel_client {

ostrel::Result<std::vector<uint8_t>, ostrel::IoError> read_terrain_grid(ostrel_render::ByteSource& source) {
  std::vector<uint8_t> grid(kTerrainGridBytes);
  if (auto r = source.read_exact(grid); !r.ok()) return ostrel::Err{std::move(r).error()};
  std::array<uint8_t, 64 * 1024> scratch;
  for (;;) {
    auto n = source.read(scratch);
    if (!n.ok()) return ostrel::Err{std::move(n).error()};
    // A read of 0 marks the end of the stream.
    if (n.value() == 0) break;
  }
  return grid;
}

}  // namespace ostrel_client
