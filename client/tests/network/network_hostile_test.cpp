// Datagrams a stranger (or a broken server) can send: each is logged and
// dropped, and the session goes on. Malformed and foreign datagrams, other
// versions, packets under the pre-agreement key (and their clock samples),
// replays, and more server Heartbeats than the client keeps timers for.
#include <gtest/gtest.h>

#include "loop_rig.hpp"
#include "ostrel/net/remote.hpp"
#include "ostrel/orbit/system.hpp"

namespace ostrel_client::network {
namespace {

using namespace testing;
using ostrel::log::Level;
using ostrel_net::testing::ChallengeAnswer;
using ostrel_net::testing::hex;
namespace wire = ostrel_net::testing::wire;
namespace raw = ostrel_net::testing::raw;

// The session still answers: a server Heartbeat gets its HeartbeatAck.
void expect_session_alive(LoopRig& rig) {
  const size_t acks = rig.server.count(kHeartbeatAck);
  ASSERT_TRUE(rig.server.send_heartbeat());
  ASSERT_TRUE(rig.server.expect(kHeartbeatAck)) << "the session no longer answers";
  EXPECT_EQ(rig.server.count(kHeartbeatAck), acks + 1);
  EXPECT_FALSE(rig.quit());
}

TEST(NetworkHostile, DatagramsThatFailTheMagicCheckAreDropped) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());
  const std::vector<std::vector<uint8_t>> datagrams = {
      {}, hex("02"), hex("02C0"), hex("02C038"),
      hex("DEADBEEF 000102030405060708090A0B 0C0D0E0F101112131415161718191A1B1C1D1E1F"),
      hex("02D0389F 000102030405060708090A0B")};  // bit 12 differs
  for (const auto& d : datagrams) ASSERT_TRUE(rig.server.send_raw(d));
  rig.settle();
  EXPECT_EQ(rig.count_logs("Invalid Packet", Level::Error), datagrams.size());
  EXPECT_EQ(rig.wait_end(0ms), nullptr);
  expect_session_alive(rig);
}

TEST(NetworkHostile, ShortLongForeignAndOtherVersionDatagramsAreSurvived) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());
  const std::array<uint8_t, 16> wrong_key{};
  struct Case {
    const char* what;
    std::function<bool()> send;
    const char* record;  // the ERROR record, none for a quiet drop
  };
  auto magic_and = [](size_t size) {
    std::vector<uint8_t> d = hex("02C0389F");
    d.resize(size, 0x5A);
    return d;
  };
  const Case cases[] = {
      {"4 bytes", [&] { return rig.server.send_raw(magic_and(4)); }, "Invalid Packet"},
      {"15 bytes", [&] { return rig.server.send_raw(magic_and(15)); }, "Invalid Packet"},
      {"16 bytes", [&] { return rig.server.send_raw(magic_and(16)); }, "cryptographic operation failed"},
      {"31 bytes", [&] { return rig.server.send_raw(magic_and(31)); }, "cryptographic operation failed"},
      {"2500 bytes, cut to 2000",
       [&] { return rig.server.send_sized(2500, wire::empty(kHeartbeat)).has_value(); },
       "cryptographic operation failed"},
      {"wrong key", [&] { return rig.server.send_under_key(wrong_key, wire::empty(kHeartbeat)).has_value(); },
       "cryptographic operation failed"},
      {"undecodable packet", [&] { return rig.server.send(hex("0E000000")).has_value(); },
       "invalid value: integer `14`, expected variant index 0 <= i < 14"},
      {"version 3", [&] { return rig.server.send_with_magic(0x9F38C003, wire::empty(kHeartbeat)).has_value(); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t errors = rig.count_logs("", Level::Error);
    const size_t same = c.record != nullptr ? rig.count_logs(c.record, Level::Error) : 0;
    ASSERT_TRUE(c.send());
    rig.settle();
    if (c.record != nullptr) {
      EXPECT_EQ(rig.count_logs("", Level::Error), errors + 1);
      EXPECT_EQ(rig.count_logs(c.record, Level::Error), same + 1);
    } else {
      EXPECT_EQ(rig.count_logs("", Level::Error), errors);
    }
  }
  // No Heartbeat among them was answered.
  rig.server.serve_for(50);
  EXPECT_EQ(rig.server.count(kHeartbeatAck), 0u);
  expect_session_alive(rig);
}

TEST(NetworkHostile, BeforeTheAgreementOnlyInitAckAndUpgradeRequiredAreActedOn) {
  LoopRig rig;
  auto init = rig.start_unanswered();
  ASSERT_TRUE(init.has_value());

  // Under the pre-agreement key, which anyone can hold: a Heartbeat, a
  // HeartbeatAck naming the Init, a valid checkpoint, and a Heartbeat
  // numbered as high as numbers go.
  const auto system = ostrel_orbit::OrbitalSystem::from_builtin_checkpoint();
  std::vector<wire::Vec3> positions;
  for (const auto& body : system.bodies) positions.push_back({body.position.x(), body.position.y(), body.position.z()});
  ASSERT_TRUE(rig.server.send_heartbeat());
  ASSERT_TRUE(rig.server.send_heartbeat_ack(init->sequence_number));
  ASSERT_TRUE(rig.server.send_orbit_sim(wire::checkpoint(positions, {}, 5, 251, 0, 0.0f)));
  ASSERT_TRUE(rig.server.send_raw(raw::datagram(ostrel_net::PRE_AGREEMENT_KEY, 0x9F38C002, 0, 0xFFFFFFFF, 0,
                                                wire::empty(kHeartbeat))));
  rig.settle();
  EXPECT_EQ(rig.count_logs("Invalid Packet", Level::Error), 4u);
  EXPECT_FALSE(rig.state->orbit.read()->synchronized);
  rig.server.serve_for(50);
  EXPECT_EQ(rig.server.count(kHeartbeatAck), 0u);

  // The genuine InitAck, numbered far below the forged one, still agrees.
  rig.server.answer_init(*init);
  auto heartbeat = rig.server.expect(kHeartbeat);
  ASSERT_TRUE(heartbeat.has_value());
  EXPECT_TRUE(rig.server.key_agreed());
  expect_session_alive(rig);
}

TEST(NetworkHostile, ForgedClockSamplesBeforeTheAgreementNeverReachTheOverlay) {
  LoopRig rig;
  auto init = rig.start_unanswered();
  ASSERT_TRUE(init.has_value());
  auto sync_ms = [&] { return rig.state->status.read()->server_sync_ms; };

  // Under the pre-agreement key, each naming the Init: a HeartbeatAck, an
  // InitAck that fails the challenge and one whose server key cannot be
  // agreed with. Each is a clock sample of the session, none is published.
  ASSERT_TRUE(rig.server.send_heartbeat_ack(init->sequence_number));
  rig.settle();
  EXPECT_EQ(sync_ms(), 999999u);
  for (ChallengeAnswer forged : {ChallengeAnswer::WrongMessage, ChallengeAnswer::RejectedKey}) {
    rig.server.set_challenge_answer(forged);
    rig.server.answer_init(*init);
    rig.settle();
    EXPECT_EQ(sync_ms(), 999999u);
  }
  EXPECT_EQ(rig.count_logs("", Level::Error), 3u);
  {
    auto session = rig.system->session()->read();
    EXPECT_TRUE(session->offset_lower() && session->offset_upper());
  }

  // The genuine InitAck publishes the agreed session's own width. The
  // server leaves the Heartbeat that follows unanswered: the loop takes a
  // HeartbeatAck's clock sample into the session a moment before it
  // publishes the new width, and the two reads below could fall in between.
  rig.server.set_challenge_answer(ChallengeAnswer::Correct);
  rig.server.set_answer_heartbeats(false);
  rig.server.answer_init(*init);
  ASSERT_TRUE(rig.server.expect(kHeartbeat));
  ASSERT_TRUE(rig.wait_for_state([](const State& s) { return s.status.read()->server_sync_ms != 999999u; }));
  {
    auto status = rig.state->status.read();
    auto session = rig.system->session()->read();
    ASSERT_TRUE(session->offset_lower() && session->offset_upper());
    EXPECT_EQ(status->server_sync_ms, static_cast<uint32_t>(*session->offset_upper() - *session->offset_lower()));
  }
  expect_session_alive(rig);
}

TEST(NetworkHostile, UpgradeRequiredIsActedOnBeforeTheAgreement) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_unanswered());
  ASSERT_NO_FATAL_FAILURE(rig.expect_upgrade_required_ends_the_loop());
  // Acted on under the pre-agreement key: the ephemeral key was never spent.
  EXPECT_TRUE(rig.system->session()->read()->has_ephemeral_key());
}

TEST(NetworkHostile, ReplaysUnderTheAgreedKeyAreDropped) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());

  // A Heartbeat replayed: answered once only.
  const size_t heartbeat_index = rig.server.sent().size();
  const auto heartbeat_seq = rig.server.send_heartbeat();
  ASSERT_TRUE(heartbeat_seq);
  ASSERT_TRUE(rig.server.expect(kHeartbeatAck));
  ASSERT_TRUE(rig.server.replay(heartbeat_index));
  rig.settle();
  EXPECT_EQ(rig.count_logs("Dropping stale packet [" + std::to_string(*heartbeat_seq) + "]", Level::Debug), 1u);
  rig.server.serve_for(100);
  EXPECT_EQ(rig.server.count(kHeartbeatAck), 1u);

  // An older checkpoint replayed after a newer one: the orbit is not
  // rewound.
  const size_t old_index = rig.server.sent().size();
  ASSERT_TRUE(rig.server.send_orbit_sim(wire::checkpoint({}, {}, 1000, 251, 0, 0.0f)));
  ASSERT_TRUE(rig.server.send_orbit_sim(wire::checkpoint({}, {}, 2000, 251, 1, 0.0f)));
  ASSERT_TRUE(rig.wait_for_log("Synchronized orbit sim", 2));
  ASSERT_TRUE(rig.server.replay(old_index));
  rig.settle();
  EXPECT_EQ(rig.state->orbit.read()->orbit.step_count, 2000u);
  EXPECT_EQ(rig.count_logs("Synchronized orbit sim"), 2u);
  EXPECT_EQ(rig.count_logs("", Level::Error), 0u);
}

TEST(NetworkHostile, AtMostSixteenDelayedHeartbeatsWait) {
  const auto delay = 1500ms;
  LoopRig rig(delay);
  ASSERT_TRUE(rig.start_agreed());

  constexpr size_t kSent = PacketQueue::kMaxPendingDelayed + 1;
  for (size_t i = 0; i < kSent; ++i) ASSERT_TRUE(rig.server.send_heartbeat());
  for (size_t i = 0; i < kSent; ++i) ASSERT_TRUE(rig.server.expect(kHeartbeatAck)) << i;
  EXPECT_EQ(rig.count_logs("Dropping delayed Heartbeat packet: 16 delayed packets are pending already", Level::Warn),
            1u);
  EXPECT_EQ(rig.state->packet_queue.pending_delayed(), PacketQueue::kMaxPendingDelayed);

  for (size_t i = 0; i < PacketQueue::kMaxPendingDelayed; ++i) ASSERT_TRUE(rig.server.expect(kHeartbeat)) << i;
  rig.server.serve_for(300);
  EXPECT_EQ(rig.server.count(kHeartbeat), 1u + PacketQueue::kMaxPendingDelayed);
  EXPECT_TRUE(rig.wait_for_state([](const State& s) { return s.packet_queue.pending_delayed() == 0; }));
}

}  // namespace
}  // namespace ostrel_client::network
