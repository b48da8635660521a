// ICMP error messages forged as anyone on the client's machine (or off the
// path) can: a raw ICMP socket sends a message that quotes the IP and UDP
// headers of a datagram "sent" from one address and port to another, and the
// system delivers the error to the UDP socket connected along that path.
// Opening a raw socket needs root (CAP_NET_RAW).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ostrel_client::network::testing {

// One kind of ICMP error, and the error a connected UDP socket reports for
// it.
struct IcmpKind {
  const char* name;
  uint8_t type;
  uint8_t code;
  int error;
};

class IcmpForger {
 public:
  // A raw ICMP socket; none, with the reason in `why`, when the system
  // refuses one.
  static std::optional<IcmpForger> open(std::string& why);

  IcmpForger(IcmpForger&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  IcmpForger& operator=(IcmpForger&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  IcmpForger(const IcmpForger&) = delete;
  IcmpForger& operator=(const IcmpForger&) = delete;
  ~IcmpForger();

  // Sends `kind` to `from`'s host, quoting a UDP datagram from `from` to
  // `to`. A fragmentation-needed message names the largest next-hop MTU, so
  // that the path MTU the system notes for the host stays as it was for
  // everything else on the machine.
  bool send(const IcmpKind& kind, const sockaddr_in& from, const sockaddr_in& to) const;

 private:
  explicit IcmpForger(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace ostrel_client::network::testing
