// The star list of the star field, file meshes/star/star_vertices.bin: the
// binary codec's encoding (little-endian, no header) of a u64 star count
// followed by that many records of two arrays of three f32 (24 bytes each).
// Bytes after the last record are not read.
//
// The reader takes bytes as it needs them and reserves room for at most
// ostrel::Reader::kMaxPrealloc records ahead of the data, so a count larger
// than the file ends with the end-of-data error ("failed to fill whole
// buffer") instead of an allocation of that size. It depends on nothing but
// the foundation and the byte inputs of the font-atlas reader, so that it can
// be fuzzed on its own.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "ostrel/base/result.hpp"
#include "ostrel/client/state/font_atlas.hpp"

namespace ostrel_client {

// One star as the stars pipeline takes it: vertex input locations 0 and 1.
// The star generator writes the unit direction of the star (catalogue frame)
// into location0 and its linear-sRGB light at the observer into location1;
// the reader attaches no meaning to either.
struct StarVertex {
  std::array<float, 3> location0{};
  std::array<float, 3> location1{};
  bool operator==(const StarVertex&) const = default;
};
static_assert(sizeof(StarVertex) == 24 && offsetof(StarVertex, location1) == 12 &&
              std::is_trivially_copyable_v<StarVertex>);

// Reads the star count and the records from the input's current position.
ostrel::Result<std::vector<StarVertex>, ByteReadError> read_star_vertices(ByteInput& input);

}  // namespace ostrel_client
