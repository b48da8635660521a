/*
 * Checks the packet codec. Each Packet kind encodes as a four-byte little-endian kind index
 * followed by its body at a known length, decodes back to the same bytes and debug text, and
 * renders debug text that hides passwords and escapes control characters. Decoding is run against
 * exact byte layouts, trailing bytes, truncation and oversized counts, each failure with its exact
 * display text, and one test bounds the largest allocation such counts cause. The built-in orbit
 * checkpoint must also pass through the packet codec and the orbit library's writer byte for byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ostrel/net/packets/packet.hpp"
#include "test_support.hpp"

namespace ostrel_net::packets {
namespace {

using testing::hex;

// encode_into appends to whatever the buffer already holds, so this gives each caller a fresh
// buffer holding exactly one packet.
std::vector<uint8_t> encode(const Packet& p) {
  std::vector<uint8_t> out;
  p.encode_into(out);
  return out;
}

// Sets a[i] to start + i, wrapping past 255. seq_bytes<32>(32) gives 32, 33, ..., 63, so each
// field of a sample packet has its own values that the debug tests can search for.
template <size_t N>
std::array<uint8_t, N> seq_bytes(uint8_t start) {
  std::array<uint8_t, N> a;
  for (size_t i = 0; i < N; ++i) a[i] = static_cast<uint8_t>(start + i);
  return a;
}

// Five positions and five velocities of 24 bytes each make up 240 of the 278 bytes that the
// five-body OrbitSim kind case expects.
CheckpointData five_body_checkpoint() {
  CheckpointData c;
  for (int i = 0; i < 5; ++i) {
    c.position_meters.push_back(ostrel_math::Point3d(1.5 * i, -2.0 * i, 1e11 + i));
    c.velocity_mps.push_back({0.25 * i, 3.0, -4.0 * i});
  }
  c.step = 13793687;
  c.date = {251, 15, 16.133219f};
  return c;
}

InitPacket sample_init() { return InitPacket{seq_bytes<32>(1), seq_bytes<12>(100)}; }
InitAckPacket sample_init_ack() { return InitAckPacket{seq_bytes<32>(0), seq_bytes<32>(32), seq_bytes<32>(64)}; }

// Every kind: its index, name and exact encoded length.
struct KindCase {
  const char* name;
  Packet packet;
  uint32_t index;
  size_t length;
};

// Lengths follow the layout shown in ExactBytes. Init is 4 + 32 + 12 = 48 and InitAck is 4 + 3 ×
// 32 = 100. Login {"ab", "secret"} is 4 + 8 + 2 + 8 + 6 = 28. An empty OrbitSim is 4 + 8 + 8 + 8 +
// 4 + 2 + 4 = 38. Register's two-byte name gives 4 + 8 + 2 + 8 = 22.
std::vector<KindCase> kind_cases() {
  OrbitSimPacket empty_orbit;
  OrbitSimPacket five{five_body_checkpoint()};
  return {
      {"Init", sample_init(), 0, 48},
      {"InitAck", sample_init_ack(), 1, 100},
      {"Login", LoginPacket{"ab", "secret"}, 2, 28},
      {"LoginSuccess", LoginSuccessPacket{}, 3, 4},
      {"LoginFailure", LoginFailurePacket{}, 4, 4},
      {"Heartbeat", HeartbeatPacket{}, 5, 4},
      {"HeartbeatAck", HeartbeatAckPacket{}, 6, 4},
      {"Shutdown", ShutdownPacket{}, 7, 4},
      {"ShutdownComplete", ShutdownCompletePacket{}, 8, 4},
      {"UpgradeRequired", UpgradeRequiredPacket{2}, 9, 8},
      {"OrbitSim", empty_orbit, 10, 38},
      {"OrbitSim", five, 10, 278},
      {"Register", RegisterPacket{"\xc3\xa9", ""}, 11, 22},
      {"RegisterSuccess", RegisterSuccessPacket{}, 12, 4},
      {"RegisterFailure", RegisterFailurePacket{}, 13, 4},
  };
}

// Beyond the length, encoded_size() must predict encode's output exactly. The first four bytes,
// kind() and kind_name() must all agree with the table.
TEST(PacketEncoding, EveryKindHasItsIndexNameAndLength) {
  for (const KindCase& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = encode(c.packet);
    EXPECT_EQ(bytes.size(), c.length);
    EXPECT_EQ(c.packet.encoded_size(), bytes.size());
    ASSERT_GE(bytes.size(), 4u);
    uint32_t index;
    std::memcpy(&index, bytes.data(), 4);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(static_cast<uint32_t>(c.packet.kind()), c.index);
    EXPECT_EQ(c.packet.kind_name(), c.name);
  }
}

// The decoded packet must match the original by kind, by debug text and by re-encoding to the very
// same bytes.
TEST(PacketEncoding, EveryKindDecodesBackToItself) {
  for (const KindCase& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = encode(c.packet);
    auto back = Packet::decode(bytes);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(back->kind(), c.packet.kind());
    EXPECT_EQ(back->debug(), c.packet.debug());
    EXPECT_EQ(encode(back.value()), bytes);
  }
}

TEST(PacketEncoding, ExactBytes) {
  struct Case {
    const char* what;
    Packet packet;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> init = hex("00000000");
  auto ik = sample_init();
  init.insert(init.end(), ik.public_key.begin(), ik.public_key.end());
  init.insert(init.end(), ik.nonce.begin(), ik.nonce.end());
  std::vector<uint8_t> login_empty = hex("02000000");
  // An empty Login is its index followed by two 8-byte zero lengths, 4 + 8 + 8 = 20 bytes; an
  // empty Register has the same shape.
  login_empty.resize(20, 0);
  std::vector<uint8_t> register_empty = hex("0B000000");
  register_empty.resize(20, 0);
  const Case cases[] = {
      {"heartbeat", HeartbeatPacket{}, hex("05000000")},
      {"shutdown", ShutdownPacket{}, hex("07000000")},
      {"heartbeat ack", HeartbeatAckPacket{}, hex("06000000")},
      {"upgrade", UpgradeRequiredPacket{2}, hex("09000000 02000000")},
      {"init", sample_init(), init},
      {"login empty", LoginPacket{}, login_empty},
      {"register empty", RegisterPacket{}, register_empty},
      {"login two-byte char", LoginPacket{"\xc3\xa9", "p"},
       hex("02000000 0200000000000000 c3a9 0100000000000000 70")},
      {"orbit empty", OrbitSimPacket{},
       hex("0A000000 0000000000000000 0000000000000000 0700000000000000 03000000 0500 0000c03f")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The orbit case: step 7, year 3, lap 5, turn 1.5.
    Packet p = c.packet;
    // Only the OrbitSim row matches get_if. The table holds an empty OrbitSimPacket{}, and its
    // step and date are filled in here so its encoding matches the expected row.
    if (auto* o = std::get_if<OrbitSimPacket>(&p.body())) o->checkpoint_data = {{}, {}, 7, {3, 5, 1.5f}};
    EXPECT_EQ(encode(p), c.bytes);
    EXPECT_EQ(p.encoded_size(), c.bytes.size());
  }
}

// nonce_response() joins nonce_response_1 and nonce_response_2 into one 64-byte signature, first
// half then second.
TEST(PacketEncoding, InitAckStartsWithItsIndexAndJoinsTheSignatureHalves) {
  auto ack = sample_init_ack();
  auto bytes = encode(Packet(ack));
  ASSERT_EQ(bytes.size(), 100u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), hex("01000000"));
  auto sig = ack.nonce_response();
  EXPECT_TRUE(std::equal(sig.begin(), sig.begin() + 32, ack.nonce_response_1.begin()));
  EXPECT_TRUE(std::equal(sig.begin() + 32, sig.end(), ack.nonce_response_2.begin()));
}

TEST(PacketEncoding, AppendsToWhatIsAlreadyInTheBuffer) {
  std::vector<uint8_t> out = {0xAA, 0xBB};
  Packet(HeartbeatPacket{}).encode_into(out);
  EXPECT_EQ(out, hex("AABB 05000000"));
}

TEST(PacketDebug, Texts) {
  struct Case {
    Packet packet;
    std::string text;
  };
  const Case cases[] = {
      {HeartbeatPacket{}, "Heartbeat(HeartbeatPacket)"},
      {HeartbeatAckPacket{}, "HeartbeatAck(HeartbeatAckPacket)"},
      {ShutdownPacket{}, "Shutdown(ShutdownPacket)"},
      {ShutdownCompletePacket{}, "ShutdownComplete(ShutdownCompletePacket)"},
      {LoginSuccessPacket{}, "LoginSuccess(LoginSuccessPacket)"},
      {LoginFailurePacket{}, "LoginFailure(LoginFailurePacket)"},
      {RegisterSuccessPacket{}, "RegisterSuccess(RegisterSuccessPacket)"},
      {RegisterFailurePacket{}, "RegisterFailure(RegisterFailurePacket)"},
      {UpgradeRequiredPacket{3}, "UpgradeRequired(UpgradeRequiredPacket { version: 3 })"},
      {LoginPacket{"bob", "hunter2"}, "Login(LoginPacket { login: \"bob\", password: [ELIDED] })"},
      {RegisterPacket{"a\"b", "pw"}, "Register(RegisterPacket { login: \"a\\\"b\", password: [ELIDED] })"},
      {InitPacket{{}, seq_bytes<12>(0)},
       "Init(InitPacket { public_key: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
       "0, 0, 0, 0, 0, 0, 0], nonce: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11] })"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.packet.debug(), c.text);
}

// Three lists of 32 numbers hold 31 commas each, and two more commas separate the three fields,
// giving 95. rfind(prefix, 0) == 0 checks that the text starts with the prefix.
TEST(PacketDebug, InitAckShowsThreeListsOf32Numbers) {
  auto ack = sample_init_ack();
  ack.nonce_response_2.fill(255);
  std::string text = Packet(ack).debug();
  EXPECT_EQ(text.rfind("InitAck(InitAckPacket { public_key: [0, 1, 2,", 0), 0u) << text;
  EXPECT_NE(text.find(", nonce_response_1: [32, 33,"), std::string::npos);
  EXPECT_NE(text.find(", nonce_response_2: [255, 255,"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 3);
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), 3 * 31 + 2);
}

// The login's newline and escape byte must not appear raw in the debug text, and no part of the
// password may show.
TEST(PacketDebug, PasswordNeverShownAndLoginControlCharactersEscaped) {
  LoginPacket p{"evil\n\x1b[2Jname", "correct horse battery"};
  std::string text = Packet(p).debug();
  EXPECT_EQ(text.find("correct horse"), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_NE(text.find("password: [ELIDED]"), std::string::npos);
}

TEST(PacketDebug, OrbitSimShowsTheCheckpoint) {
  OrbitSimPacket p;
  p.checkpoint_data = {{}, {}, 7, {3, 5, 1.5f}};
  std::string text = Packet(p).debug();
  EXPECT_EQ(text.rfind("OrbitSim(OrbitSimPacket { checkpoint_data: AlbednaCheckpointData { position_meters: []", 0),
            0u)
      << text;
  EXPECT_NE(text.find("step: 7"), std::string::npos);
}

// Decoding: successes.
TEST(PacketDecoding, EmptyBodiesWithAndWithoutTrailingBytes) {
  // These indices are the kinds with empty bodies. decode reads only the four index bytes and must
  // ignore the three trailing bytes.
  for (uint32_t index : {3u, 4u, 5u, 6u, 7u, 8u, 12u, 13u}) {
    SCOPED_TRACE(index);
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &index, 4);
    auto p = Packet::decode(bytes);
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(static_cast<uint32_t>(p->kind()), index);
    bytes.insert(bytes.end(), {1, 2, 3});
    auto q = Packet::decode(bytes);
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(static_cast<uint32_t>(q->kind()), index);
  }
}

// Init, InitAck and UpgradeRequired bodies are 44, 96 and 4 bytes. Each must decode at exactly
// that length. With one extra byte, decode must ignore it, so re-encoding gives back everything
// but the last byte.
TEST(PacketDecoding, FixedBodiesAtTheirExactLengthAndOneMore) {
  struct Case {
    uint32_t index;
    size_t body;
  };
  for (Case c : {Case{0, 44}, Case{1, 96}, Case{9, 4}}) {
    SCOPED_TRACE(c.index);
    std::vector<uint8_t> bytes(4 + c.body + 1);
    std::memcpy(bytes.data(), &c.index, 4);
    // Filling each byte with its own position gives every body byte a distinct value, so a shifted
    // read would show in the re-encoded bytes.
    for (size_t i = 4; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    EXPECT_TRUE(Packet::decode(std::span(bytes).first(4 + c.body)).ok());
    auto longer = Packet::decode(bytes);
    ASSERT_TRUE(longer.ok());
    EXPECT_EQ(encode(longer.value()), std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  }
}

TEST(PacketDecoding, UpgradeRequiredVersion) {
  auto p = Packet::decode(hex("09000000 02000000"));
  ASSERT_TRUE(p.ok());
  ASSERT_NE(p->get_if<UpgradeRequiredPacket>(), nullptr);
  EXPECT_EQ(p->get_if<UpgradeRequiredPacket>()->version, 2u);
}

// A zero name length is followed at once by the password's length and its two bytes, which must
// come back as "pw".
TEST(PacketDecoding, LoginWithEmptyNameReadsThePassword) {
  auto p = Packet::decode(hex("02000000 0000000000000000 0200000000000000 7077"));
  ASSERT_TRUE(p.ok());
  const auto* login = p->get_if<LoginPacket>();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->login, "");
  EXPECT_EQ(login->password, "pw");
}

std::vector<uint8_t> orbit_bytes(uint64_t positions, uint64_t velocities) {
  OrbitSimPacket p;
  for (uint64_t i = 0; i < positions; ++i) p.checkpoint_data.position_meters.push_back(ostrel_math::Point3d(double(i), 1, 2));
  for (uint64_t i = 0; i < velocities; ++i) p.checkpoint_data.velocity_mps.push_back({3, double(i), 4});
  p.checkpoint_data.step = 99;
  p.checkpoint_data.date = {1, 2, 3.0f};
  return encode(Packet(p));
}

// Six positions and three velocities give 4 + 34 + 24 × 9 = 254 bytes. The 34 is the two 8-byte
// counts, the 8-byte step and the 10-byte date. decode takes each count as it comes and does not
// require the two to match.
TEST(PacketDecoding, OrbitSimCountsAreNotHeldAgainstTheBodies) {
  auto bytes = orbit_bytes(6, 3);
  EXPECT_EQ(bytes.size(), 4 + 34 + 24u * 9);
  auto p = Packet::decode(bytes);
  ASSERT_TRUE(p.ok());
  const auto* o = p->get_if<OrbitSimPacket>();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->checkpoint_data.position_meters.size(), 6u);
  EXPECT_EQ(o->checkpoint_data.velocity_mps.size(), 3u);
  EXPECT_EQ(o->checkpoint_data.step, 99u);

  auto empty = orbit_bytes(0, 0);
  EXPECT_EQ(empty.size(), 38u);
  EXPECT_TRUE(Packet::decode(empty).ok());
}

// A NaN coordinate must survive the round trip as NaN and must not be rejected or replaced by a
// number.
TEST(PacketDecoding, NaNPositionStaysNaN) {
  OrbitSimPacket p;
  p.checkpoint_data.position_meters.push_back(ostrel_math::Point3d(std::numeric_limits<double>::quiet_NaN(), 0, 0));
  auto back = Packet::decode(encode(Packet(p)));
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(std::isnan(back->get_if<OrbitSimPacket>()->checkpoint_data.position_meters[0].x()));
}

// Decoding: every failure with its exact text.
struct FailureCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::string text;
};

// Writes the index low byte first through shifts, so index 10 becomes 0A 00 00 00 whatever the
// host's byte order.
std::vector<uint8_t> with_index(uint32_t index, std::vector<uint8_t> body) {
  std::vector<uint8_t> out;
  out.reserve(4 + body.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(index >> (8 * i)));
  for (uint8_t b : body) out.push_back(b);
  return out;
}

std::vector<uint8_t> zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

class PacketDecodingFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PacketDecodingFailure, GivesItsExactText) {
  const FailureCase& c = GetParam();
  auto p = Packet::decode(c.bytes);
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().display(), c.text);
}

const std::string kEof = "io error: failed to fill whole buffer";

// Kinds run 0 to 13, so 14 is the first bad index. Bodies one byte short of each fixed size (43,
// 95 and 3) hit end of input. A 33-byte zero OrbitSim body covers the two counts and the step (24
// bytes) but leaves only 9 of the 10 date bytes. A count of 2^60 with nothing after it also ends
// at end of input and does not fail while allocating.
INSTANTIATE_TEST_SUITE_P(
    Table, PacketDecodingFailure,
    ::testing::Values(
        FailureCase{"empty", {}, kEof}, FailureCase{"one byte", hex("05"), kEof},
        FailureCase{"three bytes", hex("050000"), kEof},
        FailureCase{"index 14", hex("0E000000"), "invalid value: integer `14`, expected variant index 0 <= i < 14"},
        FailureCase{"index max", hex("FFFFFFFF 00"),
                    "invalid value: integer `4294967295`, expected variant index 0 <= i < 14"},
        FailureCase{"init 43 body bytes", with_index(0, zeros(43)), kEof},
        FailureCase{"init ack 95 body bytes", with_index(1, zeros(95)), kEof},
        FailureCase{"upgrade 3 body bytes", with_index(9, zeros(3)), kEof},
        FailureCase{"login 7 bytes", with_index(2, zeros(7)), kEof},
        FailureCase{"login longer than input", with_index(2, hex("0A00000000000000 0102030405")), "io error: "},
        FailureCase{"login length 2^64-1", with_index(2, hex("FFFFFFFFFFFFFFFF")), "io error: "},
        FailureCase{"password cut short", with_index(2, hex("0000000000000000 0100")), kEof},
        FailureCase{"login invalid utf8", with_index(2, hex("0200000000000000 C328 0000000000000000")),
                    "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        FailureCase{"login incomplete utf8", with_index(2, hex("0300000000000000 61E282 0000000000000000")),
                    "string is not valid utf8: incomplete utf-8 byte sequence from index 1"},
        FailureCase{"register invalid utf8", with_index(11, hex("0100000000000000 FF 0000000000000000")),
                    "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        FailureCase{"orbit 2^60 positions", with_index(10, hex("0000000000000010")), kEof},
        FailureCase{"orbit count cut short", with_index(10, hex("00000000")), kEof},
        FailureCase{"orbit date cut short", with_index(10, zeros(33)), kEof}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
      // gtest allows only letters, digits and underscores in parameter names, so every other
      // character of the description becomes '_'.
      std::string name;
      for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

}  // namespace
}  // namespace ostrel_net::packets

#include "alloc_tracker.hpp"

namespace ostrel_net::packets {
namespace {

// Each input claims a huge count with no data behind it. The largest allocation that largest
// reports must stay within 1024 bytes, which leaves no room for reserving space for the claimed
// count up front.
TEST(PacketDecoding, HugeCountsReserveNoMoreThanTheBytesLeftCanFill) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"2^60 positions", with_index(10, hex("0000000000000010"))},
      {"2^64-1 positions", with_index(10, hex("FFFFFFFFFFFFFFFF"))},
      {"2^60 velocities", with_index(10, hex("0000000000000000 0000000000000010"))},
      {"login 2^64-1", with_index(2, hex("FFFFFFFFFFFFFFFF"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::LargestAllocation largest;
    auto p = Packet::decode(c.bytes);
    ASSERT_FALSE(p.ok());
    // No entry follows any count, so no list space is reserved; what is left
    // is the error's own texts.
    EXPECT_LE(largest.bytes(), 1024u);
  }
}

}  // namespace
}  // namespace ostrel_net::packets

namespace ostrel_net::packets {
namespace {

// The built-in checkpoint decodes from base64 to 274 bytes. As a packet it gains only the 4-byte
// index, for 278 bytes, and the rest must equal the raw bytes exactly.
TEST(OrbitSimBody, BuiltInCheckpointTravelsByteForByte) {
  auto raw = ostrel_orbit::base64_decode(ostrel_orbit::kBuiltinCheckpoint);
  ASSERT_TRUE(raw.has_value());
  ASSERT_EQ(raw->size(), 274u);
  auto checkpoint = CheckpointData::decode(std::span<const uint8_t>(*raw));
  ASSERT_TRUE(checkpoint.ok());

  Packet p(OrbitSimPacket{checkpoint.value()});
  std::vector<uint8_t> bytes = encode(p);
  ASSERT_EQ(bytes.size(), 278u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), hex("0A000000"));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), *raw);

  // The orbit library's own writer agrees with the packet encoder.
  ostrel::Writer w;
  // Encoding the same checkpoint through ostrel::Writer must yield the same raw bytes, so the
  // packet encoder and the orbit library share one layout.
  checkpoint.value().encode(w);
  EXPECT_EQ(w.data(), *raw);

  auto back = Packet::decode(bytes);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->get_if<OrbitSimPacket>()->checkpoint_data, checkpoint.value());
  EXPECT_EQ(back->debug(), "OrbitSim(OrbitSimPacket { checkpoint_data: " + checkpoint.value().debug_text() + " })");
}

}  // namespace
}  // namespace ostrel_net::packets

namespace ostrel_net::packets {
namespace {

TEST(PacketDebug, PeerTextsCarryNoControlCharacters) {
  struct Case {
    std::string login;
    std::string shown;
  };
  // The NUL row passes an explicit length of 5 because the literal's embedded NUL would otherwise
  // end the string after "nul".
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"tab\there", "\"tab\\there\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"esc\x1b[31m", "\"esc\\u{1b}[31m\""},
      {"del\x7f", "\"del\\u{7f}\""},
      {"csi\xc2\x9b" "2J", "\"csi\\u{9b}2J\""},
      {"nel\xc2\x85", "\"nel\\u{85}\""},
      {"\xc2\xa0nbsp \xc3\xa9", "\"\xc2\xa0nbsp \xc3\xa9\""},  // printable characters stay
  };
  for (const Case& c : cases) {
    std::string text = debug_text(LoginPacket{c.login, "pw"});
    EXPECT_EQ(text, "LoginPacket { login: " + c.shown + ", password: [ELIDED] }");
    // Every byte must be at least 0x20 and must not be 0x7f. UTF-8 lead and continuation bytes are
    // all 0x80 or more, so the printable characters that are kept still pass.
    for (unsigned char ch : text) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << int(ch);
  }
}

}  // namespace
}  // namespace ostrel_net::packets
