/*
 * Encodes, decodes and prints the tagged Packet variant: on the wire a packet is a 32-bit variant
 * index followed by that kind's body. std::visit picks the body_size, encode_body and debug_text
 * overloads, and templates cover the bodyless kinds. Decoding dispatches through a table built
 * from PacketBody's alternatives in order. body_size must match what encode_body writes, because
 * encoded_size is what the datagram buffer is reserved at.
 */
#include "ostrel/net/packets/packet.hpp"

#include <algorithm>

#include "ostrel/base/text.hpp"
#include "packets/wire.hpp"

namespace ostrel_net::packets {

namespace {

// Indexed by the numeric PacketKind, so the names must stay in the same order as the kinds.
constexpr std::string_view kKindNames[PACKET_KIND_COUNT] = {
    "Init",     "InitAck",          "Login",           "LoginSuccess", "LoginFailure",
    "Heartbeat", "HeartbeatAck",    "Shutdown",        "ShutdownComplete", "UpgradeRequired",
    "OrbitSim", "Register",         "RegisterSuccess", "RegisterFailure",
};

template <size_t N>
std::string bytes_debug(const std::array<uint8_t, N>& a) {
  // Prints each byte in decimal, so {1, 255} becomes "[1, 255]".
  std::string s = "[";
  for (size_t i = 0; i < N; ++i) {
    if (i != 0) s += ", ";
    s += std::to_string(a[i]);
  }
  s += "]";
  return s;
}

// A text from the wire, quoted so that no control character reaches a log
// line: debug_quote escapes the C0 controls and DEL; the C1 controls
// (U+0080 to U+009F, bytes C2 80 to C2 9F) are escaped here as well, since
// some terminals act on them. C2 is never a continuation byte, so the pair
// is always one character.
std::string quote_peer_text(std::string_view s) {
  const std::string q = ostrel::debug_quote(s);
  std::string out;
  out.reserve(q.size());
  for (size_t i = 0; i < q.size(); ++i) {
    const auto c = static_cast<unsigned char>(q[i]);
    // The size check keeps the lookahead inside the string; a lone trailing C2 is copied
    // unchanged.
    if (c == 0xC2 && q.size() - i > 1) {
      const auto next = static_cast<unsigned char>(q[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        constexpr const char* kHex = "0123456789abcdef";
        out += "\\u{";
        out += kHex[next >> 4];
        out += kHex[next & 15];
        out += '}';
        ++i;
        continue;
      }
    }
    out += q[i];
  }
  return out;
}

std::string credentials_debug(std::string_view type, const std::string& login) {
  // The password is never shown.
  return std::string(type) + " { login: " + quote_peer_text(login) + ", password: [ELIDED] }";
}

void put_text(std::vector<uint8_t>& out, const std::string& s) {
  // The length prefix is a 64-bit byte count, so "ab" takes 8+2 = 10 bytes, which matches
  // body_size.
  wire::put(out, uint64_t{s.size()});
  out.insert(out.end(), s.begin(), s.end());
}

// Body encodings, one per kind; the empty bodies write nothing.
template <class Body>
void encode_body(const Body&, std::vector<uint8_t>&) {}
void encode_body(const InitPacket& p, std::vector<uint8_t>& out) {
  wire::put_bytes(out, p.public_key);
  wire::put_bytes(out, p.nonce);
}
void encode_body(const InitAckPacket& p, std::vector<uint8_t>& out) {
  wire::put_bytes(out, p.public_key);
  wire::put_bytes(out, p.nonce_response_1);
  wire::put_bytes(out, p.nonce_response_2);
}
void encode_body(const LoginPacket& p, std::vector<uint8_t>& out) {
  put_text(out, p.login);
  put_text(out, p.password);
}
void encode_body(const RegisterPacket& p, std::vector<uint8_t>& out) {
  put_text(out, p.login);
  put_text(out, p.password);
}
void encode_body(const UpgradeRequiredPacket& p, std::vector<uint8_t>& out) { wire::put(out, p.version); }
void encode_body(const OrbitSimPacket& p, std::vector<uint8_t>& out) { encode_checkpoint(p.checkpoint_data, out); }

template <class Body>
uint64_t body_size(const Body&) {
  return 0;
}
// A 32-byte public key plus a 12-byte nonce, the same widths that encode_body writes and
// decode_body reads.
uint64_t body_size(const InitPacket&) { return 32 + 12; }
uint64_t body_size(const InitAckPacket&) { return 32 * 3; }
uint64_t body_size(const LoginPacket& p) { return 8 + uint64_t{p.login.size()} + 8 + uint64_t{p.password.size()}; }
uint64_t body_size(const RegisterPacket& p) {
  return 8 + uint64_t{p.login.size()} + 8 + uint64_t{p.password.size()};
}
uint64_t body_size(const UpgradeRequiredPacket&) { return 4; }
uint64_t body_size(const OrbitSimPacket& p) { return checkpoint_encoded_size(p.checkpoint_data); }

// Bodyless kinds read nothing and return a default-constructed body.
template <class Body>
ostrel::Decoded<Packet> decode_body(ostrel::Reader&) {
  return Packet(Body{});
}
template <>
ostrel::Decoded<Packet> decode_body<InitPacket>(ostrel::Reader& r) {
  InitPacket p;
  // get_array fails with end-of-data when fewer bytes remain than the array holds.
  p.public_key = OSTREL_TRY(wire::get_array<32>(r));
  p.nonce = OSTREL_TRY(wire::get_array<12>(r));
  return Packet(std::move(p));
}
template <>
ostrel::Decoded<Packet> decode_body<InitAckPacket>(ostrel::Reader& r) {
  InitAckPacket p;
  p.public_key = OSTREL_TRY(wire::get_array<32>(r));
  p.nonce_response_1 = OSTREL_TRY(wire::get_array<32>(r));
  p.nonce_response_2 = OSTREL_TRY(wire::get_array<32>(r));
  return Packet(std::move(p));
}
template <>
ostrel::Decoded<Packet> decode_body<LoginPacket>(ostrel::Reader& r) {
  LoginPacket p;
  p.login = OSTREL_TRY(r.string());
  p.password = OSTREL_TRY(r.string());
  return Packet(std::move(p));
}
template <>
ostrel::Decoded<Packet> decode_body<RegisterPacket>(ostrel::Reader& r) {
  RegisterPacket p;
  p.login = OSTREL_TRY(r.string());
  p.password = OSTREL_TRY(r.string());
  return Packet(std::move(p));
}
template <>
ostrel::Decoded<Packet> decode_body<UpgradeRequiredPacket>(ostrel::Reader& r) {
  UpgradeRequiredPacket p;
  p.version = OSTREL_TRY(r.u32());
  return Packet(p);
}
template <>
ostrel::Decoded<Packet> decode_body<OrbitSimPacket>(ostrel::Reader& r) {
  OrbitSimPacket p;
  p.checkpoint_data = OSTREL_TRY(CheckpointData::decode(r));
  return Packet(std::move(p));
}

using Decoder = ostrel::Decoded<Packet> (*)(ostrel::Reader&);

// Expands to one decoder per alternative, so kDecoders[i] decodes the alternative at index i, the
// same index that encode_into writes.
template <size_t... I>
constexpr std::array<Decoder, sizeof...(I)> make_decoders(std::index_sequence<I...>) {
  return {&decode_body<std::variant_alternative_t<I, PacketBody>>...};
}
constexpr auto kDecoders = make_decoders(std::make_index_sequence<PACKET_KIND_COUNT>{});

}  // namespace

// The Ed25519 signature travels as two 32-byte halves; this joins them into the 64 bytes that
// ed25519_verify expects.
std::array<uint8_t, 64> InitAckPacket::nonce_response() const {
  std::array<uint8_t, 64> sig;
  std::copy(nonce_response_1.begin(), nonce_response_1.end(), sig.begin());
  std::copy(nonce_response_2.begin(), nonce_response_2.end(), sig.begin() + 32);
  return sig;
}

std::string_view kind_name(PacketKind kind) {
  auto i = static_cast<uint32_t>(kind);
  // An out-of-range kind prints as "?" instead of reading past the table.
  return i < PACKET_KIND_COUNT ? kKindNames[i] : std::string_view("?");
}

std::string_view Packet::kind_name() const { return packets::kind_name(kind()); }

uint64_t Packet::encoded_size() const {
  // The 4 is the variant index written first; an InitPacket totals 4+44 = 48 bytes.
  return 4 + std::visit([](const auto& b) { return body_size(b); }, body_);
}

void Packet::encode_into(std::vector<uint8_t>& out) const {
  wire::put(out, static_cast<uint32_t>(body_.index()));
  std::visit([&](const auto& b) { encode_body(b, out); }, body_);
}

ostrel::Decoded<Packet> Packet::decode(std::span<const uint8_t> bytes) {
  ostrel::Reader r(bytes);
  uint32_t index = OSTREL_TRY(r.variant_index());
  // Checked before indexing kDecoders, so any index of PACKET_KIND_COUNT or more becomes a custom
  // serialization error.
  if (index >= PACKET_KIND_COUNT) {
    return ostrel::Err{ostrel::SerializationError::custom(ostrel::cat(
        "invalid value: integer `", index, "`, expected variant index 0 <= i < ", PACKET_KIND_COUNT))};
  }
  return kDecoders[index](r);
}

std::string Packet::debug() const {
  // For example, a heartbeat prints as Heartbeat(HeartbeatPacket).
  return std::string(kind_name()) + "(" + std::visit([](const auto& b) { return debug_text(b); }, body_) + ")";
}

std::string debug_text(const InitPacket& p) {
  return "InitPacket { public_key: " + bytes_debug(p.public_key) + ", nonce: " + bytes_debug(p.nonce) + " }";
}
std::string debug_text(const InitAckPacket& p) {
  return "InitAckPacket { public_key: " + bytes_debug(p.public_key) +
         ", nonce_response_1: " + bytes_debug(p.nonce_response_1) +
         ", nonce_response_2: " + bytes_debug(p.nonce_response_2) + " }";
}
// Only the login reaches the text, because credentials_debug is never given the password.
std::string debug_text(const LoginPacket& p) { return credentials_debug("LoginPacket", p.login); }
std::string debug_text(const RegisterPacket& p) { return credentials_debug("RegisterPacket", p.login); }
std::string debug_text(const UpgradeRequiredPacket& p) {
  return "UpgradeRequiredPacket { version: " + std::to_string(p.version) + " }";
}
std::string debug_text(const OrbitSimPacket& p) {
  return "OrbitSimPacket { checkpoint_data: " + p.checkpoint_data.debug_text() + " }";
}
std::string debug_text(const LoginSuccessPacket&) { return "LoginSuccessPacket"; }
std::string debug_text(const LoginFailurePacket&) { return "LoginFailurePacket"; }
std::string debug_text(const HeartbeatPacket&) { return "HeartbeatPacket"; }
std::string debug_text(const HeartbeatAckPacket&) { return "HeartbeatAckPacket"; }
std::string debug_text(const ShutdownPacket&) { return "ShutdownPacket"; }
std::string debug_text(const ShutdownCompletePacket&) { return "ShutdownCompletePacket"; }
std::string debug_text(const RegisterSuccessPacket&) { return "RegisterSuccessPacket"; }
std::string debug_text(const RegisterFailurePacket&) { return "RegisterFailurePacket"; }

}  // namespace ostrel_net::packets
