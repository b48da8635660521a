// A network loop under test: a State built from the generated assets, a
// scripted loopback server whose address and identity the configuration
// names, the network system, and its loop running on a thread of its own.
// Every log record is captured (at TRACE).
//
// Bounded in time: the server stops by itself at the end of its lifetime,
// every wait has a time-out, and the rig ends a loop still running by
// queueing Shutdown (giving up the process if even that does not end it).
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ostrel/client/network/network_system.hpp"
#include "ostrel/client/network/socket_address.hpp"
#include "ostrel/client/state/state.hpp"
#include "scripted_server.hpp"
#include "state/state_test_support.hpp"
#include "test_support.hpp"

namespace ostrel_client::network::testing {

using namespace std::chrono_literals;
using ostrel_net::testing::LogCapture;
using ostrel_net::testing::LogLine;
using ostrel_net::testing::ScriptedServer;
using ostrel_net::testing::ServerReceived;

// Kind indexes as the server sees them.
inline constexpr uint32_t kInit = 0, kHeartbeat = 5, kHeartbeatAck = 6, kShutdown = 7;

// The server's signing identity (RFC 8032, test 1).
inline const std::array<uint8_t, 32> kServerSeed =
    ostrel_net::testing::hex_array<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");

inline ClientConfig config_for(const ScriptedServer& server) {
  ClientConfig config;
  config.graphics.renderer.asset_path = testing_support::generated_assets();
  config.network.server_socket_addr = from_system(server.address()).value();
  config.network.server_public_key = server.identity_public_key();
  return config;
}

inline std::shared_ptr<State> make_state(const ClientConfig& config) {
  testing_support::StdoutCapture quiet;  // the "Max ambient is " line
  auto state = State::create(config);
  if (!state.ok()) {
    ADD_FAILURE() << state.error().display();
    return nullptr;
  }
  return std::move(state).value();
}

class LoopRig {
 public:
  explicit LoopRig(std::chrono::steady_clock::duration heartbeat_delay = 1h) {
    if (!server.ok()) {
      ADD_FAILURE() << "the test server has no socket";
      return;
    }
    config = std::make_shared<ClientConfig>(config_for(server));
    state = make_state(*config);
    if (!state) return;
    auto created = NetworkSystem::create(state, config);
    if (!created.ok()) {
      ADD_FAILURE() << created.error().display();
      return;
    }
    system.emplace(std::move(created).value());
    system->set_heartbeat_delay(heartbeat_delay);
  }

  ~LoopRig() {
    if (!thread_.joinable()) return;
    if (!wait_end(0ms)) {
      (void)state->packet_queue.send(ostrel_net::packets::ShutdownPacket{});
      if (!wait_end(10s)) {
        std::fprintf(stderr, "the network loop did not end after Shutdown\n");
        std::abort();
      }
    }
    thread_.join();
  }

  LoopRig(const LoopRig&) = delete;
  LoopRig& operator=(const LoopRig&) = delete;

  bool ready() const { return system.has_value(); }

  // Runs the loop on its own thread.
  void start() {
    thread_ = std::thread([this] {
      ClientResult<void> result = system->run();
      std::lock_guard lock(mutex_);
      result_.emplace(std::move(result));
      ended_.notify_all();
    });
  }

  // The loop's result once it has ended, waiting at most `timeout`.
  const ClientResult<void>* wait_end(std::chrono::milliseconds timeout = 5s) {
    std::unique_lock lock(mutex_);
    ended_.wait_for(lock, timeout, [&] { return result_.has_value(); });
    return result_ ? &*result_ : nullptr;
  }

  // Init answered with InitAck, then the client's first Heartbeat under the
  // agreed key.
  std::optional<ServerReceived> handshake() {
    if (!expect_init()) return std::nullopt;
    auto heartbeat = server.expect(kHeartbeat);
    if (!heartbeat) ADD_FAILURE() << "no Heartbeat followed the InitAck";
    return heartbeat;
  }

  // The opening of most tests: the loop started and the handshake done.
  // False (with the failure reported) when the rig is not ready or the
  // handshake did not complete: call it under ASSERT_TRUE.
  bool start_agreed() {
    if (!ready()) return false;
    start();
    return handshake().has_value();
  }

  // The loop started, up to its Init as the server received it (answered or
  // not, as the server is set). Nothing when the rig is not ready or no Init
  // came.
  std::optional<ServerReceived> start_until_init() {
    if (!ready()) return std::nullopt;
    start();
    return expect_init();
  }

  // The same with the server keeping its InitAck back, so that the session
  // stays under the pre-agreement key until the test answers the Init.
  std::optional<ServerReceived> start_unanswered() {
    server.set_answer_inits(false);
    return start_until_init();
  }

  // The server sends UpgradeRequired (to version 3): the loop ends with
  // success, quit is raised and the one ERROR record names the version.
  // Fatal failures return from here only: call it under
  // ASSERT_NO_FATAL_FAILURE.
  void expect_upgrade_required_ends_the_loop() {
    ASSERT_TRUE(server.send_upgrade_required(3));
    const ClientResult<void>* result = wait_end();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->ok());
    EXPECT_TRUE(quit());
    EXPECT_EQ(count_logs("Upgrade Required to version 3", ostrel::log::Level::Error), 1u);
  }

  // Records whose message contains `text` (at `level` when given).
  size_t count_logs(const std::string& text, std::optional<ostrel::log::Level> level = std::nullopt) const {
    const std::vector<LogLine> lines = logs.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
      return l.message.find(text) != std::string::npos && (!level || l.level == *level);
    }));
  }
  // Waits until at least `count` such records exist.
  bool wait_for_log(const std::string& text, size_t count = 1, std::chrono::milliseconds timeout = 5s) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (count_logs(text) < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  // Returns once the loop has handled everything the server sent before:
  // the server sends a datagram of another protocol version, which the loop
  // drops with nothing but the magic check's DEBUG record, and waits for
  // that record.
  void settle() {
    const std::string marker = "Packet has wrong version";
    const size_t before = count_logs(marker);
    ASSERT_TRUE(server.send_with_magic(0x9F38C003, ostrel_net::testing::wire::empty(kHeartbeatAck)));
    ASSERT_TRUE(wait_for_log(marker, before + 1)) << "the loop did not take the marker datagram";
  }

  // Waits until `predicate` holds for the State (polled), at most `timeout`.
  bool wait_for_state(const std::function<bool(const State&)>& predicate, std::chrono::milliseconds timeout = 5s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!predicate(*state)) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }

  bool quit() const { return state->quit->load(); }

  // The CPU time the loop's thread has used so far (none before start(),
  // or when the system cannot tell).
  std::optional<std::chrono::nanoseconds> loop_cpu_time() {
    if (!thread_.joinable()) return std::nullopt;
    clockid_t clock{};
    timespec used{};
    if (::pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 || ::clock_gettime(clock, &used) != 0) {
      return std::nullopt;
    }
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
  }

  LogCapture logs;  // first made, last gone: it outlives the loop's thread
  ScriptedServer server{kServerSeed};
  std::shared_ptr<ClientConfig> config;
  std::shared_ptr<State> state;
  std::optional<NetworkSystem> system;

 private:
  std::optional<ServerReceived> expect_init() {
    auto init = server.expect(kInit);
    if (!init) ADD_FAILURE() << "no Init reached the server";
    return init;
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ended_;
  std::optional<ClientResult<void>> result_;
};

}  // namespace ostrel_client::network::testing
