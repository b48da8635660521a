/*
 * Serves a scripted server from a thread of its own, which alternates a short serving slice with
 * two chores: copying the kinds of newly received packets into the list the waits poll every 20
 * ms, under the mutex, and then running the actions tests have queued. Since with_server blocks
 * until its action has run there, only that thread touches the server, and actions run in the
 * order they were queued.
 */
#include "server_thread.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <future>

namespace ostrel_client::e2e {

const std::array<uint8_t, 32> kServerSeed = {
    0x4f, 0x73, 0x74, 0x72, 0x65, 0x6c, 0x20, 0x65, 0x6e, 0x64, 0x2d, 0x74, 0x6f, 0x2d, 0x65, 0x6e,
    0x64, 0x20, 0x74, 0x65, 0x73, 0x74, 0x20, 0x73, 0x65, 0x72, 0x76, 0x65, 0x72, 0x20, 0x31, 0x21,
};

namespace {

uint16_t port_of(const ostrel_net::testing::ScriptedServer& server) {
  const sockaddr_storage ss = server.address();
  return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
}

}  // namespace

std::string network_table_of(const ostrel_net::testing::ScriptedServer& server) {
  std::string key;
  for (uint8_t b : server.identity_public_key()) key += (key.empty() ? "" : ", ") + std::to_string(b);
  return "[network]\nserver_socket_addr = \"127.0.0.1:" + std::to_string(port_of(server)) +
         "\"\nserver_public_key = [" + key + "]\n";
}

ServerThread::ServerThread(bool answer_inits, std::chrono::minutes lifetime)
    : server_(kServerSeed, lifetime), port_(port_of(server_)) {
  server_.set_answer_inits(answer_inits);
  // The setting is made before the thread starts, so no slice is ever served with the default.
  thread_ = std::thread([this] { loop(); });
}

ServerThread::~ServerThread() {
  stop_ = true;
  // Returns once the loop next sees stop_, after the current slice and any actions it has taken.
  thread_.join();
}

std::string ServerThread::network_table() const { return network_table_of(server_); }

void ServerThread::loop() {
  // Index of the first received packet not yet copied, so each kind is appended exactly once.
  size_t seen = 0;
  while (!stop_) {
    server_.serve_for(20);
    std::vector<std::function<void(ostrel_net::testing::ScriptedServer&)>> actions;
    {
      std::lock_guard lock(mutex_);
      const auto& got = server_.received();
      for (; seen < got.size(); ++seen) kinds_.push_back(got[seen].kind());
      // Takes every queued action and leaves the queue empty; they run after the lock is released,
      // so test threads can still read the kinds meanwhile.
      actions.swap(actions_);
    }
    agreed_ = server_.key_agreed();
    for (auto& a : actions) a(server_);
  }
}

std::vector<uint32_t> ServerThread::kinds() const {
  std::lock_guard lock(mutex_);
  return kinds_;
}

size_t ServerThread::count(uint32_t kind) const {
  size_t n = 0;
  for (uint32_t k : kinds()) n += k == kind ? 1 : 0;
  return n;
}

bool ServerThread::wait_until(const std::function<bool(const ServerThread&)>& done,
                              std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  // The condition is checked before the clock, so one that already holds returns at once, even
  // with a zero timeout.
  while (!done(*this)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool ServerThread::wait_for_key_agreement(std::chrono::milliseconds timeout) {
  return wait_until([](const ServerThread& s) { return s.key_agreed(); }, timeout);
}

bool ServerThread::wait_for_handshake(std::chrono::milliseconds timeout) {
  // Each wait gets the whole timeout, so this can take up to twice it.
  return wait_for_key_agreement(timeout) &&
         wait_until([](const ServerThread& s) { return s.count(kind_of(Kind::Heartbeat)) >= 1; }, timeout);
}

bool ServerThread::wait_for_shutdown() {
  return wait_until([](const ServerThread& s) { return s.count(kind_of(Kind::Shutdown)) == 1; },
                    std::chrono::seconds(10));
}

void ServerThread::with_server(std::function<void(ostrel_net::testing::ScriptedServer&)> action) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  {
    std::lock_guard lock(mutex_);
    actions_.push_back([action = std::move(action), done](ostrel_net::testing::ScriptedServer& s) {
      action(s);
      done->set_value();
    });
  }
  // If called from inside an action, this would wait on the server thread for itself forever.
  future.wait();
}

}  // namespace ostrel_client::e2e
