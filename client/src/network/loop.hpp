// The network loop's working parts, shared by the loop itself (loop.cpp:
// poll, queue, socket) and the handling of opened datagrams (received.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "ostrel/client/error.hpp"
#include "ostrel/client/network/network_system.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/net/remote.hpp"

namespace ostrel_client::network::detail {

inline constexpr const char* kTarget = "ostrel_client::network";

// Whether a receive error on the connected socket reports the fate of an
// earlier datagram (an ICMP error the system queued on the socket) rather
// than a fault of the socket itself.
bool reports_earlier_datagram(int error);

// After a step the loop goes on (none) or ends with this result.
using Exit = std::optional<ClientResult<void>>;

class Loop {
 public:
  Loop(State& state, Session& session, int socket, const std::array<uint8_t, 32>& server_public_key,
       std::chrono::steady_clock::duration heartbeat_delay)
      : state_(state),
        session_(session),
        socket_(socket),
        server_public_key_(server_public_key),
        heartbeat_delay_(heartbeat_delay) {}

  // The whole loop, until one of its ways out.
  ClientResult<void> run();

  // Seals and sends every queued packet; ends after Shutdown.
  Exit drain_queue();
  // Receives and handles datagrams until the socket would block.
  Exit drain_socket(std::span<uint8_t> buffer);
  // One received datagram (received.cpp).
  Exit handle_datagram(std::span<uint8_t> datagram);

 private:
  Exit handle_packet(const ostrel_net::OpenedPacket& opened);
  Exit handle_init_ack(const ostrel_net::OpenedPacket& opened);
  Exit handle_heartbeat();
  void handle_orbit_sim(const ostrel_net::packets::OrbitSimPacket& orbit_sim);
  // Stores the clock-offset interval's width for the overlay, once both
  // bounds exist.
  void publish_sync_width();

  // The ways out: an ERROR record with the error's text and the quit flag
  // raised; or the quit flag raised with success.
  Exit fail(ClientError error, const std::string& text);
  Exit finish();

  State& state_;
  Session& session_;
  int socket_;
  const std::array<uint8_t, 32>& server_public_key_;
  std::chrono::steady_clock::duration heartbeat_delay_;
};

}  // namespace ostrel_client::network::detail
