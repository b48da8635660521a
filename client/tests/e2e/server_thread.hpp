// The project's scripted test server as the client's peer, served from a
// thread of the test: it answers the handshake and heartbeats, keeps what
// the client sent, and sends what a test asks for between its reads. Its
// lifetime bounds every wait.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/net/packets/packet.hpp"
#include "scripted_server.hpp"

namespace ostrel_client::e2e {

// The packet kinds, as numbers the way the server records them.
using Kind = ostrel_net::packets::PacketKind;
constexpr uint32_t kind_of(Kind k) { return static_cast<uint32_t>(k); }

class ServerThread {
 public:
  // The server closes its port after `lifetime` (a bound for every wait).
  explicit ServerThread(bool answer_inits = true, std::chrono::minutes lifetime = std::chrono::minutes(5));
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  // The [network] table that points the client at this server.
  std::string network_table() const;
  // The server's UDP port on 127.0.0.1.
  uint16_t port() const { return port_; }

  // Kinds of the packets received so far, in order.
  std::vector<uint32_t> kinds() const;
  size_t count(uint32_t kind) const;
  bool key_agreed() const { return agreed_.load(); }
  // Waits until `done` holds for the received kinds; false at the time-out.
  bool wait_until(const std::function<bool(const ServerThread&)>& done, std::chrono::milliseconds timeout);
  // The key agreement of the handshake; false at the time-out.
  bool wait_for_key_agreement(std::chrono::milliseconds timeout);
  // The whole handshake: the key agreed, then the client's first Heartbeat,
  // which follows the agreement; each wait bounded by `timeout`. False when
  // either runs out.
  bool wait_for_handshake(std::chrono::milliseconds timeout);
  // The client's Shutdown once it quits: true when exactly one has come
  // within 10 s.
  bool wait_for_shutdown();

  // Runs `action` on the server's thread between two reads, and waits for it.
  void with_server(std::function<void(ostrel_net::testing::ScriptedServer&)> action);

 private:
  void loop();

  ostrel_net::testing::ScriptedServer server_;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> agreed_{false};
  mutable std::mutex mutex_;
  std::vector<uint32_t> kinds_;
  std::vector<std::function<void(ostrel_net::testing::ScriptedServer&)>> actions_;
  std::thread thread_;
};

// The [network] table that points the client at `server` on 127.0.0.1.
std::string network_table_of(const ostrel_net::testing::ScriptedServer& server);

// The identity seed of the test server (its public key goes into the
// client's configuration).
extern const std::array<uint8_t, 32> kServerSeed;

}  // namespace ostrel_client::e2e
