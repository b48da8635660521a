// Key owners: their bytes do not outlive them, neither when they end nor
// when they are moved from; the private key answers as RFC 7748 says.
#include "ostrel/net/secret.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "test_support.hpp"

namespace ostrel_net {
namespace {

using testing::hex_array;

// A matched set: Alice's private key with Bob's public key must give kShared, and Alice's private
// key must yield kAlicePublic.
const auto kAlicePrivate = hex_array<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
const auto kAlicePublic = hex_array<32>("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const auto kBobPublic = hex_array<32>("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const auto kShared = hex_array<32>("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

// True when every byte is zero; used to check that moved-from and destroyed owners keep no key
// bytes.
template <size_t N>
bool all_zero(std::span<const uint8_t, N> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

TEST(SecretBytes, MovingLeavesTheSourceWiped) {
  // Only the first 16 bytes of Alice's key serve as this secret.
  SecretBytes<16> a{std::span<const uint8_t, 16>(kAlicePrivate.data(), 16)};
  SecretBytes<16> b(std::move(a));
  // The moved-from owner stays readable and is all zero, while the target holds the bytes.
  EXPECT_TRUE(all_zero(a.bytes()));
  EXPECT_TRUE(std::equal(b.bytes().begin(), b.bytes().end(), kAlicePrivate.begin()));
  SecretBytes<16> c;
  // Move assignment behaves the same way and wipes its source.
  c = std::move(b);
  EXPECT_TRUE(all_zero(b.bytes()));
  EXPECT_TRUE(std::equal(c.bytes().begin(), c.bytes().end(), kAlicePrivate.begin()));
}

TEST(SecretBytes, EndingWipesTheBytes) {
  alignas(SecretBytes<32>) unsigned char storage[sizeof(SecretBytes<32>)];
  // Placement new into a local buffer, so the bytes can still be read after the destructor runs
  // without the memory being freed.
  auto* secret = new (storage) SecretBytes<32>(kAlicePrivate);
  ASSERT_FALSE(all_zero(secret->bytes()));
  secret->~SecretBytes<32>();
  // The whole object's storage, not only its byte array, must read zero.
  EXPECT_TRUE(all_zero(std::span<const uint8_t, sizeof storage>(storage, sizeof storage)));
}

TEST(X25519PrivateKey, AnswersAsRfc7748) {
  // The scripted source hands out Alice's private bytes, so generate yields her key and the known
  // values can be checked.
  testing::ScriptedRandom rng({kAlicePrivate.begin(), kAlicePrivate.end()});
  auto key = X25519PrivateKey::generate(rng);
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->public_key(), kAlicePublic);
  SecretBytes<32> shared;
  ASSERT_TRUE(key->agree(kBobPublic, shared));
  EXPECT_TRUE(std::equal(shared.bytes().begin(), shared.bytes().end(), kShared.begin()));
  // A peer key of small order gives an all-zero secret: refused.
  std::array<uint8_t, 32> zero{};
  SecretBytes<32> refused;
  // agree reports the refusal by returning false.
  EXPECT_FALSE(key->agree(zero, refused));
  // A moved key still answers.
  X25519PrivateKey moved = std::move(*key);
  // The public key moves with the key to its new owner.
  EXPECT_EQ(moved.public_key(), kAlicePublic);
}

TEST(X25519PrivateKey, FailingRandomSourceGivesNoKey) {
  testing::ScriptedRandom rng;
  // The first draw fails, so generate returns an empty value.
  rng.fail_from_call(1);
  EXPECT_FALSE(X25519PrivateKey::generate(rng).has_value());
}

}  // namespace
}  // namespace ostrel_net
