// Sealing, opening and decoding speed of the datagram path. A plain program,
// not a test: run build/net/ostrel_net_bench by hand.
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <cstdlib>

#include "ostrel/net/packets/packet.hpp"
#include "ostrel/net/remote.hpp"

namespace {

using namespace ostrel_net;
using namespace ostrel_net::packets;

Remote make_remote() {
  sockaddr_storage peer{};
  auto r = Remote::create(peer, system_random());
  if (!r.ok()) std::abort();
  return std::move(r).value();
}

Packet five_body_orbit() {
  OrbitSimPacket p;
  for (int i = 0; i < 5; ++i) {
    p.checkpoint_data.position_meters.push_back(ostrel_math::Point3d(1e11 * i, 2.0, 3.0));
    p.checkpoint_data.velocity_mps.push_back({4.0, 5.0, 6.0 * i});
  }
  return p;
}

void BM_SealHeartbeat(benchmark::State& state) {
  Remote r = make_remote();
  const Packet p = HeartbeatPacket{};
  for (auto _ : state) {
    auto d = r.seal_packet(p);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_SealHeartbeat);

void BM_OpenOrbitSim(benchmark::State& state) {
  Remote sender = make_remote();
  Remote receiver = make_remote();
  auto sealed = sender.seal_packet(five_body_orbit());
  if (!sealed.ok()) std::abort();
  std::vector<uint8_t> buffer;
  for (auto _ : state) {
    buffer = sealed.value();  // opening decrypts in place
    auto opened = receiver.open_packet(buffer);
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_OpenOrbitSim);

void BM_DecodeOrbitSim(benchmark::State& state) {
  std::vector<uint8_t> bytes;
  five_body_orbit().encode_into(bytes);
  for (auto _ : state) {
    auto p = Packet::decode(bytes);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_DecodeOrbitSim);

void BM_DecodeHostileCount(benchmark::State& state) {
  // A position count of 2^60 with nothing behind it: bounded reservation.
  const std::vector<uint8_t> bytes = {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  for (auto _ : state) {
    auto p = Packet::decode(bytes);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_DecodeHostileCount);

}  // namespace

BENCHMARK_MAIN();
