/*
 * Packet queue shared through a shared_ptr, so every copy sees the same deque, mutex and eventfd.
 * send appends under the mutex and then adds to the eventfd counter, so a poll on readiness_fd
 * wakes. pop takes the oldest packet under the mutex and does not touch the counter.
 */
#include "ostrel/client/state/packet_queue.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace ostrel_client {

ClientResult<PacketQueue> PacketQueue::create() {
  int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return ostrel::Err{ClientError(ostrel::IoError::last_os_error())};
  auto shared = std::make_shared<Shared>();
  shared->readiness = ostrel::UniqueFd(fd);
  return PacketQueue(std::move(shared));
}

ostrel::Result<void, ostrel::IoError> PacketQueue::send(Packet packet) const {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->packets.push_back(std::move(packet));
  }
  // The counter is written after the mutex is released, so the packet is already queued when a
  // poller wakes.
  const int fd = shared_->readiness.get();
  for (;;) {
    const uint64_t one = 1;
    ssize_t n = ::write(fd, &one, sizeof one);
    if (n == static_cast<ssize_t>(sizeof one)) return {};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The counter is full, so the descriptor is readable already; drain
      // it and write again so the poll sees a fresh wake-up.
      uint64_t count;
      // Only a real read failure ends send. EAGAIN, meaning the counter was drained elsewhere, and
      // EINTR just retry the write.
      if (::read(fd, &count, sizeof count) < 0 && errno != EAGAIN && errno != EINTR) {
        return ostrel::Err{ostrel::IoError::last_os_error()};
      }
      continue;
    }
    if (n < 0) return ostrel::Err{ostrel::IoError::last_os_error()};
    // A short write of the 8-byte counter value is reported as an error.
    return ostrel::Err{ostrel::IoError::custom("WriteZero", "failed to write whole buffer")};
  }
}

std::optional<Packet> PacketQueue::pop() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->packets.empty()) return std::nullopt;
  Packet p = std::move(shared_->packets.front());
  shared_->packets.pop_front();
  return p;
}

int PacketQueue::readiness_fd() const { return shared_->readiness.get(); }

}  // namespace ostrel_client
