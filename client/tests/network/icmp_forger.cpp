#include "icmp_forger.hpp"

#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace ostrel_client::network::testing {

namespace {

// The Internet checksum (RFC 1071) of `bytes`, in network order.
uint16_t internet_checksum(const uint8_t* bytes, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  if (size % 2 != 0) sum += static_cast<uint32_t>(bytes[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v >> 8);
  at[1] = static_cast<uint8_t>(v);
}

// Copies a field already in network order.
template <typename T>
void put_raw(uint8_t* at, const T& v) {
  std::memcpy(at, &v, sizeof v);
}

}  // namespace

std::optional<IcmpForger> IcmpForger::open(std::string& why) {
  const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    why = std::string("a raw ICMP socket cannot be opened here: ") + std::strerror(errno);
    return std::nullopt;
  }
  return IcmpForger(fd);
}

IcmpForger::~IcmpForger() {
  if (fd_ >= 0) ::close(fd_);
}

bool IcmpForger::send(const IcmpKind& kind, const sockaddr_in& from, const sockaddr_in& to) const {
  // ICMP header (8 bytes), then the quoted datagram: its IP header (20
  // bytes) and the first 8 bytes of its payload, the UDP header.
  std::array<uint8_t, 8 + 20 + 8> m{};
  m[0] = kind.type;
  m[1] = kind.code;
  if (kind.type == ICMP_DEST_UNREACH && kind.code == ICMP_FRAG_NEEDED) put16(&m[6], 65535);
  if (kind.type == ICMP_PARAMETERPROB) m[4] = 8;  // the pointer: the quoted TTL

  uint8_t* ip = &m[8];
  constexpr uint16_t kQuotedPayload = 48;
  ip[0] = 0x45;  // IPv4, 20-byte header
  put16(&ip[2], static_cast<uint16_t>(20 + 8 + kQuotedPayload));
  put16(&ip[4], 0x1234);  // identification
  put16(&ip[6], 0x4000);  // don't fragment
  ip[8] = 64;             // TTL
  ip[9] = IPPROTO_UDP;
  put_raw(&ip[12], from.sin_addr.s_addr);
  put_raw(&ip[16], to.sin_addr.s_addr);
  put16(&ip[10], internet_checksum(ip, 20));

  uint8_t* udp = &m[28];
  put_raw(&udp[0], from.sin_port);
  put_raw(&udp[2], to.sin_port);
  put16(&udp[4], static_cast<uint16_t>(8 + kQuotedPayload));

  put16(&m[2], internet_checksum(m.data(), m.size()));

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr = from.sin_addr;
  for (;;) {
    const ssize_t sent =
        ::sendto(fd_, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    if (sent == static_cast<ssize_t>(m.size())) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace ostrel_client::network::testing
