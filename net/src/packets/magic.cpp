/*
 * Reads the leading 32-bit word of a datagram and splits it by mask into a magic part and a
 * version part.
 */
#include "ostrel/net/packets/magic.hpp"

#include "ostrel/base/log.hpp"
#include "packets/wire.hpp"

namespace ostrel_net::packets {

void encode_magic_word(uint32_t word, std::vector<uint8_t>& out) { wire::put(out, word); }

ostrel::Decoded<uint32_t> decode_magic_word(std::span<const uint8_t> bytes) {
  ostrel::Reader r(bytes);
  return r.u32();
}

ostrel::Result<bool, Error> check_magic_and_version(std::span<const uint8_t> datagram) {
  // A too-short datagram and a wrong magic are errors. A matching magic with the wrong version
  // returns false instead, so the caller can tell an outdated peer from a foreign packet.
  if (datagram.size() < MAGIC_WORD_SIZE) return ostrel::Err{Error::from_kind(NetErrorKind::invalid_packet())};
  auto word = decode_magic_word(datagram);
  if (!word.ok()) return ostrel::Err{Error::from_kind(NetErrorKind::invalid_packet())};
  if ((word.value() & MAGIC_MASK) != PACKET_MAGIC) {
    OSTREL_DEBUG("ostrel_net::packets", "Packet has wrong magic number");
    return ostrel::Err{Error::from_kind(NetErrorKind::invalid_packet())};
  }
  if ((word.value() & VERSION_MASK) != PACKET_VERSION) {
    OSTREL_DEBUG("ostrel_net::packets", "Packet has wrong version");
    return false;
  }
  return true;
}

}  // namespace ostrel_net::packets
