/*
 * Converts between the client's SocketAddr and the platform's sockaddr_storage for IPv4 and IPv6.
 * to_system chooses the sockaddr layout from the family and records the matching length to pass
 * along with it. from_system reads the family tag back and returns nothing for any other family.
 * Ports are swapped between host and network byte order, while the address bytes are copied
 * unchanged.
 */
#include "ostrel/client/network/socket_address.hpp"

#include <netinet/in.h>

#include <cstring>

namespace ostrel_client::network {

SystemSocketAddr to_system(const SocketAddr& addr) {
  SystemSocketAddr out;
  if (addr.family == SocketAddr::Family::V4) {
    auto* in = reinterpret_cast<sockaddr_in*>(&out.storage);
    in->sin_family = AF_INET;
    in->sin_port = htons(addr.port);
    std::memcpy(&in->sin_addr, addr.ip.data(), 4);  // both in network order
    out.length = sizeof(sockaddr_in);
  } else {
    // Any family other than V4 is written as IPv6, with all 16 address bytes copied.
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(addr.port);
    std::memcpy(&in6->sin6_addr, addr.ip.data(), 16);
    out.length = sizeof(sockaddr_in6);
  }
  return out;
}

std::optional<SocketAddr> from_system(const sockaddr_storage& storage) {
  SocketAddr addr;
  if (storage.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
    addr.family = SocketAddr::Family::V4;
    std::memcpy(addr.ip.data(), &in->sin_addr, 4);
    addr.port = ntohs(in->sin_port);
    return addr;
  }
  if (storage.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    addr.family = SocketAddr::Family::V6;
    std::memcpy(addr.ip.data(), &in6->sin6_addr, 16);
    addr.port = ntohs(in6->sin6_port);
    return addr;
  }
  // Any family other than AF_INET and AF_INET6 yields an empty result rather than an error.
  return std::nullopt;
}

}  // namespace ostrel_client::network
