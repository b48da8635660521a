// The network loop: the event poll, sending what is queued, receiving what
// arrives.
#include "loop.hpp"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/fdio.hpp"
#include "ostrel/base/log.hpp"

namespace ostrel_client::network {

namespace detail {

namespace {

constexpr uint64_t kSocketToken = 0;
constexpr uint64_t kQueueToken = 1;
constexpr int kEventCapacity = 128;
// A longer datagram arrives cut to its first 2000 bytes (and then does not
// open).
constexpr size_t kReceiveBufferSize = 2000;

ClientError last_io_error() { return ClientError(ostrel::IoError::last_os_error()); }

// Readable, edge-triggered: every wake-up is drained completely.
bool watch(int poll, int fd, uint64_t token) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLET;
  event.data.u64 = token;
  return ::epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event) == 0;
}

// The system's error of a failed send, or none.
std::optional<ostrel::IoError> send_datagram(int socket, const std::vector<uint8_t>& datagram) {
  for (;;) {
    if (::send(socket, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0) return std::nullopt;
    if (errno != EINTR) return ostrel::IoError::last_os_error();
  }
}

}  // namespace

// A connected UDP socket reports an ICMP error about a datagram it sent at
// its next receive (or send), as an errno. Linux's conversion (icmp_err_convert
// in net/ipv4/icmp.c, applied by __udp4_lib_err in net/ipv4/udp.c) gives,
// for the errors it reports without IP_RECVERR (which this socket does not
// set):
//   destination unreachable   protocol unreachable (code 2)      ENOPROTOOPT
//                             port unreachable (3)               ECONNREFUSED
//                             fragmentation needed (4)           EMSGSIZE
//                             network unknown (6)                ENETUNREACH
//                             host unknown (7)                   EHOSTDOWN
//                             host isolated (8)                  ENONET
//                             network prohibited (9)             ENETUNREACH
//                             host prohibited (10)               EHOSTUNREACH
//                             communication prohibited (13),
//                             precedence violation (14),
//                             precedence cutoff (15)             EHOSTUNREACH
//   parameter problem                                            EPROTO
// The other codes, time exceeded and source quench are not reported on the
// socket. ENETDOWN says the local network was down when a datagram left.
// Anyone can forge such a message: none of them says the socket is broken.
bool reports_earlier_datagram(int error) {
  switch (error) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENONET:
    case ENOPROTOOPT:
    case EMSGSIZE:
    case EPROTO:
    case ENETDOWN: return true;
    default: return false;
  }
}

ClientResult<void> Loop::run() {
  ostrel::UniqueFd poll(::epoll_create1(EPOLL_CLOEXEC));
  if (!poll.valid()) return ostrel::Err{last_io_error()};
  // The Init queued at set-up has made the queue's descriptor readable
  // already: the first wait reports it, and Init goes out at once.
  if (!watch(poll.get(), socket_, kSocketToken)) return ostrel::Err{last_io_error()};
  if (!watch(poll.get(), state_.packet_queue.readiness_fd(), kQueueToken)) return ostrel::Err{last_io_error()};

  std::array<epoll_event, kEventCapacity> events{};
  std::vector<uint8_t> buffer(kReceiveBufferSize, 0);

  for (;;) {
    const int count = ::epoll_wait(poll.get(), events.data(), kEventCapacity, -1);
    if (count < 0) {
      if (errno == EINTR) continue;  // a signal is no failure of the wait
      return ostrel::Err{last_io_error()};
    }
    for (int i = 0; i < count; ++i) {
      Exit exit;
      switch (events[static_cast<size_t>(i)].data.u64) {
        case kQueueToken: exit = drain_queue(); break;
        case kSocketToken: exit = drain_socket(buffer); break;
        default: ostrel::fatal("the network poll reported an unknown token");
      }
      if (exit) return std::move(*exit);
    }
  }
}

Exit Loop::drain_queue() {
  while (std::optional<Packet> packet = state_.packet_queue.pop()) {
    auto sealed = session_.write()->seal_packet(*packet);
    if (!sealed.ok()) {
      const std::string text = sealed.error().display();
      return fail(ClientError(std::move(sealed).error()), text);
    }
    OSTREL_TRACE(kTarget, "Sending ", packet->debug());
    if (std::optional<ostrel::IoError> failed = send_datagram(socket_, sealed.value())) {
      OSTREL_ERROR(kTarget, "Error sending ", packet->kind_name(), " packet: ", failed->display());
    }
    if (packet->kind() == ostrel_net::packets::PacketKind::Shutdown) {
      // Whatever is queued behind Shutdown is never sent.
      OSTREL_TRACE(kTarget, "Shutting down (not sending shutdown packet yet).");
      return finish();
    }
  }
  return std::nullopt;
}

Exit Loop::drain_socket(std::span<uint8_t> buffer) {
  for (;;) {
    const ssize_t received = ::recv(socket_, buffer.data(), buffer.size(), 0);
    if (received < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
      if (errno == EINTR) continue;
      if (reports_earlier_datagram(errno)) {
        // An ICMP message about a datagram sent before (a server briefly
        // down, or a message forged by anyone off the path): the socket is
        // as good as it was, and the session goes on.
        OSTREL_WARN(kTarget, "An earlier datagram did not reach the server: ",
                    ostrel::IoError::last_os_error().display());
        continue;
      }
      // A broken socket: this thread ends, the client runs on.
      return Exit(ostrel::Err{last_io_error()});
    }
    if (Exit exit = handle_datagram(buffer.first(static_cast<size_t>(received)))) return exit;
  }
}

Exit Loop::fail(ClientError error, const std::string& text) {
  OSTREL_ERROR(kTarget, text);
  state_.quit->store(true);
  return Exit(ostrel::Err{std::move(error)});
}

Exit Loop::finish() {
  state_.quit->store(true);
  return Exit(ClientResult<void>{});
}

}  // namespace detail

ClientResult<void> NetworkSystem::run() {
  detail::Loop loop(*state_, *session_, socket_.get(), server_public_key_, heartbeat_delay_);
  return loop.run();
}

}  // namespace ostrel_client::network
