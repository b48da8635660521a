#include "ostrel/net/remote.hpp"

#include <openssl/crypto.h>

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

  std::array<uint8_t, 32> scalar;
  if (!rng->fill(scalar)) return ostrel::Err{crypto_error()};
  crypto::PkeyPtr key = crypto::x25519_private_from_bytes(scalar);
  OPENSSL_cleanse(scalar.data(), scalar.size());
  if (!key) return ostrel::Err{crypto_error()};
  r.ephemeral_key_ = key.release();

  r.clock_ = clock;
  const uint32_t now = r.clock_();
  for (auto& rec : r.sent_ring_) rec = SentRecord{0, now};
  r.rng_ = std::move(rng);
  r.peer_addr_ = peer_addr;
  return r;
}

Remote::Remote(Remote&& other) noexcept { *this = std::move(other); }

Remote& Remote::operator=(Remote&& other) noexcept {
  if (this == &other) return *this;
  wipe();
  rng_ = std::move(other.rng_);
  ephemeral_key_ = other.ephemeral_key_;
  other.ephemeral_key_ = nullptr;
  peer_addr_ = other.peer_addr_;
  next_sequence_ = other.next_sequence_;
  highest_received_ = other.highest_received_;
  sent_ring_ = other.sent_ring_;
  ring_index_ = other.ring_index_;
  bounds_ = other.bounds_;
  session_key_ = other.session_key_;
  challenge_nonce_ = other.challenge_nonce_;
  clock_ = other.clock_;
  other.wipe();
  return *this;
}

Remote::~Remote() { wipe(); }

void Remote::wipe() {
  EVP_PKEY_free(ephemeral_key_);
  ephemeral_key_ = nullptr;
  OPENSSL_cleanse(session_key_.data(), session_key_.size());
}

ostrel::Result<packets::InitPacket, Error> Remote::init_packet() {
  if (ephemeral_key_ == nullptr) return ostrel::Err{Error::from_kind(NetErrorKind::msg("Ephemeral private key already used."))};
  auto pub = crypto::x25519_public_key(ephemeral_key_);
  if (!pub) return ostrel::Err{crypto_error()};
  fill_or_fatal(*rng_, challenge_nonce_);
  packets::InitPacket p;
  p.public_key = *pub;
  p.nonce = challenge_nonce_;
  return p;
}

ostrel::Result<void, Error> Remote::agree_session_key(std::span<const uint8_t, 32> peer_public_key) {
  crypto::PkeyPtr key(ephemeral_key_);
  ephemeral_key_ = nullptr;
  if (!key) return ostrel::Err{Error::from_kind(NetErrorKind::msg("Ephemeral private key was already used."))};
  std::array<uint8_t, 32> secret;
  if (!crypto::x25519_agree(key.get(), peer_public_key, secret)) return ostrel::Err{crypto_error()};
  std::copy(secret.begin(), secret.begin() + 16, session_key_.begin());
  OPENSSL_cleanse(secret.data(), secret.size());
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
  fill_or_fatal(*rng_, std::span<uint8_t>(out.data() + 4, crypto::kNonceSize));
  header.encode_into(out);
  packet.encode_into(out);
  out.resize(out.size() + crypto::kTagSize, 0);

  std::span<const uint8_t> aad(out.data(), 4);
  std::span<const uint8_t, crypto::kNonceSize> nonce(out.data() + 4, crypto::kNonceSize);
  std::span<uint8_t> region(out.data() + 16, out.size() - 16);
  if (!crypto::aes128gcm_seal_in_place(session_key_, nonce, aad, region)) return ostrel::Err{crypto_error()};
  return out;
}

ostrel::Result<OpenedPacket, Error> Remote::open_packet(std::span<uint8_t> datagram) {
  if (datagram.size() < 16) return ostrel::Err{Error::from_kind(NetErrorKind::invalid_packet())};
  std::span<const uint8_t> aad(datagram.data(), 4);
  std::span<const uint8_t, crypto::kNonceSize> nonce(datagram.data() + 4, crypto::kNonceSize);
  std::span<uint8_t> region = datagram.subspan(16);
  if (!crypto::aes128gcm_open_in_place(session_key_, nonce, aad, region)) return ostrel::Err{crypto_error()};
  // The region was at least a tag long, or opening had failed.
  std::span<const uint8_t> plaintext(region.data(), region.size() - crypto::kTagSize);

  auto header = packets::Header::decode(plaintext);
  if (!header.ok()) return ostrel::Err{Error(std::move(header).error())};
  auto packet = packets::Packet::decode(plaintext.subspan(packets::Header::encoded_size()));
  if (!packet.ok()) return ostrel::Err{Error(std::move(packet).error())};

  const uint32_t seq = header->sequence_number;
  const bool stale = !(seq > highest_received_);
  if (!stale) highest_received_ = seq;

  if (header->in_reply_to != 0) {
    for (const SentRecord& rec : sent_ring_) {
      if (rec.sequence_number != header->in_reply_to) continue;
      ClockStepResult step = clock_step(bounds_, rec.sent_at, header->timestamp, clock_());
      bounds_ = step.bounds;
      for (const ClockLogLine& line : step.records) OSTREL_LOG(line.level, kTarget, line.text);
      break;
    }
  }
  return OpenedPacket{std::move(packet).value(), seq, stale};
}

void Remote::log_clock_sync() const {
  if (!bounds_.lower || !bounds_.upper) return;
  OSTREL_DEBUG(kTarget, clock_sync_text(*bounds_.lower, *bounds_.upper));
}

}  // namespace ostrel_net
