// Set-up of the network system: the address conversion, the socket and its
// record, the Init packet queued, and the set-up failures.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "loop_rig.hpp"
#include "ostrel/client/network/socket_address.hpp"

namespace ostrel_client::network {
namespace {

using namespace testing;
using ostrel_net::packets::InitPacket;
using ostrel_net::packets::PacketKind;

TEST(SocketAddress, BothFamiliesConvertAndComeBack) {
  for (const char* text : {"127.0.0.1:5555", "10.1.2.3:1", "[::1]:443", "[2001:db8::7]:65535"}) {
    SCOPED_TRACE(text);
    const SocketAddr addr = SocketAddr::parse(text).value();
    const SystemSocketAddr sys = to_system(addr);
    const bool v4 = addr.family == SocketAddr::Family::V4;
    EXPECT_EQ(sys.storage.ss_family, v4 ? AF_INET : AF_INET6);
    EXPECT_EQ(sys.length, v4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    EXPECT_EQ(from_system(sys.storage), addr);
  }
  const SystemSocketAddr sys = to_system(SocketAddr::parse("127.0.0.1:5555").value());
  const auto* in = reinterpret_cast<const sockaddr_in*>(&sys.storage);
  EXPECT_EQ(ntohs(in->sin_port), 5555);
  EXPECT_EQ(ntohl(in->sin_addr.s_addr), INADDR_LOOPBACK);

  sockaddr_storage other{};
  other.ss_family = AF_UNIX;
  EXPECT_FALSE(from_system(other).has_value());
}

TEST(NetworkSetup, QueuesTheInitOfTheSessionAndLogsTheLocalSocket) {
  LogCapture logs;  // INFO passes
  ScriptedServer server(kServerSeed);
  auto config = std::make_shared<ClientConfig>(config_for(server));
  auto state = make_state(*config);
  ASSERT_TRUE(state);
  auto system = NetworkSystem::create(state, config);
  ASSERT_TRUE(system.ok()) << system.error().display();

  std::optional<Packet> init = state->packet_queue.pop();
  ASSERT_TRUE(init.has_value());
  const auto* body = init->get_if<InitPacket>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->nonce, system->session()->read()->challenge_nonce());
  EXPECT_FALSE(state->packet_queue.pop().has_value());  // nothing else

  // Before the connect: the wildcard address and the port the system chose.
  const std::vector<LogLine> lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, ostrel::log::Level::Info);
  EXPECT_EQ(lines[0].target, "ostrel_client::network");
  const std::string prefix = "Local socket bound at 0.0.0.0:";
  ASSERT_EQ(lines[0].message.rfind(prefix, 0), 0u) << lines[0].message;
  EXPECT_GT(std::stoul(lines[0].message.substr(prefix.size())), 0u);
}

TEST(NetworkSetup, NoLocalAddressRecordBelowInfo) {
  LogCapture logs;
  ostrel::log::set_max_level(ostrel::log::Level::Warn);
  ScriptedServer server(kServerSeed);
  auto config = std::make_shared<ClientConfig>(config_for(server));
  auto state = make_state(*config);
  ASSERT_TRUE(state);
  ASSERT_TRUE(NetworkSystem::create(state, config).ok());
  EXPECT_TRUE(logs.lines().empty());
}

TEST(NetworkSetup, AnIpv6ServerFailsAtTheConnect) {
  LogCapture logs;
  ScriptedServer server(kServerSeed);
  auto config = std::make_shared<ClientConfig>(config_for(server));
  config->network.server_socket_addr = SocketAddr::parse("[::1]:5555").value();
  auto state = make_state(*config);
  ASSERT_TRUE(state);
  auto system = NetworkSystem::create(state, config);
  ASSERT_FALSE(system.ok());
  EXPECT_EQ(system.error().kind().tag(), ClientErrorKind::Tag::Io);
  EXPECT_EQ(system.error().display(), "Address family not supported by protocol (os error 97)");
  // It failed after the socket was bound and before Init was made.
  EXPECT_EQ(logs.messages().size(), 1u);
  EXPECT_FALSE(state->packet_queue.pop().has_value());
}

}  // namespace
}  // namespace ostrel_client::network
