// Places glyph rectangles in an atlas of fixed width: shelves of rows, the
// tallest rectangles first, a gap of free texels between neighbours.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace ostrel_tools::fontgen {

struct PackSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct PackPlace {
  uint32_t x = 0;
  uint32_t y = 0;
};

struct Packing {
  std::vector<PackPlace> places;  // in the order of the sizes
  uint32_t height = 0;            // atlas height, a multiple of 4
};

// None when a rectangle (with its gap) is wider than the atlas. Equal input
// gives equal output: ties keep the input order.
std::optional<Packing> pack_shelves(const std::vector<PackSize>& sizes, uint32_t atlas_width, uint32_t gap);

}  // namespace ostrel_tools::fontgen
