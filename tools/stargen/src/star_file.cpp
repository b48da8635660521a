/*
 * Encodes the stars through the codec's Writer as a count, then per star three direction floats
 * and three light floats.
 */
#include "ostrel/stargen/star_file.hpp"

#include "ostrel/base/codec.hpp"

namespace ostrel_stargen {

std::vector<uint8_t> encode_star_file(std::span<const Star> stars) {
  ostrel::Writer w;
  w.len(stars.size());
  for (const Star& s : stars) {
    for (float v : s.direction) w.f32(v);
    for (float v : s.light) w.f32(v);
  }
  return std::move(w).take();
}

}  // namespace ostrel_stargen
