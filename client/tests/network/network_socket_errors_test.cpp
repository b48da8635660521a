// The socket's failures. With the server's port closed the system refuses
// the client's datagrams; the refusal (an ICMP message, which anyone off the
// path can forge, as a server briefly down also causes) is logged wherever
// it surfaces, and the session goes on: at a receive with a WARN record, at a
// send with the send-failure record.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "loop_rig.hpp"
#include "network/loop.hpp"

namespace ostrel_client::network {
namespace {

using namespace testing;
using ostrel::log::Level;

constexpr const char* kRefusedRecord = "An earlier datagram did not reach the server: Connection refused (os error 111)";

TEST(NetworkSocketErrors, ARefusedReceiveIsLoggedAndTheSessionGoesOn) {
  LoopRig rig;
  ASSERT_TRUE(rig.start_agreed());

  // The port closed for a moment: the client's next datagram draws the
  // refusal, which its socket reports at the next receive.
  rig.server.close();
  ASSERT_TRUE(rig.state->packet_queue.send(ostrel_net::packets::HeartbeatPacket{}).ok());
  ASSERT_TRUE(rig.wait_for_log(kRefusedRecord));
  EXPECT_EQ(rig.count_logs(kRefusedRecord, Level::Warn), 1u);
  EXPECT_EQ(rig.wait_end(0ms), nullptr);
  EXPECT_FALSE(rig.quit());

  // Back again: a later Heartbeat of the server is still answered, and the
  // client's own packets still go out.
  ASSERT_TRUE(rig.server.reopen());
  ASSERT_TRUE(rig.server.send_heartbeat());
  ASSERT_TRUE(rig.server.expect(kHeartbeatAck));
  ASSERT_TRUE(rig.state->packet_queue.send(ostrel_net::packets::HeartbeatPacket{}).ok());
  ASSERT_TRUE(rig.server.expect(kHeartbeat));
  EXPECT_EQ(rig.wait_end(0ms), nullptr);
  EXPECT_FALSE(rig.quit());
  EXPECT_EQ(rig.count_logs("", Level::Error), 0u);
}

TEST(NetworkSocketErrors, OnlyErrorsAboutEarlierDatagramsLetTheLoopGoOn) {
  struct Case {
    int error;
    bool goes_on;
  };
  const Case cases[] = {
      {ECONNREFUSED, true}, {EHOSTUNREACH, true}, {ENETUNREACH, true}, {EHOSTDOWN, true},
      {ENETDOWN, true},     {EBADF, false},       {ENOTSOCK, false},   {EFAULT, false},
      {EINVAL, false},      {ENOMEM, false},      {ENOTCONN, false},   {ECONNRESET, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detail::reports_earlier_datagram(c.error), c.goes_on) << std::strerror(c.error);
  }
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
