// The magic word in front of every datagram: the upper 20 bits mark the
// protocol family, the lower 12 bits its version. It is checked before the
// session is touched, so a stray datagram costs no lock and no decryption.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ostrel/base/codec.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/net/error.hpp"

namespace ostrel_net::packets {

inline constexpr uint32_t PACKET_MAGIC = 0x9F38C000;
inline constexpr uint32_t PACKET_VERSION = 2;
inline constexpr uint32_t MAGIC_MASK = 0xFFFFF000;
inline constexpr uint32_t VERSION_MASK = 0x00000FFF;
// The word every datagram we send carries: bytes 02 C0 38 9F on the wire.
inline constexpr uint32_t MAGIC_WORD = PACKET_MAGIC | PACKET_VERSION;
inline constexpr size_t MAGIC_WORD_SIZE = 4;

// Appends the word as a little-endian u32.
void encode_magic_word(uint32_t word, std::vector<uint8_t>& out);
// Reads the word from the first four bytes.
ostrel::Decoded<uint32_t> decode_magic_word(std::span<const uint8_t> bytes);

// True for our magic and our version, false for our magic with another
// version; InvalidPacket for fewer than four bytes or a foreign magic.
ostrel::Result<bool, Error> check_magic_and_version(std::span<const uint8_t> datagram);

}  // namespace ostrel_net::packets
