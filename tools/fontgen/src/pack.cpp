/*
 * Shelf packing: rectangles go left to right, tallest first. A new shelf starts below the tallest
 * rectangle of the current row when the next one does not fit.
 */
#include "ostrel/fontgen/pack.hpp"

#include <algorithm>
#include <numeric>

namespace ostrel_tools::fontgen {

std::optional<Packing> pack_shelves(const std::vector<PackSize>& sizes, uint32_t atlas_width, uint32_t gap) {
  std::vector<size_t> order(sizes.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // A stable sort keeps equal heights in input order, so the same input always packs the same way.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a].height > sizes[b].height; });

  Packing out;
  out.places.resize(sizes.size());
  // The gap also keeps every rectangle off the atlas border.
  uint32_t x = gap, y = gap, shelf = 0;
  for (size_t i : order) {
    const PackSize s = sizes[i];
    // Example: with width 512 and gap 1, a 511-wide rectangle needs 513 and fails.
    if (s.width + 2 * gap > atlas_width) return std::nullopt;
    if (x + s.width + gap > atlas_width) {
      y += shelf + gap;
      x = gap;
      shelf = 0;
    }
    out.places[i] = PackPlace{x, y};
    x += s.width + gap;
    shelf = std::max(shelf, s.height);
  }
  uint32_t used = y + shelf + gap;
  // The height is rounded up to a multiple of 4, so a used height of 101 becomes 104.
  out.height = (used + 3) / 4 * 4;
  return out;
}

}  // namespace ostrel_tools::fontgen
