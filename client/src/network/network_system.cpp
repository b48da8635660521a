// Set-up of the network system: session, socket, Init queued.
#include "ostrel/client/network/network_system.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "ostrel/base/log.hpp"
#include "ostrel/client/network/socket_address.hpp"

namespace ostrel_client::network {

namespace {

constexpr const char* kTarget = "ostrel_client::network";

ClientError last_io_error() { return ClientError(ostrel::IoError::last_os_error()); }

}  // namespace

ClientResult<NetworkSystem> NetworkSystem::create(std::shared_ptr<State> state,
                                                  std::shared_ptr<const ClientConfig> config) {
  const SystemSocketAddr server = to_system(config->network.server_socket_addr);

  // The Remote is built from the server address and the state's random source; its failure becomes
  // a ClientError and ends creation before any socket exists.
  auto remote = ostrel_net::Remote::create(server.storage, state->random);
  if (!remote.ok()) return ostrel::Err{ClientError(std::move(remote).error())};
  auto session = std::make_shared<Session>("session", std::move(remote).value());

  // An IPv4 socket on any local address and port; the system picks the port.
  ostrel::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return ostrel::Err{last_io_error()};
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    return ostrel::Err{last_io_error()};
  }

  // The local address is looked up only when Info records pass, so a getsockname failure fails
  // creation only at that level. An address that from_system cannot convert prints as "?".
  if (ostrel::log::level_passes(ostrel::log::Level::Info)) {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
      return ostrel::Err{last_io_error()};
    }
    const std::optional<SocketAddr> shown = from_system(local);
    OSTREL_INFO(kTarget, "Local socket bound at ", shown ? shown->to_string() : std::string("?"));
  }

  // From here on plain send and receive reach the server alone. The socket
  // is IPv4: an IPv6 server address fails here.
  if (::connect(socket.get(), server.get(), server.length) != 0) return ostrel::Err{last_io_error()};

  {
    // The Init packet is built and queued while the session's write lock is held. Because it is
    // queued before the loop exists, the queue is already readable at the loop's first wait.
    auto remote_guard = session->write();
    auto init = remote_guard->init_packet();
    if (!init.ok()) return ostrel::Err{ClientError(std::move(init).error())};
    // A failure to queue ends creation; the socket and session built so far are released with the
    // returned error.
    auto sent = state->packet_queue.send(Packet(std::move(init).value()));
    if (!sent.ok()) return ostrel::Err{ClientError(std::move(sent).error())};
  }

  NetworkSystem system;
  // The key is copied out before config is moved, since after the move config no longer holds the
  // configuration.
  system.server_public_key_ = config->network.server_public_key;
  system.config_ = std::move(config);
  system.state_ = std::move(state);
  system.session_ = std::move(session);
  system.socket_ = std::move(socket);
  return system;
}

}  // namespace ostrel_client::network
