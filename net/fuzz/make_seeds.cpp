// Writes the seed corpus of the datagram fuzzer: for every packet kind its
// encoding, its header-and-packet plaintext, and a whole datagram sealed under
// the pre-agreement key.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel/net/packets/packet.hpp"
#include "ostrel/net/remote.hpp"

using namespace ostrel_net;
using namespace ostrel_net::packets;

namespace {

// Returns the stream's state after writing, so a file that cannot be opened or a short write gives
// false.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    // Exit code 2 marks a usage error, apart from 1 for a failure to build or write the seeds.
    return 2;
  }
  const std::string dir = argv[1];
  // Five bodies with nonzero step and date fields, so the seed exercises real lists and
  // non-default values.
  OrbitSimPacket orbit;
  for (int i = 0; i < 5; ++i) {
    orbit.checkpoint_data.position_meters.push_back(ostrel_math::Point3d(1e11 * i, 2.0, -3.0));
    orbit.checkpoint_data.velocity_mps.push_back({4.0, 5.0 * i, 6.0});
  }
  orbit.checkpoint_data.step = 13793687;
  orbit.checkpoint_data.date = {251, 15, 16.133219f};
  // One value of each packet kind; RegisterPacket gets a two-byte UTF-8 name and an empty second
  // string.
  const std::vector<Packet> packets = {
      InitPacket{},          InitAckPacket{},        LoginPacket{"pilot", "pw"}, LoginSuccessPacket{},
      LoginFailurePacket{},  HeartbeatPacket{},      HeartbeatAckPacket{},       ShutdownPacket{},
      ShutdownCompletePacket{}, UpgradeRequiredPacket{3}, orbit,                RegisterPacket{"\xc3\xa9", ""},
      RegisterSuccessPacket{}, RegisterFailurePacket{},
  };

  sockaddr_storage peer{};
  auto remote = Remote::create(peer, system_random());
  if (!remote.ok()) {
    std::fprintf(stderr, "make_seeds: %s\n", remote.error().display().c_str());
    return 1;
  }
  for (const Packet& p : packets) {
    const std::string name(p.kind_name());
    std::vector<uint8_t> bytes;
    p.encode_into(bytes);
    std::vector<uint8_t> plain;
    // The plaintext seed is a header with fixed field values followed by the packet, as decoders
    // see it after opening.
    Header{1000, 7, 1, 1500, 3, 0}.encode_into(plain);
    p.encode_into(plain);
    // Sealed in reply to sequence number 1, the number the fuzzer's Init takes, so mutations of
    // this seed can reach the clock-offset step.
    auto sealed = remote.value().seal_packet_in_reply(p, 1);
    // Short-circuiting means sealed.value() is read only after sealing succeeded.
    if (!sealed.ok() || !write(dir + "/" + name + ".packet", bytes) || !write(dir + "/" + name + ".plain", plain) ||
        !write(dir + "/" + name + ".datagram", sealed.value())) {
      std::fprintf(stderr, "make_seeds: cannot write the %s seeds into %s\n", name.c_str(), dir.c_str());
      return 1;
    }
  }
  return 0;
}
