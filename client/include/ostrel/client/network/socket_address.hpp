// The one place where the configuration's server address becomes the
// system's socket address (and back, for the log of the local address).
#pragma once

#include <sys/socket.h>

#include <optional>

#include "ostrel/client/config/config.hpp"

namespace ostrel_client::network {

struct SystemSocketAddr {
  sockaddr_storage storage{};
  // The length of the family's own record (sockaddr_in or sockaddr_in6).
  socklen_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// IPv4 becomes a sockaddr_in, IPv6 a sockaddr_in6 (flow label and scope 0).
SystemSocketAddr to_system(const SocketAddr& addr);

// The address an IPv4 or IPv6 record holds; none for another family.
std::optional<SocketAddr> from_system(const sockaddr_storage& storage);

}  // namespace ostrel_client::network
