/*
 * Checks that PacketQueue hands packets out first-in first-out, that its readiness descriptor
 * turns readable once a packet is waiting, and that all copies share one queue whose descriptor
 * closes with the last copy. The last test feeds many producer threads, each on its own copy, into
 * one consumer that waits on the descriptor with edge-triggered epoll and drains the queue at
 * every wake-up, the way the network loop does.
 */
#include "ostrel/client/state/packet_queue.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ostrel_client {
namespace {

using ostrel_net::packets::HeartbeatPacket;
using ostrel_net::packets::PacketKind;
using ostrel_net::packets::ShutdownPacket;
using ostrel_net::packets::UpgradeRequiredPacket;

// The poll has a zero timeout, so this reports the descriptor's state at this moment without
// blocking; it is true only when poll counts one ready descriptor and that readiness is POLLIN.
bool readable_now(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(PacketQueue, PopsInSendOrderAndSignalsReadiness) {
  auto q = PacketQueue::create();
  ASSERT_TRUE(q.ok());
  // A new queue has nothing to pop, and its descriptor is not readable yet.
  EXPECT_FALSE(q->pop().has_value());
  EXPECT_FALSE(readable_now(q->readiness_fd()));

  ASSERT_TRUE(q->send(HeartbeatPacket{}).ok());
  // The descriptor is readable after the first send, before any pop.
  EXPECT_TRUE(readable_now(q->readiness_fd()));
  ASSERT_TRUE(q->send(UpgradeRequiredPacket{3}).ok());
  ASSERT_TRUE(q->send(ShutdownPacket{}).ok());

  auto a = q->pop(), b = q->pop(), c = q->pop();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->kind(), PacketKind::Heartbeat);
  EXPECT_EQ(b->get_if<UpgradeRequiredPacket>()->version, 3u);
  EXPECT_EQ(c->kind(), PacketKind::Shutdown);
  EXPECT_FALSE(q->pop().has_value());
}

TEST(PacketQueue, CopiesShareOneQueueAndTheDescriptorLivesWithTheLastCopy) {
  int fd;
  {
    auto q = PacketQueue::create();
    ASSERT_TRUE(q.ok());
    fd = q->readiness_fd();
    // The copy is held in an optional so that reset() can destroy it partway through the scope.
    std::optional<PacketQueue> timer_copy(*q);
    ASSERT_TRUE(timer_copy->send(HeartbeatPacket{}).ok());
    EXPECT_EQ(q->pop()->kind(), PacketKind::Heartbeat);
    PacketQueue survivor = *timer_copy;
    timer_copy.reset();
    // fcntl with F_GETFD returns -1 on a closed descriptor, so this shows that the survivor copy
    // still keeps it open.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    (void)survivor;
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);  // closed with the last copy
}

TEST(PacketQueue, ManyProducersEveryPacketOnceInPerProducerOrder) {
  auto q = PacketQueue::create();
  ASSERT_TRUE(q.ok());
  // 8 producers times 3000 packets each gives 24000 packets, and each sequence number stays below
  // 65536.
  constexpr uint32_t kProducers = 8, kEach = 3000;

  // The consumer waits as the network loop does: an edge-triggered poll on
  // the readiness descriptor, draining the queue at every wake-up.
  int ep = ::epoll_create1(EPOLL_CLOEXEC);
  ASSERT_GE(ep, 0);
  epoll_event ev{};
  // With EPOLLET, a wake-up comes only when the descriptor changes state, so the consumer must
  // drain the queue fully each time or leftover packets may bring no further wake-up.
  ev.events = EPOLLIN | EPOLLET;
  ev.data.u32 = 1;
  ASSERT_EQ(::epoll_ctl(ep, EPOLL_CTL_ADD, q->readiness_fd(), &ev), 0);

  std::vector<uint32_t> next(kProducers, 0);
  uint32_t received = 0;
  bool in_order = true;
  std::thread consumer([&] {
    while (received < kProducers * kEach) {
      epoll_event got[4];
      // A five-second wait that returns no event is treated as a lost wake-up: the loop stops
      // short and the count checks below fail.
      int n = ::epoll_wait(ep, got, 4, 5000);
      if (n <= 0) break;  // a lost wake-up: the check below fails
      while (auto p = q->pop()) {
        uint32_t v = p->get_if<UpgradeRequiredPacket>()->version;
        // Each version carries the producer in its upper 16 bits and the sequence in its lower 16.
        // For example, producer 3 sending packet 5 sends (3 << 16) | 5 = 196613, which splits back
        // into 3 and 5.
        uint32_t producer = v >> 16, seq = v & 0xFFFF;
        // next[producer] holds the sequence expected next from that producer, so any packet that
        // is skipped, repeated or reordered clears in_order.
        if (producer >= kProducers || seq != next[producer]) in_order = false;
        if (producer < kProducers) next[producer] = seq + 1;
        ++received;
      }
    }
  });
  std::vector<std::thread> producers;
  std::atomic<int> send_failures{0};
  for (uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      // Every producer sends through its own copy, so all eight copies feed the one queue the
      // consumer drains.
      PacketQueue mine = *q;  // each producer holds its own handle
      for (uint32_t i = 0; i < kEach; ++i) {
        if (!mine.send(UpgradeRequiredPacket{(p << 16) | i}).ok()) ++send_failures;
      }
    });
  }
  for (auto& t : producers) t.join();
  consumer.join();
  ::close(ep);

  EXPECT_EQ(send_failures.load(), 0);
  EXPECT_EQ(received, kProducers * kEach);
  EXPECT_TRUE(in_order);
  // Each producer's next expected sequence must end at kEach, which means all 3000 of its packets
  // arrived.
  for (uint32_t p = 0; p < kProducers; ++p) EXPECT_EQ(next[p], kEach) << p;
  EXPECT_FALSE(q->pop().has_value());
}

}  // namespace
}  // namespace ostrel_client
