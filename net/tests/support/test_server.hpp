// A real peer for the session tests, on 127.0.0.1 only. Its sealing, signing
// and key agreement are written straight on libcrypto, independently of the
// library under test, so that the two sides check each other. It reads and
// writes the wire layout by hand for the same reason.
//
// A test-support library (ostrel_net_test_support): the network library's
// tests and the client's network-loop tests link it; the production
// libraries never do.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrel_net::testing {

// Independent reference primitives.
namespace raw {
std::array<uint8_t, 32> ed25519_public(std::span<const uint8_t, 32> seed);
std::array<uint8_t, 64> ed25519_sign(std::span<const uint8_t, 32> seed, std::span<const uint8_t> message);
std::array<uint8_t, 32> x25519_public(std::span<const uint8_t, 32> private_key);
std::optional<std::array<uint8_t, 32>> x25519_shared(std::span<const uint8_t, 32> private_key,
                                                     std::span<const uint8_t, 32> peer_public);
// Ciphertext followed by the 16-byte tag.
std::vector<uint8_t> aes128gcm_seal(std::span<const uint8_t, 16> key, std::span<const uint8_t, 12> nonce,
                                    std::span<const uint8_t> aad, std::span<const uint8_t> plaintext);
std::optional<std::vector<uint8_t>> aes128gcm_open(std::span<const uint8_t, 16> key,
                                                   std::span<const uint8_t, 12> nonce, std::span<const uint8_t> aad,
                                                   std::span<const uint8_t> sealed);
void random_bytes(std::span<uint8_t> out);
// A whole datagram sealed under `key`: magic word, fresh nonce, header with
// the given numbers (window 1500, flags 3), then the plaintext packet bytes.
std::vector<uint8_t> datagram(std::span<const uint8_t, 16> key, uint32_t magic, uint32_t timestamp,
                              uint32_t sequence_number, uint32_t in_reply_to, std::span<const uint8_t> packet);
// Opens a datagram under `key`; the plaintext (header and packet) or empty.
std::optional<std::vector<uint8_t>> open_datagram(std::span<const uint8_t, 16> key,
                                                  std::span<const uint8_t> datagram);
// InitAck packet bytes (kind index 1, then the body): `ephemeral_public`
// and the Ed25519 signature of `message` made with `identity_seed`.
std::vector<uint8_t> init_ack_packet(std::span<const uint8_t, 32> identity_seed,
                                     std::span<const uint8_t, 32> ephemeral_public, std::span<const uint8_t> message);
}  // namespace raw

inline constexpr uint32_t kWireMagic = 0x9F38C002;

// A datagram the server received and opened.
struct ServerReceived {
  uint32_t magic = 0;
  uint32_t timestamp = 0;
  uint32_t sequence_number = 0;
  uint32_t in_reply_to = 0;
  uint16_t recv_window_size = 0;
  uint8_t flags = 0;
  uint8_t reserved = 0;
  size_t datagram_size = 0;
  std::vector<uint8_t> packet;  // the plaintext after the header
  // The packet's kind index, or 0xFFFFFFFF when fewer than 4 bytes.
  uint32_t kind() const;
};

// How the server answers an Init.
enum class ChallengeAnswer {
  Correct,          // signs the 12 nonce bytes with its identity
  WrongMessage,     // signs the nonce with one byte appended
  ForeignIdentity,  // signs with a key other than the published one
  RejectedKey,      // correct signature, but an all-zero ephemeral key
};

class TestServer {
 public:
  explicit TestServer(std::span<const uint8_t, 32> identity_seed);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool ok() const { return fd_ >= 0; }
  sockaddr_storage address() const;
  // The address of the last client that sent a datagram (zero before any).
  const sockaddr_storage& client_address() const { return client_; }
  const std::array<uint8_t, 32>& identity_public_key() const { return identity_public_; }
  void set_challenge_answer(ChallengeAnswer a) { answer_ = a; }
  // Whether the InitAck names the Init in its in_reply_to (the default), so
  // that it gives the client its first clock sample.
  void set_init_ack_names_init(bool names) { init_ack_names_init_ = names; }
  // Whether an Init is answered with an InitAck (the default).
  void set_answer_inits(bool answer) { answer_inits_ = answer; }
  // Whether a Heartbeat is answered with a HeartbeatAck (the default).
  void set_answer_heartbeats(bool answer) { answer_heartbeats_ = answer; }
  bool key_agreed() const { return agreed_; }
  const std::array<uint8_t, 16>& current_key() const { return key_; }
  // The last InitAck datagram as sent (for replay tests).
  const std::vector<uint8_t>& last_init_ack() const { return last_init_ack_; }

  // Waits up to the time-out for one datagram from a client, opens it under
  // the current key and answers: Init with InitAck (then switches to the
  // agreed key), Heartbeat with HeartbeatAck. Empty when nothing arrived or
  // the datagram did not open.
  std::optional<ServerReceived> serve_one(int timeout_ms);

  // Answers an Init (again) with an InitAck made as the current challenge
  // answer says; with a correct answer the server switches to the agreed
  // key, unless it has agreed one already.
  void answer_init(const ServerReceived& init);

  // Seals packet bytes (kind index and body) under the current key and sends
  // them to the last client.
  bool send_packet(std::span<const uint8_t> packet, uint32_t in_reply_to = 0,
                   std::optional<uint32_t> timestamp = std::nullopt, uint32_t magic = kWireMagic);
  bool send_raw(std::span<const uint8_t> datagram);
  // Several datagrams in one system call (sendmmsg), in order.
  bool send_raw_many(std::span<const std::vector<uint8_t>> datagrams);
  std::vector<uint8_t> seal(std::span<const uint8_t> packet, uint32_t in_reply_to, uint32_t timestamp,
                            uint32_t magic = kWireMagic);
  // The sequence number the next sealed datagram will carry.
  uint32_t next_sequence() const { return next_sequence_; }
  // The server's own wire clock.
  uint32_t now_ms() const;

  // Closes the socket: the port is then closed, and the client's datagrams
  // to it are refused.
  void close();
  // Opens the port closed by close() again (a server back after a moment
  // down), with the key and the client it had. False when the port could
  // not be bound again.
  bool reopen();

 private:
  // A fresh socket bound to 127.0.0.1 at `port` (0: any), or -1.
  static int bind_socket(uint16_t port);

  uint16_t port_ = 0;

  int fd_ = -1;
  sockaddr_storage client_{};
  socklen_t client_len_ = 0;
  std::array<uint8_t, 32> identity_seed_{};
  std::array<uint8_t, 32> identity_public_{};
  std::array<uint8_t, 16> key_{};
  bool agreed_ = false;
  ChallengeAnswer answer_ = ChallengeAnswer::Correct;
  bool init_ack_names_init_ = true;
  bool answer_inits_ = true;
  bool answer_heartbeats_ = true;
  uint32_t next_sequence_ = 1;
  std::vector<uint8_t> last_init_ack_;
};

}  // namespace ostrel_net::testing
