// Little-endian appends straight into a caller's buffer, so that a datagram
// is built in the one buffer reserved at its final length.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "ostrel/base/codec.hpp"

namespace ostrel_net::packets::wire {

template <class T>
inline void put(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

inline void put_bytes(std::vector<uint8_t>& out, std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }

// A fixed-size array has no length before it, and running short is an end of
// data like any fixed-width value ("failed to fill whole buffer").
template <size_t N>
inline ostrel::Decoded<std::array<uint8_t, N>> get_array(ostrel::Reader& r) {
  if (r.remaining() < N) return ostrel::Err{ostrel::SerializationError::eof()};
  auto s = r.bytes(N);
  if (!s.ok()) return ostrel::Err{std::move(s).error()};
  std::array<uint8_t, N> a;
  std::memcpy(a.data(), s->data(), N);
  return a;
}

}  // namespace ostrel_net::packets::wire
