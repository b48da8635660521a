// Datagrams per second through the network loop over loopback: the test
// server sends batches of sealed datagrams to a running loop, which receives,
// opens, decodes and handles each (no logger is installed, so no record is
// formatted). Each batch ends with a server Heartbeat; the loop's
// HeartbeatAck for it comes back after everything in front of it was
// handled. A plain program, not a test: run
// build/client/ostrel_client_network_bench by hand.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "ostrel/client/network/network_system.hpp"
#include "ostrel/client/network/socket_address.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/orbit/system.hpp"
#include "scripted_server.hpp"
#include "test_support.hpp"

namespace {

using namespace ostrel_client;
using namespace ostrel_client::network;
using ostrel_net::testing::ScriptedServer;
namespace wire = ostrel_net::testing::wire;

// Small enough for the socket's receive buffer: nothing is lost.
constexpr int kBatch = 64;

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "network bench: %s\n", what);
  std::abort();
}

class RunningLoop {
 public:
  RunningLoop() {
    auto config = std::make_shared<ClientConfig>();
    config->graphics.renderer.asset_path = OSTREL_CLIENT_ASSET_DIR;
    config->network.server_socket_addr = from_system(server.address()).value();
    config->network.server_public_key = server.identity_public_key();
    // The "Max ambient is " line of every State would go between the
    // benchmark's own lines.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, 1);
    auto state = State::create(*config);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
    if (!state.ok()) give_up("no State");
    state_ = std::move(state).value();
    auto system = NetworkSystem::create(state_, config);
    if (!system.ok()) give_up("no network system");
    system_.emplace(std::move(system).value());
    thread_ = std::thread([this] { (void)system_->run(); });
    if (!server.expect(0) || !server.expect(5)) give_up("no handshake");
  }
  ~RunningLoop() {
    (void)state_->packet_queue.send(ostrel_net::packets::ShutdownPacket{});
    thread_.join();
  }

  // Sends the datagrams and a closing Heartbeat, and waits for its answer.
  void round(const std::vector<std::vector<uint8_t>>& datagrams) {
    // One system call for the batch, so that the sender is not what is
    // measured.
    if (!server.send_raw_many(datagrams)) give_up("send failed");
    if (!server.send_heartbeat() || !server.expect(6)) give_up("no HeartbeatAck");
  }

  ScriptedServer server{ostrel_net::testing::hex_array<32>(
                            "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"),
                        std::chrono::hours(1)};

 private:
  std::shared_ptr<State> state_;
  std::optional<NetworkSystem> system_;
  std::thread thread_;
};

void run_batches(benchmark::State& st, const std::vector<uint8_t>& packet) {
  RunningLoop loop;
  std::vector<std::vector<uint8_t>> datagrams(kBatch);
  for (auto _ : st) {
    st.PauseTiming();
    for (auto& d : datagrams) d = loop.server.seal(packet, 0, loop.server.now_ms());
    st.ResumeTiming();
    loop.round(datagrams);
  }
  st.SetItemsProcessed(st.iterations() * (kBatch + 1));
}

// The smallest datagram (52 bytes): opened, decoded, nothing to do.
void BM_LoopHeartbeatAck(benchmark::State& st) { run_batches(st, wire::empty(6)); }
BENCHMARK(BM_LoopHeartbeatAck)->UseRealTime();

// A five-body checkpoint (326 bytes): validated and applied under the orbit's
// write lock.
void BM_LoopOrbitSim(benchmark::State& st) {
  const ostrel_orbit::OrbitalSystem builtin = ostrel_orbit::OrbitalSystem::from_builtin_checkpoint();
  std::vector<wire::Vec3> positions, velocities;
  for (const auto& body : builtin.bodies) {
    positions.push_back({body.position.x(), body.position.y(), body.position.z()});
    velocities.push_back({body.velocity.x, body.velocity.y, body.velocity.z});
  }
  const auto checkpoint = wire::checkpoint(positions, velocities, builtin.step_count, 251, 3, 7.5f);
  run_batches(st, wire::orbit_sim(checkpoint));
}
BENCHMARK(BM_LoopOrbitSim)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
