// The star vertex file meshes/star/star_vertices.bin: the binary codec's
// encoding of the star list, a u64 count followed by the records of two
// arrays of three little-endian f32 each (direction, then light), 24 bytes a
// star, no header.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ostrel/stargen/catalogue.hpp"

namespace ostrel_stargen {

std::vector<uint8_t> encode_star_file(std::span<const Star> stars);

}  // namespace ostrel_stargen
