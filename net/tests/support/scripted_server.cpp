/*
 * Drives a TestServer from a test, step by step, within a fixed lifetime, and builds packet bytes
 * by hand in the layout the server writes. expect and serve_for loop over serve_one, keep every
 * datagram that opened in received_, and let serve_one's auto-answers to Init and Heartbeat run
 * meanwhile. The send family builds a datagram through seal or raw::datagram and hands it to
 * send_datagram, which records it in sent_ so that replay can resend it byte for byte. Every wait
 * and every send first passes through bounded, which closes the port once the lifetime is over;
 * after that all waits return at once and sends fail.
 */
#include "scripted_server.hpp"

#include <algorithm>
#include <cstring>

namespace ostrel_net::testing {

namespace wire {

namespace {

template <class T>
void put(std::vector<uint8_t>& out, T value) {
  // Copies the value's bytes in host order, with no conversion.
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // the test machines are little-endian, as the wire
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

void put_list(std::vector<uint8_t>& out, const std::vector<Vec3>& list) {
  // A u64 count, then 24 bytes (three doubles) per vector. One position and no velocities take 8 +
  // 24 + 8 = 40 bytes.
  put<uint64_t>(out, list.size());
  for (const Vec3& v : list) {
    put(out, v.x);
    put(out, v.y);
    put(out, v.z);
  }
}

}  // namespace

// One position and no velocities give 40 + 8 (step) + 4 (year) + 2 (lap) + 4 (turn) = 58 bytes,
// with no kind prefix.
std::vector<uint8_t> checkpoint(const std::vector<Vec3>& positions, const std::vector<Vec3>& velocities,
                                uint64_t step, uint32_t year, uint16_t lap, float turn) {
  std::vector<uint8_t> out;
  put_list(out, positions);
  put_list(out, velocities);
  put(out, step);
  put(out, year);
  put(out, lap);
  put(out, turn);
  return out;
}

std::vector<uint8_t> orbit_sim(std::span<const uint8_t> checkpoint_bytes) {
  std::vector<uint8_t> out;
  // Kind index 10 comes first; the checkpoint bytes follow unchanged.
  put<uint32_t>(out, 10);
  out.insert(out.end(), checkpoint_bytes.begin(), checkpoint_bytes.end());
  return out;
}

std::vector<uint8_t> upgrade_required(uint32_t version) {
  std::vector<uint8_t> out;
  put<uint32_t>(out, 9);
  put(out, version);
  return out;
}

std::vector<uint8_t> empty(uint32_t kind) {
  std::vector<uint8_t> out;
  put(out, kind);
  return out;
}

}  // namespace wire

// The deadline is fixed once at construction; by default it lies 60 s ahead.
ScriptedServer::ScriptedServer(std::span<const uint8_t, 32> identity_seed, std::chrono::milliseconds lifetime)
    : TestServer(identity_seed), end_of_life_(std::chrono::steady_clock::now() + lifetime) {}

// Suppose 1200 ms of the lifetime are left: bounded(5000) gives 1200, and bounded(1) gives 1. When
// nothing is left, the port is closed and 0 is returned.
int ScriptedServer::bounded(int timeout_ms) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_of_life_ -
                                                                          std::chrono::steady_clock::now());
  if (left.count() <= 0) {
    close();  // the lifetime is over: the server stops by itself
    return 0;
  }
  return static_cast<int>(std::min<int64_t>(timeout_ms, left.count()));
}

std::optional<ServerReceived> ScriptedServer::expect(uint32_t kind, int timeout_ms) {
  // The deadline is computed once, so datagrams of other kinds use up the same time-out instead of
  // restarting it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    // A deadline already past is clamped to 0, so bounded returns 0 and the loop ends.
    const int wait = bounded(static_cast<int>(std::max<int64_t>(left, 0)));
    if (wait <= 0 || !ok()) return std::nullopt;
    std::optional<ServerReceived> got = serve_one(wait);
    // A wait that returned empty spends time without ending the loop. The loop only ends once the
    // deadline or the lifetime is reached.
    if (!got) continue;  // nothing within the wait, or a datagram that did not open
    received_.push_back(*got);
    if (got->kind() == kind) return got;
  }
}

void ScriptedServer::serve_for(int duration_ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    const int wait = bounded(static_cast<int>(std::max<int64_t>(left, 0)));
    if (wait <= 0 || !ok()) return;
    if (std::optional<ServerReceived> got = serve_one(wait)) received_.push_back(*got);
  }
}

// Counts only datagrams that opened; rejected ones never reach received_.
size_t ScriptedServer::count(uint32_t kind) const {
  return static_cast<size_t>(
      std::count_if(received_.begin(), received_.end(), [&](const ServerReceived& r) { return r.kind() == kind; }));
}

std::optional<uint32_t> ScriptedServer::send_datagram(std::vector<uint8_t> datagram, uint32_t sequence_number) {
  // bounded(1) is only a lifetime check. A datagram is recorded in sent_ only if sendto took all
  // of it.
  if (bounded(1) <= 0 || !send_raw(datagram)) return std::nullopt;
  sent_.push_back(std::move(datagram));
  return sequence_number;
}

std::optional<uint32_t> ScriptedServer::send(std::span<const uint8_t> packet, uint32_t in_reply_to) {
  const uint32_t seq = next_sequence();
  return send_datagram(seal(packet, in_reply_to, now_ms()), seq);
}

std::optional<uint32_t> ScriptedServer::send_under_key(std::span<const uint8_t, 16> key,
                                                       std::span<const uint8_t> packet) {
  // The number is the one the server would use next, so that only the key
  // tells this datagram from a genuine one.
  const uint32_t seq = next_sequence();
  // It uses the wire magic and in_reply_to 0. raw::datagram does not touch the server's own
  // counter.
  return send_datagram(raw::datagram(key, kWireMagic, now_ms(), seq, 0, packet), seq);
}

std::optional<uint32_t> ScriptedServer::send_with_magic(uint32_t magic, std::span<const uint8_t> packet) {
  const uint32_t seq = next_sequence();
  return send_datagram(seal(packet, 0, now_ms(), magic), seq);
}

std::optional<uint32_t> ScriptedServer::send_sized(size_t size, std::span<const uint8_t> packet) {
  // 48 = 4 magic + 12 nonce + 16 header + 16 tag. For size 100 and a 4-byte packet, the packet is
  // padded to 52 bytes, giving 48 + 52 = 100.
  constexpr size_t kOverhead = 48;  // magic, nonce, header, tag
  // Too small a size fails before any sequence number is taken.
  if (size < kOverhead + packet.size()) return std::nullopt;
  std::vector<uint8_t> padded(packet.begin(), packet.end());
  padded.resize(size - kOverhead, 0);
  const uint32_t seq = next_sequence();
  return send_datagram(seal(padded, 0, now_ms()), seq);
}

bool ScriptedServer::replay(size_t index) {
  // The exact bytes go out again, with the same nonce and sequence number. The replay is not added
  // to sent_.
  if (index >= sent_.size() || bounded(1) <= 0) return false;
  return send_raw(sent_[index]);
}

}  // namespace ostrel_net::testing
