/*
 * Decodes a star list: a 64-bit count, then for each star the floats of location0 followed by
 * those of location1, each copied bytewise in the host's byte order.
 */
#include "ostrel/client/plugins/star_vertices.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "ostrel/base/codec.hpp"

namespace ostrel_client {

namespace {

ostrel::Result<float, ByteReadError> read_f32(ByteInput& input) {
  uint8_t bytes[4];
  OSTREL_TRY(read_exact(input, bytes));
  float v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

}  // namespace

ostrel::Result<std::vector<StarVertex>, ByteReadError> read_star_vertices(ByteInput& input) {
  uint8_t count_bytes[8];
  OSTREL_TRY(read_exact(input, count_bytes));
  uint64_t count;
  std::memcpy(&count, count_bytes, sizeof count);

  std::vector<StarVertex> stars;
  // The reservation is capped at kMaxPrealloc, so a huge count reserves nothing beyond that cap; a
  // short input fails at its first missing float.
  stars.reserve(static_cast<size_t>(std::min<uint64_t>(count, ostrel::Reader::kMaxPrealloc)));
  for (uint64_t i = 0; i < count; ++i) {
    StarVertex star;
    for (float& v : star.location0) v = OSTREL_TRY(read_f32(input));
    for (float& v : star.location1) v = OSTREL_TRY(read_f32(input));
    stars.push_back(star);
  }
  return stars;
}

}  // namespace ostrel_client
