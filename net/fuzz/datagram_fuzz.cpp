// libFuzzer entry over everything that reads bytes from the network: the
// magic pre-check, datagram opening, and packet decoding both directly and
// behind a valid tag (the input is also sealed under the pre-agreement key,
// so that the header and packet decoders see arbitrary plaintext). The
// session has sealed an Init first, so that a reply naming it (sequence
// number 1) reaches the clock-offset step, and an opened InitAck is offered
// to the key agreement. Any outcome is fine except a crash, a sanitizer
// report or unbounded memory.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "crypto.hpp"
#include "ostrel/net/packets/magic.hpp"
#include "ostrel/net/packets/packet.hpp"
#include "ostrel/net/remote.hpp"

namespace ostrel_net {

// random.cpp calls fatal(), which the fuzzer's compiler cannot build (see
// OstrelFuzz.cmake); these stand in for it with a fixed, never failing source.
namespace {
class FixedRandom final : public RandomSource {
 public:
  bool fill(std::span<uint8_t> out) override {
    for (auto& b : out) b = static_cast<uint8_t>(counter_++ * 73 + 5);
    return true;
  }

 private:
  uint32_t counter_ = 0;
};
}  // namespace

RandomHandle system_random() { return std::make_shared<FixedRandom>(); }
void fill_or_fatal(RandomSource& rng, std::span<uint8_t> out) {
  if (!rng.fill(out)) std::abort();
}

}  // namespace ostrel_net

namespace {

using namespace ostrel_net;

void touch(const ostrel::Result<OpenedPacket, Error>& r) {
  if (r.ok()) {
    (void)r.value().packet.debug();
    (void)r.value().packet.kind_name();
  } else {
    (void)r.error().display();
    (void)r.error().description();
    (void)r.error().debug();
  }
}

void decode_directly(std::span<const uint8_t> bytes) {
  auto p = packets::Packet::decode(bytes);
  if (!p.ok()) {
    (void)p.error().display();
    return;
  }
  (void)p.value().debug();
  // What was decoded encodes back to the bytes it came from.
  std::vector<uint8_t> again;
  p.value().encode_into(again);
  if (again.size() != p.value().encoded_size() || again.size() > bytes.size() ||
      !std::equal(again.begin(), again.end(), bytes.begin()))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> input(data, size);
  decode_directly(input);

  sockaddr_storage peer{};
  auto remote = Remote::create(peer, system_random());
  if (!remote.ok()) __builtin_trap();
  // The Init takes sequence number 1 and enters the ring of recorded sends.
  auto init = remote.value().init_packet();
  if (!init.ok() || !remote.value().seal_packet(init.value()).ok()) __builtin_trap();

  // The input as a received datagram.
  (void)packets::check_magic_and_version(input);
  std::vector<uint8_t> datagram(input.begin(), input.end());
  touch(remote.value().open_packet(datagram));

  // The input as plaintext behind a valid tag.
  std::vector<uint8_t> sealed = {0x02, 0xC0, 0x38, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  sealed.insert(sealed.end(), input.begin(), input.end());
  sealed.resize(sealed.size() + crypto::kTagSize);
  std::span<uint8_t> region(sealed.data() + 16, sealed.size() - 16);
  crypto::GcmCipher sealer(crypto::GcmCipher::Direction::Seal);
  if (!sealer.set_key(PRE_AGREEMENT_KEY) ||
      !sealer.seal_in_place(std::span<const uint8_t, 12>(sealed.data() + 4, 12),
                            std::span<const uint8_t>(sealed.data(), 4), region))
    __builtin_trap();
  auto opened = remote.value().open_packet(sealed);
  if (!opened.ok() && opened.error().kind().tag() == NetErrorKind::Tag::Crypto) __builtin_trap();
  touch(opened);
  if (opened.ok()) {
    // A reply naming the Init is a clock sample.
    uint32_t in_reply_to = 0;
    std::memcpy(&in_reply_to, input.data() + 8, sizeof in_reply_to);
    if (in_reply_to == 1 && !opened.value().own_clock_bounds.lower.has_value()) __builtin_trap();
    if (opened.value().packet.kind() == packets::PacketKind::InitAck) {
      // Nobody but the holder of the server's signing key answers the
      // challenge, so the agreement must refuse.
      // The public key of RFC 8032's first test vector.
      const std::array<uint8_t, 32> server_key = {
          0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe, 0xd3, 0xc9, 0x64, 0x07, 0x3a,
          0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6, 0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
      if (remote.value().agree_session_key(opened.value(), server_key).ok()) __builtin_trap();
    }
  }
  return 0;
}
