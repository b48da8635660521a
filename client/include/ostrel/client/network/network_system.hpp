// The client's side of its one encrypted UDP session with the game server.
//
// NetworkSystem::create runs on the main thread during start-up, after the
// State is built: it creates the session, opens a non-blocking UDP socket
// bound to 0.0.0.0:0 and connected to the configured server, and queues the
// Init packet. NetworkSystem::run is the whole body of the network thread:
// an edge-triggered event loop over the socket and the State's packet queue
// that blocks without a time-out, seals and sends every queued packet,
// opens and handles every datagram from the server (key agreement with the
// server's signed challenge, heartbeats, orbit checkpoints), publishes the
// width of the clock-offset interval, and ends after sending Shutdown, on
// UpgradeRequired, or on an error.
//
// What a peer can do to the loop is bounded: datagrams that fail the magic
// check, do not open, carry a kind the client does not expect, or (before
// the key agreement, under the public pre-agreement key) anything but
// InitAck and UpgradeRequired are logged and dropped; an InitAck whose
// signature does not verify is dropped and the client keeps waiting for a
// genuine one; under the agreed key a datagram numbered no higher than one
// seen before is a replay and dropped; a checkpoint is validated before it
// reaches the orbit. The session key is never logged.
//
// Log records go to the target ostrel_client::network.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

#include "ostrel/base/fdio.hpp"
#include "ostrel/client/config/config.hpp"
#include "ostrel/client/error.hpp"
#include "ostrel/client/state/locked.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/net/remote.hpp"

namespace ostrel_client::network {

// The session under its mutex (a lock that a holder's fatal stop poisons).
using Session = Locked<ostrel_net::Remote>;

class NetworkSystem {
 public:
  // The client's Heartbeat follows each server Heartbeat after this delay.
  static constexpr std::chrono::seconds kHeartbeatDelay{10};

  // Session (from server_socket_addr and the State's random source), socket
  // (bound, then connected to server_socket_addr; an IPv6 server fails at
  // the connect), the Init packet queued. Of the configuration only
  // server_socket_addr and server_public_key are read. Errors: Net from the
  // session or the Init body, Io from the socket, its local address or the
  // queue's readiness.
  static ClientResult<NetworkSystem> create(std::shared_ptr<State> state, std::shared_ptr<const ClientConfig> config);

  NetworkSystem(NetworkSystem&&) noexcept = default;
  NetworkSystem& operator=(NetworkSystem&&) noexcept = default;
  NetworkSystem(const NetworkSystem&) = delete;
  NetworkSystem& operator=(const NetworkSystem&) = delete;
  ~NetworkSystem() = default;

  // The network loop; called once, on the network thread. Success after the
  // Shutdown packet was sent (or its send failed) and after UpgradeRequired,
  // both with State::quit raised. Errors: Net (a failed key agreement or
  // sealing) or Io (the queue's readiness after a push), both with quit
  // raised; Io from the poll or a receive, with quit left alone.
  ClientResult<void> run();

  // Replaces kHeartbeatDelay (tests).
  void set_heartbeat_delay(std::chrono::steady_clock::duration delay) { heartbeat_delay_ = delay; }
  const std::shared_ptr<Session>& session() const { return session_; }

 private:
  NetworkSystem() = default;

  std::shared_ptr<const ClientConfig> config_;  // held, not consulted after create
  std::shared_ptr<State> state_;
  std::shared_ptr<Session> session_;
  ostrel::UniqueFd socket_;
  std::array<uint8_t, 32> server_public_key_{};
  std::chrono::steady_clock::duration heartbeat_delay_ = kHeartbeatDelay;
};

}  // namespace ostrel_client::network
