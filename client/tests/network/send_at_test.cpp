// Delayed sends: a timer thread per packet, which pushes it at its deadline
// and wakes the poll; at most sixteen wait at once.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>

#include "ostrel/client/network/timer.hpp"
#include "ostrel/client/state/packet_queue.hpp"
#include "test_support.hpp"

namespace ostrel_client {
namespace {

using namespace std::chrono_literals;
using ostrel_net::packets::HeartbeatPacket;
using ostrel_net::packets::PacketKind;
using Clock = std::chrono::steady_clock;

// Waits (bounded) for the queue's readiness, then pops.
std::optional<Packet> pop_when_ready(const PacketQueue& queue, std::chrono::milliseconds timeout = 5s) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    if (auto p = queue.pop()) return p;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd fd{queue.readiness_fd(), POLLIN, 0};
    (void)::poll(&fd, 1, static_cast<int>(std::min<int64_t>(left, 50)));
  }
}

TEST(SendAt, APastDeadlineSendsAtOnceAFutureOneNotBefore) {
  auto queue = PacketQueue::create();
  ASSERT_TRUE(queue.ok());
  queue->send_at(HeartbeatPacket{}, Clock::now() - 1s);
  auto p = pop_when_ready(*queue);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->kind(), PacketKind::Heartbeat);

  const auto deadline = Clock::now() + 200ms;
  queue->send_at(ostrel_net::packets::ShutdownPacket{}, deadline);
  p = pop_when_ready(*queue);
  ASSERT_TRUE(p.has_value());
  EXPECT_GE(Clock::now(), deadline);
  EXPECT_EQ(p->kind(), PacketKind::Shutdown);
}

TEST(SendAt, TheTimerBodyPushesAndSignals) {
  auto queue = PacketQueue::create();
  ASSERT_TRUE(queue.ok());
  network::timer_thread_main(Clock::now(), *queue, HeartbeatPacket{});
  pollfd fd{queue->readiness_fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&fd, 1, 0), 1);
  EXPECT_TRUE(queue->pop().has_value());
}

TEST(SendAt, AtMostSixteenWaitAndOneMoreIsDropped) {
  ostrel_net::testing::LogCapture logs;
  auto queue = PacketQueue::create();
  ASSERT_TRUE(queue.ok());
  // Far enough ahead that all seventeen calls are made before the first
  // timer fires, also on a slow, loaded machine (starting a thread under
  // ThreadSanitizer takes tens of milliseconds there).
  const auto deadline = Clock::now() + 2s;
  for (uint32_t i = 0; i < PacketQueue::kMaxPendingDelayed + 1; ++i) queue->send_at(HeartbeatPacket{}, deadline);
  EXPECT_EQ(queue->pending_delayed(), PacketQueue::kMaxPendingDelayed);
  const auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, ostrel::log::Level::Warn);
  EXPECT_EQ(lines[0].target, "ostrel_client::network");
  EXPECT_EQ(lines[0].message, "Dropping delayed Heartbeat packet: 16 delayed packets are pending already");

  for (uint32_t i = 0; i < PacketQueue::kMaxPendingDelayed; ++i) ASSERT_TRUE(pop_when_ready(*queue)) << i;
  // Each place is given back once its packet is queued.
  const auto until = Clock::now() + 5s;
  while (queue->pending_delayed() != 0 && Clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(queue->pending_delayed(), 0u);
  EXPECT_FALSE(queue->pop().has_value());  // the seventeenth never came

  queue->send_at(HeartbeatPacket{}, Clock::now());
  EXPECT_TRUE(pop_when_ready(*queue).has_value());
}

}  // namespace
}  // namespace ostrel_client
