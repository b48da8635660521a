// The fourteen packet kinds, their bodies, their wire encoding, decoding and
// debug texts. A packet travels as a u32 kind index followed by its body.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel/base/codec.hpp"
#include "ostrel/net/packets/checkpoint.hpp"

namespace ostrel_net::packets {

enum class PacketKind : uint32_t {
  Init = 0,
  InitAck = 1,
  Login = 2,
  LoginSuccess = 3,
  LoginFailure = 4,
  Heartbeat = 5,
  HeartbeatAck = 6,
  Shutdown = 7,
  ShutdownComplete = 8,
  UpgradeRequired = 9,
  OrbitSim = 10,
  Register = 11,
  RegisterSuccess = 12,
  RegisterFailure = 13,
};
inline constexpr uint32_t PACKET_KIND_COUNT = 14;

struct InitPacket {
  // The client's ephemeral X25519 public key.
  std::array<uint8_t, 32> public_key{};
  // The challenge the server signs.
  std::array<uint8_t, 12> nonce{};
  bool operator==(const InitPacket&) const = default;
};

struct InitAckPacket {
  // The server's ephemeral X25519 public key.
  std::array<uint8_t, 32> public_key{};
  // The two halves (R, S) of the server's Ed25519 signature of the nonce.
  std::array<uint8_t, 32> nonce_response_1{};
  std::array<uint8_t, 32> nonce_response_2{};
  // The whole 64-byte signature: first half, then second half.
  std::array<uint8_t, 64> nonce_response() const;
  bool operator==(const InitAckPacket&) const = default;
};

struct LoginPacket {
  std::string login;
  std::string password;  // never shown in a debug text
  bool operator==(const LoginPacket&) const = default;
};
struct RegisterPacket {
  std::string login;
  std::string password;  // never shown in a debug text
  bool operator==(const RegisterPacket&) const = default;
};

struct UpgradeRequiredPacket {
  uint32_t version = 0;
  bool operator==(const UpgradeRequiredPacket&) const = default;
};

struct OrbitSimPacket {
  CheckpointData checkpoint_data;
};

// The bodies without fields; default construction is their constructor.
#define OSTREL_NET_EMPTY_BODY(Name) \
  struct Name {                     \
    bool operator==(const Name&) const = default; \
  }
OSTREL_NET_EMPTY_BODY(LoginSuccessPacket);
OSTREL_NET_EMPTY_BODY(LoginFailurePacket);
OSTREL_NET_EMPTY_BODY(HeartbeatPacket);
OSTREL_NET_EMPTY_BODY(HeartbeatAckPacket);
OSTREL_NET_EMPTY_BODY(ShutdownPacket);
OSTREL_NET_EMPTY_BODY(ShutdownCompletePacket);
OSTREL_NET_EMPTY_BODY(RegisterSuccessPacket);
OSTREL_NET_EMPTY_BODY(RegisterFailurePacket);
#undef OSTREL_NET_EMPTY_BODY

// Alternatives in kind-index order: the variant index is the wire index.
using PacketBody = std::variant<InitPacket, InitAckPacket, LoginPacket, LoginSuccessPacket, LoginFailurePacket,
                                HeartbeatPacket, HeartbeatAckPacket, ShutdownPacket, ShutdownCompletePacket,
                                UpgradeRequiredPacket, OrbitSimPacket, RegisterPacket, RegisterSuccessPacket,
                                RegisterFailurePacket>;
static_assert(std::variant_size_v<PacketBody> == PACKET_KIND_COUNT);

class Packet {
 public:
  template <class Body>
    requires std::is_constructible_v<PacketBody, Body&&>
  Packet(Body&& body) : body_(std::forward<Body>(body)) {}

  PacketKind kind() const { return static_cast<PacketKind>(body_.index()); }
  // "Init" to "RegisterFailure".
  std::string_view kind_name() const;

  const PacketBody& body() const { return body_; }
  PacketBody& body() { return body_; }
  template <class Body>
  const Body* get_if() const {
    return std::get_if<Body>(&body_);
  }

  // Bytes that encode_into appends.
  uint64_t encoded_size() const;
  // Appends the kind index and the body; writing into memory cannot fail.
  void encode_into(std::vector<uint8_t>& out) const;
  // Reads one packet from the start of the bytes; trailing bytes are ignored.
  static ostrel::Decoded<Packet> decode(std::span<const uint8_t> bytes);

  // Kind(Body debug text); passwords show as [ELIDED].
  std::string debug() const;

 private:
  PacketBody body_;
};

std::string_view kind_name(PacketKind kind);

// Debug texts of the bodies.
std::string debug_text(const InitPacket& p);
std::string debug_text(const InitAckPacket& p);
std::string debug_text(const LoginPacket& p);
std::string debug_text(const RegisterPacket& p);
std::string debug_text(const UpgradeRequiredPacket& p);
std::string debug_text(const OrbitSimPacket& p);
std::string debug_text(const LoginSuccessPacket&);
std::string debug_text(const LoginFailurePacket&);
std::string debug_text(const HeartbeatPacket&);
std::string debug_text(const HeartbeatAckPacket&);
std::string debug_text(const ShutdownPacket&);
std::string debug_text(const ShutdownCompletePacket&);
std::string debug_text(const RegisterSuccessPacket&);
std::string debug_text(const RegisterFailurePacket&);

}  // namespace ostrel_net::packets
