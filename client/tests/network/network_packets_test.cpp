// What the loop does with each kind of packet once the key is agreed:
// Heartbeat (answered at once, and again later by a timer), OrbitSim
// (validated, then applied), UpgradeRequired and the queued Shutdown (both
// end the loop), kinds the client never expects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "loop_rig.hpp"
#include "ostrel/orbit/system.hpp"

namespace ostrel_client::network {
namespace {

using namespace testing;
using ostrel::log::Level;
namespace wire = ostrel_net::testing::wire;

// A 600 ms heartbeat delay makes each server Heartbeat draw two replies: a HeartbeatAck at once
// and a Heartbeat of the client's own once the delay has passed. The three sends below go out back
// to back, so all three acks should arrive well before the first delayed Heartbeat.
TEST(NetworkPackets, EachServerHeartbeatIsAnsweredAtOnceAndOnceMoreLater) {
  const auto delay = 600ms;
  LoopRig rig(delay);
  ASSERT_TRUE(rig.start_agreed());

  // Taken before the first send, so the check further down holds only if even the earliest delayed
  // Heartbeat waited the full 600 ms.
  const auto sent_at = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.server.send_heartbeat());
  for (int i = 0; i < 3; ++i) {
    auto ack = rig.server.expect(kHeartbeatAck);
    ASSERT_TRUE(ack.has_value());
    // 52 bytes, the same size as the client's handshake Heartbeat and its Shutdown.
    EXPECT_EQ(ack->datagram_size, 52u);
  }
  // The acks came before any of the delayed Heartbeats.
  EXPECT_EQ(rig.server.count(kHeartbeat), 1u);

  // Three delayed Heartbeats, one per server Heartbeat. Together with the handshake's own
  // Heartbeat they make the four counted below.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.server.expect(kHeartbeat)) << "delayed Heartbeat " << i;
  EXPECT_GE(std::chrono::steady_clock::now() - sent_at, delay);
  // Gives any extra Heartbeat or ack 300 ms to show up, so the counts below also prove that each
  // timer fired only once.
  rig.server.serve_for(300);
  EXPECT_EQ(rig.server.count(kHeartbeat), 1u + 3u);  // one each, no more
  EXPECT_EQ(rig.server.count(kHeartbeatAck), 3u);
}

// Builds a fresh copy on each call. The checkpoints are derived from it and the applied orbit is
// compared against it.
ostrel_orbit::OrbitalSystem builtin() { return ostrel_orbit::OrbitalSystem::from_builtin_checkpoint(); }

// The built-in system's positions and velocities, each position moved by
// `shift` metres along x.
std::vector<uint8_t> checkpoint_of_builtin(double shift, uint64_t step, size_t positions = 5,
                                           size_t velocities = 5) {
  const auto system = builtin();
  std::vector<wire::Vec3> p, v;
  // Entries past the fifth wrap around through i % 5, so entry 5 reuses body 0's data.
  for (size_t i = 0; i < positions; ++i) {
    const auto& body = system.bodies[i % 5];
    // A sixth entry stands far away from the five bodies.
    const double far = i >= 5 ? 1e15 : 0.0;
    p.push_back({body.position.x() + shift + far, body.position.y(), body.position.z()});
  }
  for (size_t i = 0; i < velocities; ++i) {
    const auto& body = system.bodies[i % 5];
    // Shifts every velocity by +1 in y, so the tests can tell that velocities were applied.
    v.push_back({body.velocity.x, body.velocity.y + 1.0, body.velocity.z});
  }
  // Year 251, then 3 and 7.5f, which the test matches field by field as AlbednaDate{251, 3, 7.5f}.
  return wire::checkpoint(p, v, step, 251, 3, 7.5f);
}

TEST(NetworkPackets, AnOrbitCheckpointIsAppliedAndSynchronizes) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());
  const auto reference = builtin();
  // After the handshake the orbit is not yet marked synchronized. Only an applied checkpoint sets
  // the mark.
  ASSERT_FALSE(rig.state->orbit.read()->synchronized);

  // Traced: each body i should end at reference x + 1000, with velocity y + 1 and step 123456.
  ASSERT_TRUE(rig.server.send_orbit_sim(checkpoint_of_builtin(1000.0, 123456)));
  ASSERT_TRUE(rig.wait_for_log("Synchronized orbit sim"));
  {
    auto sky = rig.state->orbit.read();
    EXPECT_TRUE(sky->synchronized);
    EXPECT_EQ(sky->orbit.step_count, 123456u);
    EXPECT_EQ(sky->orbit.date, (ostrel_orbit::AlbednaDate{251, 3, 7.5f}));
    for (size_t i = 0; i < 5; ++i) {
      // Compared exactly, because the test expects the values to be stored just as they were sent.
      EXPECT_EQ(sky->orbit.bodies[i].position.x(), reference.bodies[i].position.x() + 1000.0);
      EXPECT_EQ(sky->orbit.bodies[i].velocity.y, reference.bodies[i].velocity.y + 1.0);
    }
  }
  EXPECT_EQ(rig.count_logs("Synchronized orbit sim", Level::Info), 1u);

  // More entries than bodies: the extra ones are ignored. None at all: only
  // the step and the date change, and the mark is set all the same.
  ASSERT_TRUE(rig.server.send_orbit_sim(checkpoint_of_builtin(2000.0, 200, 6, 3)));
  // The log count only grows, so each further checkpoint waits for the next total (2, then 3).
  ASSERT_TRUE(rig.wait_for_log("Synchronized orbit sim", 2));
  {
    auto sky = rig.state->orbit.read();
    EXPECT_EQ(sky->orbit.bodies.size(), 5u);
    EXPECT_EQ(sky->orbit.bodies[4].position.x(), reference.bodies[4].position.x() + 2000.0);
    // The second checkpoint carries only 3 velocities, so body 3's velocity still comes from the
    // first checkpoint.
    EXPECT_EQ(sky->orbit.bodies[3].velocity.y, reference.bodies[3].velocity.y + 1.0);  // from the first
  }
  // Carries no positions and no velocities, so the bodies keep their +2000 positions from the
  // second checkpoint.
  ASSERT_TRUE(rig.server.send_orbit_sim(wire::checkpoint({}, {}, 300, 252, 0, 0.25f)));
  ASSERT_TRUE(rig.wait_for_log("Synchronized orbit sim", 3));
  {
    auto sky = rig.state->orbit.read();
    EXPECT_EQ(sky->orbit.step_count, 300u);
    EXPECT_EQ(sky->orbit.date.year, 252u);
    EXPECT_EQ(sky->orbit.bodies[0].position.x(), reference.bodies[0].position.x() + 2000.0);
  }
  EXPECT_EQ(rig.count_logs("", Level::Error), 0u);
}

TEST(NetworkPackets, AnInvalidCheckpointIsRefusedAndLeavesTheOrbitAlone) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto system = builtin();
  const auto& b = system.bodies;
  auto at = [](const auto& body) { return wire::Vec3{body.position.x(), body.position.y(), body.position.z()}; };
  struct Case {
    const char* what;
    std::vector<uint8_t> checkpoint;
    std::string record;
  };
  // Each case names the exact ERROR record it should produce. The last three share a prefix, and
  // two of them share their whole text.
  const Case cases[] = {
      {"NaN position", wire::checkpoint({{nan, 0, 0}}, {}, 1, 251, 0, 0.0f),
       "Refused orbit checkpoint: checkpoint position of body 0 is not finite"},
      {"infinite velocity", wire::checkpoint({}, {{0, 0, 0}, {0, -inf, 0}}, 1, 251, 0, 0.0f),
       "Refused orbit checkpoint: checkpoint velocity of body 1 is not finite"},
      {"NaN turn", wire::checkpoint({}, {}, 1, 251, 0, std::numeric_limits<float>::quiet_NaN()),
       "Refused orbit checkpoint: checkpoint turn is not finite"},
      {"step out of range", wire::checkpoint({}, {}, std::numeric_limits<uint64_t>::max(), 251, 0, 0.0f),
       "Refused orbit checkpoint: checkpoint step 18446744073709551615 has no representable due time"},
      {"two bodies at one place", wire::checkpoint({at(b[0]), at(b[0])}, {}, 1, 251, 0, 0.0f),
       "Refused orbit checkpoint: checkpoint places bodies 0 and 1 at the same position"},
      // Finite, but absurd enough for the next step to leave the finite range.
      {"a velocity of 1e308", wire::checkpoint({}, {{1e308, 0, 0}}, 1, 251, 0, 0.0f),
       "Refused orbit checkpoint: one step from the checkpoint gives body 0 a non-finite state"},
      {"positions of plus and minus 1e308",
       wire::checkpoint({{1e308, 1e308, 1e308}, {-1e308, -1e308, -1e308}}, {}, 1, 251, 0, 0.0f),
       "Refused orbit checkpoint: one step from the checkpoint gives body 0 a non-finite state"},
      {"two bodies 1e-104 m apart", wire::checkpoint({at(b[0]), at(b[1]), {0, 0, 0}, at(b[3]), {0, 1e-104, 0}}, {},
                                                     1, 251, 0, 0.0f),
       "Refused orbit checkpoint: one step from the checkpoint gives body 2 a non-finite state"},
  };
  // Read before any case, so every refused checkpoint has to leave the step where the handshake
  // left it.
  const uint64_t step = rig.state->orbit.read()->orbit.step_count;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted per case, so each case must add exactly one record even where an earlier case left
    // the same text behind.
    const size_t same = rig.count_logs(c.record, Level::Error);
    ASSERT_TRUE(rig.server.send_orbit_sim(c.checkpoint));
    // Once settle() returns, the loop has handled the checkpoint, so the refusal record and the
    // untouched orbit can be checked.
    rig.settle();
    EXPECT_EQ(rig.count_logs(c.record, Level::Error), same + 1);
    auto sky = rig.state->orbit.read();
    EXPECT_FALSE(sky->synchronized);
    EXPECT_EQ(sky->orbit.step_count, step);
    // No checkpoint was ever applied in this test, so body 0 should still sit at the built-in
    // position.
    EXPECT_EQ(sky->orbit.bodies[0].position, b[0].position);
  }
  EXPECT_EQ(rig.count_logs("Synchronized orbit sim"), 0u);
  EXPECT_FALSE(rig.quit());
}

TEST(NetworkPackets, UpgradeRequiredEndsTheLoopWithSuccess) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());
  ASSERT_NO_FATAL_FAILURE(rig.expect_upgrade_required_ends_the_loop());
}

// Shutdown is queued ahead of a Heartbeat. The loop ends on Shutdown, so the Heartbeat behind it
// should never be sent.
TEST(NetworkPackets, ShutdownIsSentLastAndEndsTheLoop) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());
  ASSERT_TRUE(rig.state->packet_queue.send(ostrel_net::packets::ShutdownPacket{}).ok());
  ASSERT_TRUE(rig.state->packet_queue.send(ostrel_net::packets::HeartbeatPacket{}).ok());

  auto shutdown = rig.server.expect(kShutdown);
  ASSERT_TRUE(shutdown.has_value());
  EXPECT_EQ(shutdown->datagram_size, 52u);
  const ClientResult<void>* result = rig.wait_end();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->ok());
  EXPECT_TRUE(rig.quit());
  EXPECT_EQ(rig.count_logs("Shutting down (not sending shutdown packet yet).", Level::Trace), 1u);

  // The Heartbeat behind it was never sent: it is still in the queue.
  std::optional<Packet> left = rig.state->packet_queue.pop();
  ASSERT_TRUE(left.has_value());
  EXPECT_EQ(left->kind(), ostrel_net::packets::PacketKind::Heartbeat);
  // Waits 100 ms to show that nothing sent later brings the count above one.
  rig.server.serve_for(100);
  EXPECT_EQ(rig.server.count(kHeartbeat), 1u);  // the handshake's own
}

// The server sends kinds 0, 2, 3, 7, 8 and 13, none of which the client expects to receive. Each
// should produce exactly one "Invalid Packet" ERROR and no reply.
TEST(NetworkPackets, KindsTheClientNeverExpectsAreInvalidAndIgnored) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());
  std::vector<uint8_t> init = wire::empty(0);
  // The Init is padded to 48 bytes with 0x42. A payload too short to decode gives a different
  // record, as the hostile test's undecodable packet shows.
  init.resize(48, 0x42);
  std::vector<uint8_t> login = wire::empty(2);
  login.resize(4 + 16, 0);  // two empty texts
  const std::vector<std::vector<uint8_t>> packets = {init, login, wire::empty(3), wire::empty(7), wire::empty(8),
                                                     wire::empty(13)};
  for (const auto& p : packets) ASSERT_TRUE(rig.server.send(p));
  rig.settle();
  EXPECT_EQ(rig.count_logs("Invalid Packet", Level::Error), packets.size());
  EXPECT_EQ(rig.count_logs("", Level::Error), packets.size());
  EXPECT_FALSE(rig.quit());
  rig.server.serve_for(50);
  // The server should have received only the two datagrams of the handshake, so none of the six
  // packets drew a reply.
  EXPECT_EQ(rig.server.received().size(), 2u);  // Init and Heartbeat of the handshake, nothing more
}

}  // namespace
}  // namespace ostrel_client::network
