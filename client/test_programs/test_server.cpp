// A local game server for trying the client out: the network library's
// scripted test server on 127.0.0.1 (a port of the system's choosing). It
// writes the [network] table that points a client at it to standard output
// (address and public key), then answers handshakes and heartbeats until
// its lifetime ends or a client sends Shutdown.
//
//   ostrel-test-server [lifetime-seconds]     (default 120)
//
// Used by scripts/run.sh; not part of the client.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ostrel/net/packets/packet.hpp"
#include "scripted_server.hpp"

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 120;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [lifetime-seconds]\n", argv[0]);
    return 2;
  }
  // A fresh identity each run; its public key goes into the table.
  std::array<uint8_t, 32> seed{};
  ostrel_net::testing::raw::random_bytes(seed);
  ostrel_net::testing::ScriptedServer server(seed, std::chrono::seconds(seconds));
  if (!server.ok()) {
    std::fprintf(stderr, "test server: cannot open a UDP port on 127.0.0.1\n");
    return 1;
  }
  const sockaddr_storage ss = server.address();
  const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
  std::string table = "[network]\nserver_socket_addr = \"127.0.0.1:" + std::to_string(ntohs(in->sin_port)) +
                      "\"\nserver_public_key = [";
  for (size_t i = 0; i < 32; ++i) table += (i == 0 ? "" : ", ") + std::to_string(server.identity_public_key()[i]);
  table += "]\n";
  std::fputs(table.c_str(), stdout);
  std::fflush(stdout);

  const auto shutdown = static_cast<uint32_t>(ostrel_net::packets::PacketKind::Shutdown);
  server.expect(shutdown, static_cast<int>(seconds * 1000));
  std::fprintf(stderr, "test server: %zu datagrams from the client, %s\n", server.received().size(),
               server.count(shutdown) != 0 ? "ending on its Shutdown" : "lifetime over");
  return 0;
}
