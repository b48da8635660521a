// PacketQueue::send_at and the timer threads it starts.
#include <system_error>
#include <thread>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/log.hpp"
#include "ostrel/client/network/timer.hpp"
#include "ostrel/client/state/packet_queue.hpp"

namespace ostrel_client {

namespace {
constexpr const char* kTarget = "ostrel_client::network";
}  // namespace

void PacketQueue::send_at(Packet packet, std::chrono::steady_clock::time_point deadline) const {
  // Every server Heartbeat starts one of these threads: a server (or anyone
  // who can make the loop accept Heartbeats) must not be able to make the
  // client start threads without end.
  if (shared_->pending_delayed.fetch_add(1) >= kMaxPendingDelayed) {
    shared_->pending_delayed.fetch_sub(1);
    OSTREL_WARN(kTarget, "Dropping delayed ", packet.kind_name(), " packet: ", kMaxPendingDelayed,
                " delayed packets are pending already");
    return;
  }
  std::shared_ptr<Shared> shared = shared_;
  try {
    std::thread([shared, queue = *this, deadline, packet = std::move(packet)]() mutable {
      network::timer_thread_entry(deadline, std::move(queue), std::move(packet));
      shared->pending_delayed.fetch_sub(1);
    }).detach();
  } catch (const std::system_error& e) {
    shared_->pending_delayed.fetch_sub(1);
    ostrel::fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

namespace network {

void timer_thread_entry(std::chrono::steady_clock::time_point deadline, PacketQueue queue, Packet packet) {
  ostrel::run_thread_guarded([&] { timer_thread_main(deadline, queue, std::move(packet)); });
}

void timer_thread_main(std::chrono::steady_clock::time_point deadline, const PacketQueue& queue, Packet packet) {
  const auto now = std::chrono::steady_clock::now();
  if (deadline > now) std::this_thread::sleep_for(deadline - now);
  // Nobody is left to tell: a readiness that cannot be set is dropped.
  (void)queue.send(std::move(packet));
}

}  // namespace network
}  // namespace ostrel_client
