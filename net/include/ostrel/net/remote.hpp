// The client's session with its one server: sequence numbers, the ring of
// recent sends, the clock-offset bounds, the session key and the X25519 key
// agreement with the server's signed challenge; sealing and opening of
// datagrams under the session key.
//
// Not thread-safe: the owner shares it behind one mutex and holds that mutex
// for every operation.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ostrel/base/result.hpp"
#include "ostrel/net/cipher.hpp"
#include "ostrel/net/clock.hpp"
#include "ostrel/net/error.hpp"
#include "ostrel/net/packets/header.hpp"
#include "ostrel/net/packets/packet.hpp"
#include "ostrel/net/random.hpp"
#include "ostrel/net/secret.hpp"

namespace ostrel_net {

// The key both sides hold before the agreement. It protects nothing secret:
// it only frames the handshake (Init and InitAck) so that stray traffic does
// not open.
inline constexpr std::array<uint8_t, 16> PRE_AGREEMENT_KEY = {0x6f, 0x73, 0x74, 0x72, 0x65, 0x6c, 0x2d, 0x68,
                                                              0x61, 0x6e, 0x64, 0x73, 0x68, 0x61, 0x6b, 0x65};

inline constexpr size_t DATAGRAM_OVERHEAD = 48;  // magic 4, nonce 12, header 16, tag 16
inline constexpr uint16_t RECV_WINDOW_SIZE = 1500;
inline constexpr uint8_t HEADER_FLAGS = 3;

struct SentRecord {
  uint32_t sequence_number = 0;
  uint32_t sent_at = 0;
  bool operator==(const SentRecord&) const = default;
};

struct OpenedPacket {
  packets::Packet packet;
  uint32_t sequence_number;
  // Not above the highest number seen before.
  bool stale;
  // The clock-offset interval this datagram gives on its own (its first-sample
  // bounds), when its in_reply_to names a recorded send; both absent else.
  ClockBounds own_clock_bounds;
};

// Checks the server's Ed25519 signature of the challenge nonce (the 12 bytes
// alone) under the configured server key; RemoteFailedChallenge otherwise.
ostrel::Result<void, Error> verify_challenge(std::span<const uint8_t> nonce, std::span<const uint8_t> signature,
                                             std::span<const uint8_t> server_public_key);

class Remote {
 public:
  using Clock = uint32_t (*)();

  // A fresh session in the pre-agreement stage. `clock` is the wire clock
  // (tests substitute their own).
  static ostrel::Result<Remote, Error> create(const sockaddr_storage& peer_addr, RandomHandle rng,
                                              Clock clock = &wire_time_ms);

  // Moving hands the keys over; the moved-from session holds wiped ones.
  Remote(Remote&& other) noexcept = default;
  Remote& operator=(Remote&& other) noexcept = default;
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;
  ~Remote() = default;

  // The Init body: the ephemeral public key and a freshly drawn challenge.
  ostrel::Result<packets::InitPacket, Error> init_packet();
  // The key agreement, from an InitAck this session opened: first the
  // challenge (the InitAck's signature of this session's challenge nonce
  // must verify under `server_public_key`, else RemoteFailedChallenge and
  // nothing changes), then the session key becomes the first 16 bytes of the
  // X25519 shared secret with the InitAck's public key and the ephemeral key
  // is consumed. A public key the agreement rejects is Crypto and changes
  // nothing either: the ephemeral key is consumed only by an agreement that
  // succeeds. Anyone can seal under the pre-agreement key, so on success
  // nothing else opened under it outlives the agreement: the highest
  // received number and the clock-offset bounds become those of this InitAck
  // alone. There is no other way to agree a key.
  ostrel::Result<void, Error> agree_session_key(const OpenedPacket& init_ack,
                                                std::span<const uint8_t> server_public_key);

  ostrel::Result<std::vector<uint8_t>, Error> seal_packet(const packets::Packet& packet);
  ostrel::Result<std::vector<uint8_t>, Error> seal_packet_in_reply(const packets::Packet& packet,
                                                                   std::optional<uint32_t> in_reply_to);
  // Verifies and decrypts the datagram in its own buffer. Nothing of the
  // session changes unless the tag verifies and the packet decodes.
  ostrel::Result<OpenedPacket, Error> open_packet(std::span<uint8_t> datagram);

  // Debug record of the current clock-offset interval (both bounds present).
  void log_clock_sync() const;

  const sockaddr_storage& peer_addr() const { return peer_addr_; }
  uint32_t next_sequence() const { return next_sequence_; }
  uint32_t highest_received() const { return highest_received_; }
  const std::array<SentRecord, 3>& sent_ring() const { return sent_ring_; }
  size_t ring_index() const { return ring_index_; }
  std::optional<int32_t> offset_lower() const { return bounds_.lower; }
  std::optional<int32_t> offset_upper() const { return bounds_.upper; }
  const std::array<uint8_t, 12>& challenge_nonce() const { return challenge_nonce_; }
  bool has_ephemeral_key() const { return ephemeral_key_.has_value(); }

 private:
  friend struct RemoteTestAccess;  // tests reach the counters directly
  Remote() = default;

  RandomHandle rng_;
  std::optional<X25519PrivateKey> ephemeral_key_;
  sockaddr_storage peer_addr_{};
  uint32_t next_sequence_ = 1;
  uint32_t highest_received_ = 0;
  std::array<SentRecord, 3> sent_ring_{};
  size_t ring_index_ = 0;
  ClockBounds bounds_;
  // Never logged or shown; wiped when the session ends.
  SecretBytes<16> session_key_{PRE_AGREEMENT_KEY};
  // One cipher per direction, keyed with session_key_ whenever it changes.
  crypto::GcmCipher sealer_{crypto::GcmCipher::Direction::Seal};
  crypto::GcmCipher opener_{crypto::GcmCipher::Direction::Open};
  NonceBatch nonces_;
  std::array<uint8_t, 12> challenge_nonce_{};
  Clock clock_ = &wire_time_ms;
};

}  // namespace ostrel_net
