// The 16-byte header sealed in front of every packet.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ostrel/base/codec.hpp"

namespace ostrel_net::packets {

struct Header {
  // Sender's wire clock when it sealed the datagram (wraps).
  uint32_t timestamp = 0;
  // Sender's running number of sealed datagrams.
  uint32_t sequence_number = 0;
  // The sequence number this datagram answers; 0 means none.
  uint32_t in_reply_to = 0;
  uint16_t recv_window_size = 0;
  uint8_t flags = 0;
  uint8_t reserved = 0;

  static constexpr size_t encoded_size() { return 16; }
  // Appends the 16 bytes, fixed-width little-endian, in field order. Writing
  // into memory cannot fail.
  void encode_into(std::vector<uint8_t>& out) const;
  // Reads a header from the start of the bytes; anything after it is left.
  static ostrel::Decoded<Header> decode(std::span<const uint8_t> bytes);

  bool operator==(const Header&) const = default;
};

}  // namespace ostrel_net::packets
