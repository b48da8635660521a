// The reader of the terrain height file (Terrain::load): the grid is the
// first Terrain::GRID_BYTES bytes of the decompressed stream. Kept apart from
// Terrain so that the fuzzer builds it with nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/render/assets/zstd_stream.hpp"

namespace ostrel_client {

// 513 x 513 samples of two bytes.
inline constexpr size_t kTerrainGridBytes = size_t{513} * 513 * 2;

// Reads the grid from `source`, then the rest of the stream to its end, so
// that a fault there is still an error, keeping none of it: nothing reads
// past the grid, and a file that decompresses to gigabytes must not cost
// gigabytes. A stream shorter than the grid is the UnexpectedEof error
// "failed to fill whole buffer"; the source's own errors pass unchanged.
ostrel::Result<std::vector<uint8_t>, ostrel::IoError> read_terrain_grid(ostrel_render::ByteSource& source);

}  // namespace ostrel_client
