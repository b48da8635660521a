// The session against the test server over loopback UDP: the handshake, the
// agreed key in both directions, scripted server packets and foreign or
// malformed datagrams. Every wait is bounded.
#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/net/packets/magic.hpp"
#include "ostrel/net/remote.hpp"
#include "test_server.hpp"
#include "test_support.hpp"

namespace ostrel_net {
namespace {

using namespace packets;
using testing::ChallengeAnswer;
using testing::hex;
using testing::TestServer;
using testing::UdpClient;

// Upper bound in milliseconds on every wait for a datagram, on both the server side (serve_one)
// and the client side (receive), so a lost datagram fails the test instead of hanging it.
constexpr int kWaitMs = 5000;

// Seed of the server's Ed25519 identity; the public key the session checks InitAck signatures
// against is derived from it inside TestServer.
const auto kServerSeed = testing::hex_array<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

class Loopback : public ::testing::Test {
 protected:
  // A failing ASSERT in SetUp ends the test before its body runs, so every body may use both
  // sockets and `remote`. `remote` is an optional so it is built only after both sockets are
  // checked.
  void SetUp() override {
    ASSERT_TRUE(server.ok());
    ASSERT_TRUE(client.ok());
    auto r = Remote::create(server.address(), system_random());
    ASSERT_TRUE(r.ok());
    remote.emplace(std::move(r).value());
  }

  // Sealing goes through the Remote, which numbers the datagram and picks the key for its current
  // stage. A failed ASSERT here returns only from this helper, not from the calling test.
  void send(const Packet& p) {
    auto d = remote->seal_packet(p);
    ASSERT_TRUE(d.ok());
    ASSERT_TRUE(client.send(d.value()));
  }

  // Receives one datagram, runs the magic check and opens it.
  ostrel::Result<OpenedPacket, Error> receive() {
    // A time-out is turned into a General error so callers handle "nothing arrived" the same way
    // as a datagram that was rejected.
    auto d = client.receive(kWaitMs);
    if (!d) return ostrel::Err{Error::from_kind(NetErrorKind::general("nothing received"))};
    // The check has three outcomes: an error for bytes that are not a datagram at all, false for
    // the wrong version word, and true to go on to open_packet.
    auto magic = check_magic_and_version(*d);
    if (!magic.ok()) return ostrel::Err{std::move(magic).error()};
    if (!magic.value()) return ostrel::Err{Error::from_kind(NetErrorKind::general("wrong version"))};
    return remote->open_packet(*d);
  }

  // Init, InitAck: the InitAck as opened.
  std::optional<OpenedPacket> handshake_reply() {
    // EXPECT is used instead of ASSERT because gtest's fatal assertions need a void function.
    // Failures still mark the test, and a missing reply comes back as nullopt.
    auto init = remote->init_packet();
    EXPECT_TRUE(init.ok());
    send(init.value());
    // serve_one opens the Init under the pre-agreement key and, while the server auto-answers
    // Inits, sends the InitAck before returning.
    auto got = server.serve_one(kWaitMs);
    EXPECT_TRUE(got.has_value());
    auto opened = receive();
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().display());
    if (!opened.ok()) return std::nullopt;
    EXPECT_NE(opened->packet.get_if<InitAckPacket>(), nullptr);
    return std::move(opened).value();
  }

  // Afterwards both sides seal and open under the agreed key. server.key_agreed() is only set when
  // the server answered correctly and the X25519 derivation succeeded.
  void complete_handshake() {
    std::optional<OpenedPacket> ack = handshake_reply();
    ASSERT_TRUE(ack.has_value());
    ASSERT_TRUE(remote->agree_session_key(*ack, server.identity_public_key()).ok());
    ASSERT_TRUE(server.key_agreed());
  }

  // Declaration order matters: `client` is built from server.address(), so `server` must be
  // declared, and therefore constructed, first.
  TestServer server{kServerSeed};
  UdpClient client{server.address()};
  std::optional<Remote> remote;
};

TEST_F(Loopback, HandshakeThenHeartbeatUnderTheAgreedKey) {
  auto init = remote->init_packet();
  ASSERT_TRUE(init.ok());
  send(init.value());
  auto got_init = server.serve_one(kWaitMs);
  ASSERT_TRUE(got_init.has_value());  // opened under the pre-agreement key
  EXPECT_EQ(got_init->kind(), 0u);
  // 96 bytes = 4 magic + 12 nonce + 16 header + 16 tag (48 of overhead) + a 48-byte Init packet: a
  // 4-byte kind, a 32-byte public key and a 12-byte challenge, as answer_init reads them.
  EXPECT_EQ(got_init->datagram_size, 96u);
  EXPECT_EQ(got_init->sequence_number, 1u);
  EXPECT_EQ(got_init->magic, 0x9F38C002u);
  EXPECT_EQ(got_init->recv_window_size, 1500);
  EXPECT_EQ(got_init->flags, 3);

  auto opened = receive();
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  const auto* ack = opened->packet.get_if<InitAckPacket>();
  ASSERT_NE(ack, nullptr);
  EXPECT_FALSE(opened->stale);
  // The InitAck names the Init: the first clock sample.
  EXPECT_TRUE(remote->offset_lower().has_value());
  EXPECT_TRUE(remote->offset_upper().has_value());

  // The InitAck's signature must cover this session's challenge nonce under the server identity
  // before the key agreement is attempted.
  ASSERT_TRUE(verify_challenge(remote->challenge_nonce(), ack->nonce_response(), server.identity_public_key()).ok());
  ASSERT_TRUE(remote->agree_session_key(opened.value(), server.identity_public_key()).ok());
  ASSERT_TRUE(server.key_agreed());
  // The numbers and the clock sample are the InitAck's.
  EXPECT_EQ(remote->highest_received(), opened->sequence_number);
  EXPECT_EQ(remote->offset_lower(), opened->own_clock_bounds.lower);

  // Once the key is agreed the server auto-answers a Heartbeat with a HeartbeatAck whose
  // in_reply_to is the Heartbeat's sequence number.
  send(HeartbeatPacket{});
  auto got_hb = server.serve_one(kWaitMs);
  ASSERT_TRUE(got_hb.has_value()) << "the server could not open the Heartbeat under the agreed key";
  EXPECT_EQ(got_hb->kind(), 5u);
  EXPECT_EQ(got_hb->sequence_number, 2u);
  // 52 bytes = 48 of overhead + the 4-byte kind index of an empty Heartbeat.
  EXPECT_EQ(got_hb->datagram_size, 52u);

  // The server's HeartbeatAck opens under the agreed key on our side too.
  auto hb_ack = receive();
  ASSERT_TRUE(hb_ack.ok()) << hb_ack.error().display();
  EXPECT_EQ(hb_ack->packet.kind(), PacketKind::HeartbeatAck);
}

TEST_F(Loopback, InitAckReplayedAfterTheAgreementFailsWithCrypto) {
  complete_handshake();
  // The stored InitAck was sealed under the pre-agreement key. The Remote now opens under the
  // agreed key, so authentication fails.
  std::vector<uint8_t> replay = server.last_init_ack();
  auto opened = remote->open_packet(replay);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().kind().tag(), NetErrorKind::Tag::Crypto);
}

TEST_F(Loopback, ScriptedServerPackets) {
  complete_handshake();

  // Kind 5 as little-endian u32 with an empty body is a Heartbeat. send_packet seals it under the
  // server's current, agreed key.
  ASSERT_TRUE(server.send_packet(hex("05000000")));
  auto hb = receive();
  ASSERT_TRUE(hb.ok());
  EXPECT_EQ(hb->packet.kind(), PacketKind::Heartbeat);

  // Kind 9 (UpgradeRequired), followed by the u32 version 3.
  ASSERT_TRUE(server.send_packet(hex("09000000 03000000")));
  auto up = receive();
  ASSERT_TRUE(up.ok());
  ASSERT_NE(up->packet.get_if<UpgradeRequiredPacket>(), nullptr);
  EXPECT_EQ(up->packet.get_if<UpgradeRequiredPacket>()->version, 3u);

  // An OrbitSim body written out by hand: one position, no velocity.
  std::vector<uint8_t> orbit = hex("0A000000 0100000000000000");
  // The position's x, y, z as doubles in host byte order, which matches the little-endian wire on
  // the test machines.
  for (double v : {1.0, -2.5, 1e11}) {
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    orbit.insert(orbit.end(), b, b + 8);
  }
  // The velocity count is 0. The step 0x2D7997 is 2980247, the year is 0xFB = 251 and the lap is a
  // u16 of 15; the float turn is appended after them.
  auto tail = hex("0000000000000000 97792D0000000000 FB000000 0F00");
  orbit.insert(orbit.end(), tail.begin(), tail.end());
  float turn = 16.133219f;
  uint8_t tb[4];
  std::memcpy(tb, &turn, 4);
  orbit.insert(orbit.end(), tb, tb + 4);
  ASSERT_TRUE(server.send_packet(orbit));
  auto sim = receive();
  ASSERT_TRUE(sim.ok()) << sim.error().display();
  const auto* o = sim->packet.get_if<OrbitSimPacket>();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->checkpoint_data.position_meters.size(), 1u);
  EXPECT_EQ(o->checkpoint_data.position_meters[0].y(), -2.5);
  EXPECT_TRUE(o->checkpoint_data.velocity_mps.empty());
  EXPECT_EQ(o->checkpoint_data.step, 2980247u);
  EXPECT_EQ(o->checkpoint_data.date.year, 251u);
  EXPECT_EQ(o->checkpoint_data.date.lap, 15u);
  EXPECT_EQ(o->checkpoint_data.date.turn, turn);
}

TEST_F(Loopback, ForeignAndMalformedDatagrams) {
  complete_handshake();
  struct Case {
    const char* what;
    std::vector<uint8_t> datagram;
    NetErrorKind::Tag tag;
    std::string text;
  };
  // Datagrams sealed under this key cannot authenticate against the session key, while the magic
  // and the layout stay genuine.
  std::array<uint8_t, 16> wrong_key{};
  // The server.seal calls run while the array is built, so each one takes a server sequence
  // number.
  const Case cases[] = {
      {"three bytes", hex("02C038"), NetErrorKind::Tag::InvalidPacket, "Invalid Packet"},
      {"foreign magic", hex("DEADBEEF 00000000 00000000 00000000 00000000"), NetErrorKind::Tag::InvalidPacket,
       "Invalid Packet"},
      {"wrong version", server.seal(hex("05000000"), 0, 0, 0x9F38C001), NetErrorKind::Tag::General, "General Error: 'wrong version'"},
      {"foreign key", testing::raw::datagram(wrong_key, testing::kWireMagic, 0, 50, 0, hex("05000000")),
       NetErrorKind::Tag::Crypto, "cryptographic operation failed"},
      {"magic and nonce only", hex("02C0389F 000000000000000000000000"), NetErrorKind::Tag::Crypto,
       "cryptographic operation failed"},
      {"undecodable packet", server.seal(hex("0E000000"), 0, 0), NetErrorKind::Tag::Serialization,
       "invalid value: integer `14`, expected variant index 0 <= i < 14"},
  };
  // None of the rejected datagrams may move the receive state; highest_received must stay at its
  // value after the handshake.
  const uint32_t highest = remote->highest_received();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server.send_raw(c.datagram));
    auto r = receive();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind().tag(), c.tag);
    EXPECT_EQ(r.error().display(), c.text);
    EXPECT_EQ(remote->highest_received(), highest);
  }
  // The session still works afterwards.
  send(HeartbeatPacket{});
  ASSERT_TRUE(server.serve_one(kWaitMs).has_value());
  auto ack = receive();
  ASSERT_TRUE(ack.ok());
  EXPECT_EQ(ack->packet.kind(), PacketKind::HeartbeatAck);
}

// Runs the same test once per ChallengeAnswer that produces a bad signature.
class FailedChallenge : public Loopback, public ::testing::WithParamInterface<ChallengeAnswer> {};

TEST_P(FailedChallenge, LeavesTheSessionInItsPreAgreementStage) {
  // It must be set before the Init arrives, since answer_init reads it while serving. With a bad
  // answer the server never switches keys.
  server.set_challenge_answer(GetParam());
  std::optional<OpenedPacket> ack = handshake_reply();
  ASSERT_TRUE(ack.has_value());
  auto agreed = remote->agree_session_key(*ack, server.identity_public_key());
  ASSERT_FALSE(agreed.ok());
  EXPECT_EQ(agreed.error().kind().tag(), NetErrorKind::Tag::RemoteFailedChallenge);
  EXPECT_EQ(agreed.error().display(), "Remote failed challenge");
  // The ephemeral key is kept after the failure, so the session can still agree on a later
  // InitAck.
  EXPECT_TRUE(remote->has_ephemeral_key());
  // Still sealing under the pre-agreement key: the server opens it.
  send(HeartbeatPacket{});
  // This only succeeds because neither side left the pre-agreement key.
  EXPECT_TRUE(server.serve_one(kWaitMs).has_value());
}

INSTANTIATE_TEST_SUITE_P(Answers, FailedChallenge,
                         ::testing::Values(ChallengeAnswer::WrongMessage, ChallengeAnswer::ForeignIdentity),
                         [](const ::testing::TestParamInfo<ChallengeAnswer>& info) {
                           // Gives each instance a readable suffix in place of a numeric index.
                           return info.param == ChallengeAnswer::WrongMessage ? "WrongMessage" : "ForeignIdentity";
                         });

TEST_F(Loopback, RejectedServerKeyIsCryptoAndTheGenuineAnswerStillAgrees) {
  // The signature is correct, but the ephemeral public key is replaced after signing. The
  // agreement therefore fails with Crypto rather than RemoteFailedChallenge.
  server.set_challenge_answer(ChallengeAnswer::RejectedKey);
  auto init = remote->init_packet();
  ASSERT_TRUE(init.ok());
  send(init.value());
  auto got = server.serve_one(kWaitMs);
  ASSERT_TRUE(got.has_value());
  auto rejected = receive();
  ASSERT_TRUE(rejected.ok());
  auto agreed = remote->agree_session_key(*rejected, server.identity_public_key());
  ASSERT_FALSE(agreed.ok());
  EXPECT_EQ(agreed.error().kind().tag(), NetErrorKind::Tag::Crypto);
  EXPECT_TRUE(remote->has_ephemeral_key());

  // The server answers the same Init again, now with its genuine key.
  server.set_challenge_answer(ChallengeAnswer::Correct);
  // Answers the same Init again directly, with a fresh ephemeral key. Since the answer is now
  // Correct and nothing was agreed yet, the server switches keys.
  server.answer_init(*got);
  auto genuine = receive();
  ASSERT_TRUE(genuine.ok());
  ASSERT_TRUE(remote->agree_session_key(*genuine, server.identity_public_key()).ok());
  ASSERT_TRUE(server.key_agreed());
  send(HeartbeatPacket{});
  auto heartbeat = server.serve_one(kWaitMs);
  ASSERT_TRUE(heartbeat.has_value());
  EXPECT_EQ(heartbeat->kind(), 5u);
}

}  // namespace
}  // namespace ostrel_net
