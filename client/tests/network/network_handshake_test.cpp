// The handshake as the loop drives it: Init at the first wake-up, the
// server's signed challenge, the agreed key, the first Heartbeat and the
// clock-offset width; failed challenges and rejected server keys, and a
// second InitAck.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "loop_rig.hpp"

namespace ostrel_client::network {
namespace {

using namespace testing;
using ostrel::log::Level;
using ostrel_net::testing::ChallengeAnswer;

uint32_t server_sync_ms(const State& state) { return state.status.read()->server_sync_ms; }

// Every form in which 16 key bytes could show up in a record.
std::vector<std::string> renderings(const std::array<uint8_t, 16>& key) {
  std::string decimal, lower, upper, raw(key.begin(), key.end());
  for (size_t i = 0; i < key.size(); ++i) {
    decimal += (i ? ", " : "") + std::to_string(key[i]);
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", key[i]);
    lower += buf;
    std::snprintf(buf, sizeof buf, "%02X", key[i]);
    upper += buf;
  }
  return {decimal, lower, upper, raw};
}

TEST(NetworkHandshake, InitAtOnceThenTheAgreedKeyAndTheSyncWidth) {
  LoopRig rig;
  // This InitAck gives no clock sample: the width waits for a HeartbeatAck.
  rig.server.set_init_ack_names_init(false);
  rig.server.set_answer_heartbeats(false);  // this test sends the HeartbeatAck itself

  // Nothing but the set-up's own push wakes the loop for the Init.
  auto init = rig.start_until_init();
  ASSERT_TRUE(init.has_value());
  EXPECT_EQ(init->datagram_size, 96u);
  EXPECT_EQ(init->sequence_number, 1u);
  EXPECT_EQ(init->magic, 0x9F38C002u);
  EXPECT_EQ(init->in_reply_to, 0u);
  EXPECT_EQ(init->recv_window_size, 1500);
  EXPECT_EQ(init->flags, 3);

  // The server opens this one under the agreed key only.
  auto heartbeat = rig.server.expect(kHeartbeat);
  ASSERT_TRUE(heartbeat.has_value());
  ASSERT_TRUE(rig.server.key_agreed());
  EXPECT_EQ(heartbeat->datagram_size, 52u);
  EXPECT_EQ(heartbeat->sequence_number, 2u);
  EXPECT_EQ(server_sync_ms(*rig.state), 999999u);
  EXPECT_FALSE(rig.system->session()->read()->has_ephemeral_key());

  ASSERT_TRUE(rig.server.send_heartbeat_ack(heartbeat->sequence_number));
  ASSERT_TRUE(rig.wait_for_state([](const State& s) { return server_sync_ms(s) != 999999u; }));
  {
    // In the loop's own lock order (status, then the session), so that the
    // two are read as one.
    auto status = rig.state->status.read();
    auto session = rig.system->session()->read();
    ASSERT_TRUE(session->offset_lower() && session->offset_upper());
    EXPECT_EQ(status->server_sync_ms, static_cast<uint32_t>(*session->offset_upper() - *session->offset_lower()));
  }

  EXPECT_EQ(rig.count_logs("Sending Init(InitPacket { public_key: [", Level::Trace), 1u);
  EXPECT_EQ(rig.count_logs("PACKET RECEIVED: [1] InitAck(InitAckPacket { public_key: [", Level::Trace), 1u);
  EXPECT_EQ(rig.count_logs("Sending Heartbeat(HeartbeatPacket)", Level::Trace), 1u);
  EXPECT_EQ(rig.count_logs("", Level::Error), 0u);

  // Shutdown ends it; at TRACE nothing anywhere showed the session key.
  ASSERT_TRUE(rig.state->packet_queue.send(ostrel_net::packets::ShutdownPacket{}).ok());
  ASSERT_TRUE(rig.server.expect(kShutdown));
  const ClientResult<void>* result = rig.wait_end();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->ok());
  for (const std::string& form : renderings(rig.server.current_key())) {
    for (const LogLine& line : rig.logs.lines()) EXPECT_EQ(line.message.find(form), std::string::npos) << line.message;
  }
}

TEST(NetworkHandshake, AnInitAckNamingTheInitSetsTheWidthAtOnce) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());
  EXPECT_NE(server_sync_ms(*rig.state), 999999u);
}

// An InitAck that does not answer the challenge, or that carries the
// genuine signature next to a server key no agreement can be made with
// (anyone who saw the genuine InitAck can send that one ahead of it), is
// dropped with one ERROR record; the genuine answer that follows still
// completes the handshake.
struct DroppedAnswer {
  const char* name;
  ChallengeAnswer answer;
  const char* record;
  friend void PrintTo(const DroppedAnswer& a, std::ostream* os) { *os << a.name; }
};

class DroppedInitAck : public ::testing::TestWithParam<DroppedAnswer> {};

TEST_P(DroppedInitAck, IsDroppedAndTheGenuineAnswerStillAgrees) {
  LoopRig rig;
  rig.server.set_challenge_answer(GetParam().answer);
  auto init = rig.start_until_init();
  ASSERT_TRUE(init.has_value());
  rig.settle();
  EXPECT_EQ(rig.count_logs(GetParam().record, Level::Error), 1u);
  EXPECT_EQ(rig.count_logs("", Level::Error), 1u);
  EXPECT_FALSE(rig.quit());
  EXPECT_TRUE(rig.system->session()->read()->has_ephemeral_key());
  EXPECT_EQ(rig.wait_end(0ms), nullptr);

  rig.server.set_challenge_answer(ChallengeAnswer::Correct);
  rig.server.answer_init(*init);
  auto heartbeat = rig.server.expect(kHeartbeat);
  ASSERT_TRUE(heartbeat.has_value());
  EXPECT_TRUE(rig.server.key_agreed());
  EXPECT_EQ(heartbeat->sequence_number, 2u);
  EXPECT_FALSE(rig.quit());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DroppedInitAck,
    ::testing::Values(DroppedAnswer{"WrongMessage", ChallengeAnswer::WrongMessage, "Remote failed challenge"},
                      DroppedAnswer{"ForeignIdentity", ChallengeAnswer::ForeignIdentity, "Remote failed challenge"},
                      DroppedAnswer{"RejectedKey", ChallengeAnswer::RejectedKey, "cryptographic operation failed"}),
    [](const ::testing::TestParamInfo<DroppedAnswer>& info) { return info.param.name; });

TEST(NetworkHandshake, ASecondSignedInitAckEndsTheLoop) {
  LoopRig rig;
  auto init = rig.start_until_init();
  ASSERT_TRUE(init.has_value());
  ASSERT_TRUE(rig.server.expect(kHeartbeat));
  const std::vector<uint8_t> first_ack = rig.server.last_init_ack();

  // The first InitAck again, byte for byte: it was sealed under the
  // pre-agreement key and no longer opens.
  ASSERT_TRUE(rig.server.send_raw(first_ack));
  rig.settle();
  EXPECT_EQ(rig.count_logs("cryptographic operation failed", Level::Error), 1u);
  EXPECT_FALSE(rig.quit());

  // A fresh InitAck under the agreed key, correctly signed: the ephemeral
  // key is spent.
  rig.server.answer_init(*init);
  const ClientResult<void>* result = rig.wait_end();
  ASSERT_NE(result, nullptr);
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().kind().tag(), ClientErrorKind::Tag::Net);
  EXPECT_EQ(result->error().display(), "Ephemeral private key was already used.");
  EXPECT_EQ(rig.count_logs("Ephemeral private key was already used.", Level::Error), 1u);
  EXPECT_TRUE(rig.quit());
}

}  // namespace
}  // namespace ostrel_client::network
