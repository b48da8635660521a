// The socket's failures: with the server's port closed the system refuses
// the client's datagrams. A receive that meets the refusal ends the loop
// (the client runs on without a network, quit is not raised); a send that
// meets it is logged and the loop goes on.
#include <gtest/gtest.h>

#include "loop_rig.hpp"

namespace ostrel_client::network {
namespace {

using namespace testing;
using ostrel::log::Level;

TEST(NetworkSocketErrors, ARefusedReceiveEndsTheLoopWithoutQuitting) {
  LoopRig rig;
  ASSERT_TRUE(rig.ready());
  rig.server.close();
  rig.start();  // the Init goes out, and the refusal comes back
  const ClientResult<void>* result = rig.wait_end();
  ASSERT_NE(result, nullptr);
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error().kind().tag(), ClientErrorKind::Tag::Io);
  EXPECT_EQ(result->error().display(), "Connection refused (os error 111)");
  EXPECT_FALSE(rig.quit());
  EXPECT_EQ(rig.count_logs("", Level::Error), 0u);
}

TEST(NetworkSocketErrors, ARefusedSendIsLoggedAndShutdownStillEndsTheLoop) {
  LoopRig rig;
  ASSERT_TRUE(rig.ready());
  rig.server.close();
  // Queued behind the Init, all sent in one go: the refusal of the Init's
  // datagram is waiting on the socket when the next send is made.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(rig.state->packet_queue.send(ostrel_net::packets::HeartbeatAckPacket{}).ok());
  ASSERT_TRUE(rig.state->packet_queue.send(ostrel_net::packets::ShutdownPacket{}).ok());
  rig.start();
  const ClientResult<void>* result = rig.wait_end();
  ASSERT_NE(result, nullptr);
  EXPECT_TRUE(result->ok());
  EXPECT_TRUE(rig.quit());
  EXPECT_GE(rig.count_logs("packet: Connection refused (os error 111)", Level::Error), 1u);
  EXPECT_EQ(rig.count_logs("Error sending ", Level::Error), rig.count_logs("", Level::Error));
  // The last record is the way out.
  const std::vector<LogLine> lines = rig.logs.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message, "Shutting down (not sending shutdown packet yet).");
}

}  // namespace
}  // namespace ostrel_client::network
