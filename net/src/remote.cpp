#include "ostrel/net/remote.hpp"

#include <algorithm>
#include <utility>

#include "crypto.hpp"
#include "ostrel/base/log.hpp"
#include "ostrel/net/packets/magic.hpp"

namespace ostrel_net {

namespace {

constexpr const char* kTarget = "ostrel_net::remote";

Error crypto_error() { return Error::from_kind(NetErrorKind::crypto()); }

}  // namespace

ostrel::Result<void, Error> verify_challenge(std::span<const uint8_t> nonce, std::span<const uint8_t> signature,
                                             std::span<const uint8_t> server_public_key) {
  if (!crypto::ed25519_verify(server_public_key, nonce, signature))
    return ostrel::Err{Error::from_kind(NetErrorKind::remote_failed_challenge())};
  return {};
}

ostrel::Result<Remote, Error> Remote::create(const sockaddr_storage& peer_addr, RandomHandle rng, Clock clock) {
  Remote r;
  fill_or_fatal(*rng, r.challenge_nonce_);

  r.ephemeral_key_ = X25519PrivateKey::generate(*rng);
  if (!r.ephemeral_key_) return ostrel::Err{crypto_error()};

  if (!r.sealer_.set_key(r.session_key_.bytes()) || !r.opener_.set_key(r.session_key_.bytes())) {
    return ostrel::Err{crypto_error()};
  }

  r.clock_ = clock;
  const uint32_t now = r.clock_();
  for (auto& rec : r.sent_ring_) rec = SentRecord{0, now};
  r.rng_ = std::move(rng);
  r.peer_addr_ = peer_addr;
  return r;
}

ostrel::Result<packets::InitPacket, Error> Remote::init_packet() {
  if (!ephemeral_key_) return ostrel::Err{Error::from_kind(NetErrorKind::msg("Ephemeral private key already used."))};
  auto pub = ephemeral_key_->public_key();
  if (!pub) return ostrel::Err{crypto_error()};
  fill_or_fatal(*rng_, challenge_nonce_);
  packets::InitPacket p;
  p.public_key = *pub;
  p.nonce = challenge_nonce_;
  return p;
}

ostrel::Result<void, Error> Remote::agree_session_key(const OpenedPacket& init_ack,
                                                      std::span<const uint8_t> server_public_key) {
  // A packet that is no InitAck carries no answer to the challenge.
  const auto* ack = init_ack.packet.get_if<packets::InitAckPacket>();
  if (ack == nullptr) return ostrel::Err{Error::from_kind(NetErrorKind::remote_failed_challenge())};
  OSTREL_TRY(verify_challenge(challenge_nonce_, ack->nonce_response(), server_public_key));
  const std::span<const uint8_t, 32> peer_public_key(ack->public_key);

  if (!ephemeral_key_) {
    return ostrel::Err{Error::from_kind(NetErrorKind::msg("Ephemeral private key was already used."))};
  }
  // Anyone who saw the genuine InitAck can send its signature next to a
  // peer key that cannot be agreed with (a low-order point, all zero among
  // them): the ephemeral key is kept for the genuine InitAck, and only the
  // agreement that succeeds consumes it.
  SecretBytes<32> secret;
  if (!ephemeral_key_->agree(peer_public_key, secret)) return ostrel::Err{crypto_error()};
  SecretBytes<16> agreed(secret.bytes().first<16>());
  if (!sealer_.set_key(agreed.bytes()) || !opener_.set_key(agreed.bytes())) {
    // Both directions go back to the key the session still holds (should
    // that fail too, every later sealing and opening fails instead).
    (void)sealer_.set_key(session_key_.bytes());
    (void)opener_.set_key(session_key_.bytes());
    return ostrel::Err{crypto_error()};
  }
  session_key_ = std::move(agreed);
  ephemeral_key_.reset();

  // Whatever else was opened before could have been sealed by anyone: only
  // the verified InitAck's number and clock sample carry over.
  highest_received_ = init_ack.sequence_number;
  if (bounds_ != init_ack.own_clock_bounds) {
    bounds_ = init_ack.own_clock_bounds;
    log_clock_sync();
  }
  return {};
}

ostrel::Result<std::vector<uint8_t>, Error> Remote::seal_packet(const packets::Packet& packet) {
  return seal_packet_in_reply(packet, std::nullopt);
}

ostrel::Result<std::vector<uint8_t>, Error> Remote::seal_packet_in_reply(const packets::Packet& packet,
                                                                         std::optional<uint32_t> in_reply_to) {
  const uint32_t sequence_number = next_sequence_;
  next_sequence_ = next_sequence_ + 1;  // wraps from 4294967295 to 0
  const uint32_t now = clock_();
  // Only the kinds the server answers are kept, so that a reply naming one
  // yields a clock sample.
  const auto kind = packet.kind();
  if (kind == packets::PacketKind::Init || kind == packets::PacketKind::Heartbeat) {
    sent_ring_[ring_index_] = SentRecord{sequence_number, now};
    ring_index_ = (ring_index_ + 1) % sent_ring_.size();
  }

  packets::Header header;
  header.timestamp = now;
  header.sequence_number = sequence_number;
  header.in_reply_to = in_reply_to.value_or(0);
  header.recv_window_size = RECV_WINDOW_SIZE;
  header.flags = HEADER_FLAGS;
  header.reserved = 0;

  const uint64_t packet_size = packet.encoded_size();
  const uint64_t total = DATAGRAM_OVERHEAD + packet_size;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(total));
  packets::encode_magic_word(packets::MAGIC_WORD, out);
  out.resize(out.size() + crypto::kNonceSize);
  nonces_.take(*rng_, std::span<uint8_t, crypto::kNonceSize>(out.data() + 4, crypto::kNonceSize));
  header.encode_into(out);
  packet.encode_into(out);
  out.resize(out.size() + crypto::kTagSize, 0);

  std::span<const uint8_t> aad(out.data(), 4);
  std::span<const uint8_t, crypto::kNonceSize> nonce(out.data() + 4, crypto::kNonceSize);
  std::span<uint8_t> region(out.data() + 16, out.size() - 16);
  if (!sealer_.seal_in_place(nonce, aad, region)) return ostrel::Err{crypto_error()};
  return out;
}

ostrel::Result<OpenedPacket, Error> Remote::open_packet(std::span<uint8_t> datagram) {
  if (datagram.size() < 16) return ostrel::Err{Error::from_kind(NetErrorKind::invalid_packet())};
  std::span<const uint8_t> aad(datagram.data(), 4);
  std::span<const uint8_t, crypto::kNonceSize> nonce(datagram.data() + 4, crypto::kNonceSize);
  std::span<uint8_t> region = datagram.subspan(16);
  if (!opener_.open_in_place(nonce, aad, region)) return ostrel::Err{crypto_error()};
  // The region was at least a tag long, or opening had failed.
  std::span<const uint8_t> plaintext(region.data(), region.size() - crypto::kTagSize);

  auto header = packets::Header::decode(plaintext);
  if (!header.ok()) return ostrel::Err{Error(std::move(header).error())};
  auto packet = packets::Packet::decode(plaintext.subspan(packets::Header::encoded_size()));
  if (!packet.ok()) return ostrel::Err{Error(std::move(packet).error())};

  const uint32_t seq = header->sequence_number;
  const bool stale = !(seq > highest_received_);
  if (!stale) highest_received_ = seq;

  ClockBounds own_bounds;
  if (header->in_reply_to != 0) {
    for (const SentRecord& rec : sent_ring_) {
      if (rec.sequence_number != header->in_reply_to) continue;
      const uint32_t now = clock_();
      ClockStepResult step = clock_step(bounds_, rec.sent_at, header->timestamp, now);
      bounds_ = step.bounds;
      for (const ClockLogLine& line : step.records) OSTREL_LOG(line.level, kTarget, line.text);
      own_bounds = clock_step(ClockBounds{}, rec.sent_at, header->timestamp, now).bounds;
      break;
    }
  }
  return OpenedPacket{std::move(packet).value(), seq, stale, own_bounds};
}

void Remote::log_clock_sync() const {
  if (!bounds_.lower || !bounds_.upper) return;
  OSTREL_DEBUG(kTarget, clock_sync_text(*bounds_.lower, *bounds_.upper));
}

}  // namespace ostrel_net
