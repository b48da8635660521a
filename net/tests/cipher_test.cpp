// The reused cipher contexts and the batched nonces of the datagram path:
// a context keyed once must give what a fresh one gives for every datagram,
// survive a tag that does not verify, and follow a new key; nonces come from
// one draw per batch and are never handed out twice.
#include "ostrel/net/cipher.hpp"

#include <gtest/gtest.h>

#include <set>

#include "ostrel/net/random.hpp"
#include "ostrel/net/remote.hpp"
#include "test_server.hpp"
#include "test_support.hpp"

namespace ostrel_net {
namespace {

using crypto::GcmCipher;
using testing::hex;

const auto kKeyA = testing::hex_array<16>("000102030405060708090a0b0c0d0e0f");
const auto kKeyB = testing::hex_array<16>("f0e0d0c0b0a090807060504030201000");

std::array<uint8_t, 12> nonce_of(uint8_t n) {
  std::array<uint8_t, 12> nonce{};
  nonce.fill(n);
  return nonce;
}

// Plaintext followed by room for the tag.
std::vector<uint8_t> region_of(std::vector<uint8_t> plaintext) {
  plaintext.resize(plaintext.size() + crypto::kTagSize, 0);
  return plaintext;
}

TEST(GcmCipher, OneContextSealsEveryDatagramAsAFreshOneWould) {
  GcmCipher sealer(GcmCipher::Direction::Seal);
  ASSERT_TRUE(sealer.set_key(kKeyA));
  const std::vector<uint8_t> aad = hex("02C0389F");
  const std::vector<std::vector<uint8_t>> texts = {{}, hex("05000000"), std::vector<uint8_t>(1000, 0x77)};
  for (uint8_t n = 0; n < 3; ++n) {
    for (const auto& text : texts) {
      std::vector<uint8_t> region = region_of(text);
      ASSERT_TRUE(sealer.seal_in_place(nonce_of(n), aad, region));
      EXPECT_EQ(region, testing::raw::aes128gcm_seal(kKeyA, nonce_of(n), aad, text));
    }
  }
}

TEST(GcmCipher, OpeningGoesOnAfterATagThatDoesNotVerify) {
  GcmCipher opener(GcmCipher::Direction::Open);
  ASSERT_TRUE(opener.set_key(kKeyA));
  const std::vector<uint8_t> aad = hex("02C0389F");
  const std::vector<uint8_t> text = hex("0102030405060708 090A0B0C");

  std::vector<uint8_t> tampered = testing::raw::aes128gcm_seal(kKeyA, nonce_of(1), aad, text);
  tampered[3] ^= 0x01;
  EXPECT_FALSE(opener.open_in_place(nonce_of(1), aad, tampered));
  // Nothing of the unauthenticated plaintext is left.
  EXPECT_EQ(std::vector<uint8_t>(tampered.begin(), tampered.begin() + 12), std::vector<uint8_t>(12, 0));

  std::vector<uint8_t> good = testing::raw::aes128gcm_seal(kKeyA, nonce_of(2), aad, text);
  ASSERT_TRUE(opener.open_in_place(nonce_of(2), aad, good));
  EXPECT_EQ(std::vector<uint8_t>(good.begin(), good.begin() + 12), text);

  // Another nonce, associated data or key than the sealer's does not open.
  std::vector<uint8_t> again = testing::raw::aes128gcm_seal(kKeyA, nonce_of(3), aad, text);
  std::vector<uint8_t> copy = again;
  EXPECT_FALSE(opener.open_in_place(nonce_of(4), aad, copy));
  copy = again;
  EXPECT_FALSE(opener.open_in_place(nonce_of(3), hex("03C0389F"), copy));
  copy = again;
  ASSERT_TRUE(opener.set_key(kKeyB));
  EXPECT_FALSE(opener.open_in_place(nonce_of(3), aad, copy));
  // The new key opens what was sealed under it.
  std::vector<uint8_t> under_b = testing::raw::aes128gcm_seal(kKeyB, nonce_of(5), aad, text);
  EXPECT_TRUE(opener.open_in_place(nonce_of(5), aad, under_b));
}

TEST(GcmCipher, RefusesWithoutAKeyInTheWrongDirectionAndWhenMovedFrom) {
  std::vector<uint8_t> region = region_of(hex("05000000"));
  GcmCipher unkeyed(GcmCipher::Direction::Seal);
  EXPECT_FALSE(unkeyed.keyed());
  EXPECT_FALSE(unkeyed.seal_in_place(nonce_of(1), {}, region));

  GcmCipher sealer(GcmCipher::Direction::Seal);
  ASSERT_TRUE(sealer.set_key(kKeyA));
  EXPECT_FALSE(sealer.open_in_place(nonce_of(1), {}, region));
  std::vector<uint8_t> short_region(15, 0);
  EXPECT_FALSE(sealer.seal_in_place(nonce_of(1), {}, short_region));

  GcmCipher moved = std::move(sealer);
  EXPECT_TRUE(moved.seal_in_place(nonce_of(1), {}, region));
  EXPECT_FALSE(sealer.keyed());  // moved from, on purpose
  EXPECT_FALSE(sealer.seal_in_place(nonce_of(2), {}, region));
}

TEST(NonceBatch, OneDrawPerSixtyFourNoncesNoneHandedOutTwice) {
  testing::ScriptedRandom rng;
  NonceBatch batch;
  std::set<std::array<uint8_t, 12>> seen;
  for (size_t i = 0; i < NonceBatch::kBatch; ++i) {
    std::array<uint8_t, 12> nonce{};
    batch.take(rng, nonce);
    seen.insert(nonce);
  }
  EXPECT_EQ(rng.calls(), 1);
  EXPECT_EQ(seen.size(), NonceBatch::kBatch);

  std::array<uint8_t, 12> nonce{};
  batch.take(rng, nonce);
  EXPECT_EQ(rng.calls(), 2);

  // A moved-from batch hands out nothing it handed over: it draws afresh.
  NonceBatch taken = std::move(batch);
  std::array<uint8_t, 12> from_taken{}, from_old{};
  taken.take(rng, from_taken);
  EXPECT_EQ(rng.calls(), 2);
  batch.take(rng, from_old);  // moved from, on purpose
  EXPECT_EQ(rng.calls(), 3);
}

// The system source, counting its draws.
class CountingRandom final : public RandomSource {
 public:
  bool fill(std::span<uint8_t> out) override {
    ++calls_;
    return system_.fill(out);
  }
  int calls() const { return calls_; }

 private:
  SystemRandom system_;
  int calls_ = 0;
};

TEST(NonceBatch, TheSessionDrawsItsNoncesInBatches) {
  auto rng = std::make_shared<CountingRandom>();
  auto remote = Remote::create(testing::loopback_addr(5555), rng);
  ASSERT_TRUE(remote.ok());
  const int after_create = rng->calls();
  std::set<std::vector<uint8_t>> nonces;
  for (size_t i = 0; i < NonceBatch::kBatch + 1; ++i) {
    auto d = remote->seal_packet(packets::HeartbeatPacket{});
    ASSERT_TRUE(d.ok());
    nonces.insert(std::vector<uint8_t>(d->begin() + 4, d->begin() + 16));
  }
  EXPECT_EQ(rng->calls() - after_create, 2);
  EXPECT_EQ(nonces.size(), NonceBatch::kBatch + 1);
}

}  // namespace
}  // namespace ostrel_net
