// The outgoing packet queue of the network thread: any thread may send a
// packet; only the network thread pops. Its readiness handle is an eventfd
// that the network loop registers with its event poll (readable, edge-
// triggered): every send pushes the packet and then makes the descriptor
// readable, which wakes the poll once.
//
// A PacketQueue is a shared handle: copies (the State's, a timer thread's)
// reach one queue and one readiness descriptor, which lives as long as the
// last copy.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "ostrel/base/error.hpp"
#include "ostrel/base/fdio.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/client/error.hpp"
#include "ostrel/net/packets/packet.hpp"

namespace ostrel_client {

using ostrel_net::packets::Packet;

class PacketQueue {
 public:
  // An empty queue with a fresh readiness descriptor (non-blocking,
  // close-on-exec); an Io error when the system gives none.
  static ClientResult<PacketQueue> create();

  // Pushes the packet (this cannot fail: the queue is unbounded), then sets
  // the readiness descriptor readable. A failure of the latter is the
  // system's error; the packet stays queued.
  ostrel::Result<void, ostrel::IoError> send(Packet packet) const;

  // At most this many delayed packets wait in timer threads at once.
  static constexpr uint32_t kMaxPendingDelayed = 16;

  // Sends the packet at `deadline` (monotonic clock) from a timer thread of
  // its own, started here and not waited for. When kMaxPendingDelayed
  // packets are waiting already, the packet is dropped with a WARN record.
  // A thread that cannot be started is a fatal error of the caller.
  // (Part of the network module: client/src/network/send_at.cpp.)
  void send_at(Packet packet, std::chrono::steady_clock::time_point deadline) const;
  // Delayed packets whose timer thread has not sent them yet.
  uint32_t pending_delayed() const { return shared_->pending_delayed.load(); }

  // The oldest packet, or none when the queue is empty. Network thread only.
  std::optional<Packet> pop() const;

  // The readiness descriptor to register with the event poll. It stays open
  // while any copy of this queue exists.
  int readiness_fd() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::deque<Packet> packets;
    ostrel::UniqueFd readiness;
    std::atomic<uint32_t> pending_delayed{0};
  };
  explicit PacketQueue(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

}  // namespace ostrel_client
