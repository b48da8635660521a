// The test server driven step by step by a test that plays the server's part
// against a running client: it waits for the client's datagrams of a kind
// (answering Init and Heartbeat as the TestServer does), keeps every datagram
// it opened, and sends whatever a case needs: Heartbeat, HeartbeatAck,
// OrbitSim, UpgradeRequired, any packet bytes, datagrams under a wrong key or
// with another version, replays of what it sent, raw bytes and oversized
// datagrams.
//
// Every wait is bounded by its time-out and by the server's lifetime: once
// the lifetime is over the server closes its port by itself and every later
// wait returns at once, so a case whose client stops answering fails instead
// of hanging.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "test_server.hpp"

namespace ostrel_net::testing {

// Packet bytes (kind index and body) written by hand, as the server puts them
// on the wire.
namespace wire {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// The checkpoint body: position count and positions, velocity count and
// velocities, step, year, lap, turn.
std::vector<uint8_t> checkpoint(const std::vector<Vec3>& positions, const std::vector<Vec3>& velocities,
                                uint64_t step, uint32_t year, uint16_t lap, float turn);
std::vector<uint8_t> orbit_sim(std::span<const uint8_t> checkpoint_bytes);
std::vector<uint8_t> upgrade_required(uint32_t version);
// A packet of any kind index with an empty body (Heartbeat 5, HeartbeatAck 6,
// Shutdown 7, ...).
std::vector<uint8_t> empty(uint32_t kind);

}  // namespace wire

class ScriptedServer : public TestServer {
 public:
  static constexpr int kWaitMs = 5000;

  explicit ScriptedServer(std::span<const uint8_t, 32> identity_seed,
                          std::chrono::milliseconds lifetime = std::chrono::seconds(60));

  // --- what the client sends ---

  // Serves datagrams until one of `kind` opens; the others served meanwhile
  // are kept too. Nothing when the time-out or the lifetime ends first.
  std::optional<ServerReceived> expect(uint32_t kind, int timeout_ms = kWaitMs);
  // Serves whatever arrives for `duration_ms` (bounded by the lifetime).
  void serve_for(int duration_ms);
  // Every datagram opened so far, in arrival order.
  const std::vector<ServerReceived>& received() const { return received_; }
  size_t count(uint32_t kind) const;

  // --- what the server sends; each returns the sequence number the
  // datagram carries, or none when it could not be sent ---

  std::optional<uint32_t> send(std::span<const uint8_t> packet, uint32_t in_reply_to = 0);
  std::optional<uint32_t> send_heartbeat() { return send(wire::empty(5)); }
  std::optional<uint32_t> send_heartbeat_ack(uint32_t in_reply_to) { return send(wire::empty(6), in_reply_to); }
  std::optional<uint32_t> send_upgrade_required(uint32_t version) { return send(wire::upgrade_required(version)); }
  std::optional<uint32_t> send_orbit_sim(std::span<const uint8_t> checkpoint_bytes) {
    return send(wire::orbit_sim(checkpoint_bytes));
  }
  // Sealed under `key` in place of the current key.
  std::optional<uint32_t> send_under_key(std::span<const uint8_t, 16> key, std::span<const uint8_t> packet);
  // Sealed (under the current key) with another magic word, e.g. version 3.
  std::optional<uint32_t> send_with_magic(uint32_t magic, std::span<const uint8_t> packet);
  // A datagram of exactly `size` bytes: a sealed packet whose plaintext is
  // padded with zeros after the packet.
  std::optional<uint32_t> send_sized(size_t size, std::span<const uint8_t> packet);
  // Sends a datagram sent before once more, byte for byte (0 is the first).
  bool replay(size_t index);
  // Every datagram sealed and sent so far, in order.
  const std::vector<std::vector<uint8_t>>& sent() const { return sent_; }

  // The time left of the lifetime, at most `timeout_ms`; closes the port
  // when the lifetime is over.
  int bounded(int timeout_ms);

 private:
  std::optional<uint32_t> send_datagram(std::vector<uint8_t> datagram, uint32_t sequence_number);

  std::chrono::steady_clock::time_point end_of_life_;
  std::vector<ServerReceived> received_;
  std::vector<std::vector<uint8_t>> sent_;
};

}  // namespace ostrel_net::testing
