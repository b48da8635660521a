/*
 * Writes and reads the fixed packet header field by field, in the same order in both directions.
 */
#include "ostrel/net/packets/header.hpp"

#include "packets/wire.hpp"

namespace ostrel_net::packets {

void Header::encode_into(std::vector<uint8_t>& out) const {
  wire::put(out, timestamp);
  wire::put(out, sequence_number);
  wire::put(out, in_reply_to);
  wire::put(out, recv_window_size);
  wire::put(out, flags);
  wire::put(out, reserved);
}

ostrel::Decoded<Header> Header::decode(std::span<const uint8_t> bytes) {
  ostrel::Reader r(bytes);
  Header h;
  // Each OSTREL_TRY returns the reader's error on short input, so a truncated header yields no
  // partial Header.
  h.timestamp = OSTREL_TRY(r.u32());
  h.sequence_number = OSTREL_TRY(r.u32());
  h.in_reply_to = OSTREL_TRY(r.u32());
  h.recv_window_size = OSTREL_TRY(r.u16());
  h.flags = OSTREL_TRY(r.u8());
  h.reserved = OSTREL_TRY(r.u8());
  return h;
}

}  // namespace ostrel_net::packets
