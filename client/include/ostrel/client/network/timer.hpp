// The timer threads of PacketQueue::send_at: each delivers one packet to the
// network thread's queue at its deadline and ends. They take no lock and
// touch nothing but their queue handle.
#pragma once

#include <chrono>

#include "ostrel/client/state/packet_queue.hpp"

namespace ostrel_client::network {

// Start function of a timer thread: runs timer_thread_main under the
// fatal-error guard, so that a fatal error ends this thread alone.
void timer_thread_entry(std::chrono::steady_clock::time_point deadline, PacketQueue queue, Packet packet);

// Sleeps until `deadline` if it lies in the future (a deadline now or past is
// not waited for), pushes the packet and sets the queue's readiness; a
// failure to set the readiness is ignored.
void timer_thread_main(std::chrono::steady_clock::time_point deadline, const PacketQueue& queue, Packet packet);

}  // namespace ostrel_client::network
