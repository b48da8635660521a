// The socket's failures. With the server's port closed the system refuses
// the client's datagrams; the refusal (an ICMP message, which anyone off the
// path can forge, as a server briefly down also causes) is logged wherever
// it surfaces, and the session goes on: at a receive with a WARN record, at a
// send with the send-failure record. So with every other ICMP error the
// system reports on the socket, forged here with a raw socket.
#include <gtest/gtest.h>
#include <netinet/ip_icmp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "icmp_forger.hpp"
#include "loop_rig.hpp"
#include "network/loop.hpp"

namespace ostrel_client::network {
namespace {

using namespace testing;
using ostrel::log::Level;

constexpr const char* kEarlierDatagram = "An earlier datagram did not reach the server: ";
constexpr const char* kRefusedRecord = "An earlier datagram did not reach the server: Connection refused (os error 111)";

// Every ICMP error that Linux reports on a connected UDP socket (without
// IP_RECVERR), with the error the receive then fails with.
const IcmpKind kReportedIcmpErrors[] = {
    {"protocol unreachable", ICMP_DEST_UNREACH, ICMP_PROT_UNREACH, ENOPROTOOPT},
    {"port unreachable", ICMP_DEST_UNREACH, ICMP_PORT_UNREACH, ECONNREFUSED},
    {"fragmentation needed", ICMP_DEST_UNREACH, ICMP_FRAG_NEEDED, EMSGSIZE},
    {"network unknown", ICMP_DEST_UNREACH, ICMP_NET_UNKNOWN, ENETUNREACH},
    {"host unknown", ICMP_DEST_UNREACH, ICMP_HOST_UNKNOWN, EHOSTDOWN},
    {"host isolated", ICMP_DEST_UNREACH, ICMP_HOST_ISOLATED, ENONET},
    {"network prohibited", ICMP_DEST_UNREACH, ICMP_NET_ANO, ENETUNREACH},
    {"host prohibited", ICMP_DEST_UNREACH, ICMP_HOST_ANO, EHOSTUNREACH},
    {"communication prohibited", ICMP_DEST_UNREACH, ICMP_PKT_FILTERED, EHOSTUNREACH},
    {"precedence violation", ICMP_DEST_UNREACH, ICMP_PREC_VIOLATION, EHOSTUNREACH},
    {"precedence cutoff", ICMP_DEST_UNREACH, ICMP_PREC_CUTOFF, EHOSTUNREACH},
    {"parameter problem", ICMP_PARAMETERPROB, 0, EPROTO},
};

sockaddr_in ipv4(const sockaddr_storage& address) {
  sockaddr_in in{};
  std::memcpy(&in, &address, sizeof in);
  return in;
}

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

// A network loop with its key agreed, and a forger of ICMP errors about the
// path from the client's port to the server's. Without a raw socket the test
// is skipped with the reason, unless it runs as root, where one must open
// (the CI runs as root, and these tests must run there).
class NetworkForgedIcmp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    forger_ = IcmpForger::open(why);
    if (!forger_) {
      if (::geteuid() == 0) FAIL() << "running as root, yet " << why;
      GTEST_SKIP() << why << " (forging ICMP errors needs root)";
    }
    rig_.emplace();
    ASSERT_TRUE(rig_->start_agreed());
    client_ = ipv4(rig_->server.client_address());
    server_ = ipv4(rig_->server.address());
  }

  bool forge(const IcmpKind& kind) const { return forger_->send(kind, client_, server_); }

  std::optional<IcmpForger> forger_;
  std::optional<LoopRig> rig_;
  sockaddr_in client_{}, server_{};
};

// One forged ICMP error of each kind quoting a datagram from the client's
// port to the server's: each is logged at WARN with the error it becomes,
// and the session still answers the server's next Heartbeat.
TEST_F(NetworkForgedIcmp, EachKindIsLoggedAndTheSessionAnswers) {
  LoopRig& rig = *rig_;

  size_t warned = 0;
  for (const IcmpKind& kind : kReportedIcmpErrors) {
    SCOPED_TRACE(kind.name);
    ASSERT_TRUE(forge(kind)) << std::strerror(errno);
    ++warned;
    ASSERT_TRUE(rig.wait_for_log(kEarlierDatagram, warned)) << "the error never reached the loop";
    const std::vector<LogLine> lines = rig.logs.lines();
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                   [](const LogLine& l) { return l.message.starts_with(kEarlierDatagram); });
    ASSERT_NE(last, lines.rend());
    EXPECT_EQ(last->level, Level::Warn);
    EXPECT_EQ(last->message, kEarlierDatagram + ostrel::IoError::from_errno(kind.error).display());

    ASSERT_TRUE(rig.server.send_heartbeat());
    ASSERT_TRUE(rig.server.expect(kHeartbeatAck)) << "the session no longer answers";
    EXPECT_EQ(rig.wait_end(0ms), nullptr);
  }
  EXPECT_EQ(rig.count_logs(kEarlierDatagram, Level::Warn), std::size(kReportedIcmpErrors));
  EXPECT_EQ(rig.count_logs("", Level::Error), 0u);
  EXPECT_FALSE(rig.quit());
}

// A thousand forged errors of every kind in a burst: each error is reported
// at most once, the session still answers, and the loop sleeps again in its
// poll instead of spinning on the socket.
TEST_F(NetworkForgedIcmp, ABurstLeavesTheSessionAnsweringAndTheLoopAsleep) {
  LoopRig& rig = *rig_;

  constexpr size_t kBurst = 1000;
  for (size_t i = 0; i < kBurst; ++i) {
    const IcmpKind& kind = kReportedIcmpErrors[i % std::size(kReportedIcmpErrors)];
    ASSERT_TRUE(forge(kind)) << kind.name;
  }
  ASSERT_TRUE(rig.wait_for_log(kEarlierDatagram)) << "no error of the burst reached the loop";

  // An error still arriving from the burst may fail a reply's send (the
  // system reports it there instead, and that reply is lost); the session
  // goes on, so one of a few Heartbeats is answered.
  bool answered = false;
  for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
    ASSERT_TRUE(rig.server.send_heartbeat());
    answered = rig.server.expect(kHeartbeatAck, 2000).has_value();
  }
  EXPECT_TRUE(answered) << "the session no longer answers";
  EXPECT_EQ(rig.wait_end(0ms), nullptr);
  EXPECT_FALSE(rig.quit());
  EXPECT_LE(rig.count_logs(kEarlierDatagram, Level::Warn), kBurst);
  EXPECT_EQ(rig.count_logs("", Level::Error), rig.count_logs("Error sending HeartbeatAck packet: ", Level::Error));

  // Idle, the loop waits in its poll: over half a second it uses almost no
  // processor time. (A loop spinning on the socket would use most of it; a
  // busy machine can only make this smaller.)
  const auto before = rig.loop_cpu_time();
  ASSERT_TRUE(before);
  std::this_thread::sleep_for(500ms);
  const auto after = rig.loop_cpu_time();
  ASSERT_TRUE(after);
  EXPECT_LT(*after - *before, 100ms) << "the loop kept running while nothing arrived";
}

TEST(NetworkSocketErrors, OnlyErrorsAboutEarlierDatagramsLetTheLoopGoOn) {
  struct Case {
    int error;
    bool goes_on;
  };
  const Case cases[] = {
      {ECONNREFUSED, true}, {EHOSTUNREACH, true}, {ENETUNREACH, true}, {EHOSTDOWN, true},
      {ENONET, true},       {ENOPROTOOPT, true},  {EMSGSIZE, true},    {EPROTO, true},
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
