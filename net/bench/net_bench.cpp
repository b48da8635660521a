// Sealing, opening and decoding speed of the datagram path. A plain program,
// not a test: run build/net/ostrel_net_bench by hand.
//
// BM_OpenSslFloor is what AES-128-GCM itself costs for a Heartbeat datagram
// (20 bytes of plaintext, 4 of associated data) when OpenSSL keeps one keyed
// context per direction and nothing else is done: the floor that
// BM_SealOpenHeartbeat (the session's whole seal and open of the same
// datagram: numbers, header, nonce, buffer, decoding) is measured against.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <sys/socket.h>

#include <array>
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

void BM_SealOpenHeartbeat(benchmark::State& state) {
  Remote sender = make_remote();
  Remote receiver = make_remote();  // same pre-agreement key
  const Packet p = HeartbeatPacket{};
  for (auto _ : state) {
    auto d = sender.seal_packet(p);
    if (!d.ok()) std::abort();
    auto opened = receiver.open_packet(d.value());
    if (!opened.ok()) std::abort();
    benchmark::DoNotOptimize(opened);
  }
}
BENCHMARK(BM_SealOpenHeartbeat);

void BM_OpenSslFloor(benchmark::State& state) {
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  if (EVP_EncryptInit_ex(enc, EVP_aes_128_gcm(), nullptr, PRE_AGREEMENT_KEY.data(), nullptr) != 1 ||
      EVP_DecryptInit_ex(dec, EVP_aes_128_gcm(), nullptr, PRE_AGREEMENT_KEY.data(), nullptr) != 1)
    std::abort();
  std::array<uint8_t, 52> d{0x02, 0xC0, 0x38, 0x9F};  // magic, nonce, 20 bytes of plaintext, tag
  uint8_t* nonce = d.data() + 4;
  uint8_t* text = d.data() + 16;
  uint8_t* tag = d.data() + 36;
  int len = 0;
  for (auto _ : state) {
    if (EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, nonce) != 1 ||
        EVP_EncryptUpdate(enc, nullptr, &len, d.data(), 4) != 1 || EVP_EncryptUpdate(enc, text, &len, text, 20) != 1 ||
        EVP_EncryptFinal_ex(enc, text + 20, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_GCM_GET_TAG, 16, tag) != 1)
      std::abort();
    if (EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, nonce) != 1 ||
        EVP_DecryptUpdate(dec, nullptr, &len, d.data(), 4) != 1 || EVP_DecryptUpdate(dec, text, &len, text, 20) != 1 ||
        EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_GCM_SET_TAG, 16, tag) != 1 || EVP_DecryptFinal_ex(dec, text + 20, &len) != 1)
      std::abort();
    benchmark::DoNotOptimize(d);
  }
  EVP_CIPHER_CTX_free(enc);
  EVP_CIPHER_CTX_free(dec);
}
BENCHMARK(BM_OpenSslFloor);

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
