// Both sides anchored on published test vectors: RFC 7748 (X25519),
// RFC 8032 (Ed25519) and the AES-GCM reference cases. The test server's raw
// primitives and the library must each agree with the vectors.
#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/net/remote.hpp"
#include "test_server.hpp"
#include "test_support.hpp"

namespace ostrel_net {
namespace {

using testing::hex;
using testing::hex_array;

// RFC 7748, section 6.1.
const auto kAlicePrivate = hex_array<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
// Each public key here is the X25519 public key of the private key on the line above it. kShared
// is the value both sides should reach, each from its own private key and the other's public key.
const auto kAlicePublic = hex_array<32>("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
const auto kBobPrivate = hex_array<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
const auto kBobPublic = hex_array<32>("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
const auto kShared = hex_array<32>("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");

// Checks the test server's raw X25519 first, so the tests below can use it as the reference side.
// The shared secret is checked from both ends, which shows the agreement is symmetric.
TEST(X25519Vectors, ReferenceSideMatchesRfc7748) {
  EXPECT_EQ(testing::raw::x25519_public(kAlicePrivate), kAlicePublic);
  EXPECT_EQ(testing::raw::x25519_public(kBobPrivate), kBobPublic);
  EXPECT_EQ(testing::raw::x25519_shared(kAlicePrivate, kBobPublic), kShared);
  EXPECT_EQ(testing::raw::x25519_shared(kBobPrivate, kAlicePublic), kShared);
}

// ScriptedRandom hands its bytes out in order. The remote's 12-byte challenge nonce takes the 0x5A
// bytes, and its 32-byte ephemeral private key becomes Alice's. If the remote drew bytes in
// another order or count, init_packet's public key would not equal kAlicePublic.
TEST(X25519Vectors, SessionKeyIsTheFirstHalfOfTheRfc7748Secret) {
  // The session draws the 12 challenge bytes first, then its 32-byte key.
  std::vector<uint8_t> script(12, 0x5A);
  for (uint8_t b : kAlicePrivate) script.push_back(b);
  auto rng = std::make_shared<testing::ScriptedRandom>(script);
  auto remote = Remote::create(testing::loopback_addr(5555), rng);
  ASSERT_TRUE(remote.ok());
  auto init = remote->init_packet();
  ASSERT_TRUE(init.ok());
  EXPECT_EQ(init->public_key, kAlicePublic);

  // The InitAck carries Bob's key, signed by a test identity.
  const auto identity = hex_array<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  // The ack is sealed with PRE_AGREEMENT_KEY because no session key exists yet. It signs this
  // remote's own challenge_nonce(), so a nonce from any other session would fail the check in
  // agree_session_key.
  auto ack_datagram = testing::raw::datagram(
      PRE_AGREEMENT_KEY, testing::kWireMagic, 0, 1, 0,
      testing::raw::init_ack_packet(identity, kBobPublic, remote->challenge_nonce()));
  auto ack = remote->open_packet(ack_datagram);
  ASSERT_TRUE(ack.ok());
  // The verifying key comes from the same identity secret that signed the ack, so the signature
  // check is expected to pass.
  ASSERT_TRUE(remote->agree_session_key(ack.value(), testing::raw::ed25519_public(identity)).ok());
  // Only the first 16 of the 32 shared bytes serve as the AES-128 key.
  std::array<uint8_t, 16> key;
  std::memcpy(key.data(), kShared.data(), 16);
  auto d = remote->seal_packet(packets::HeartbeatPacket{});
  ASSERT_TRUE(d.ok());
  EXPECT_TRUE(testing::raw::open_datagram(key, d.value()).has_value());
  // Failing under the pre-agreement key shows that seal_packet moved to the session key once
  // agree_session_key succeeded.
  EXPECT_FALSE(testing::raw::open_datagram(PRE_AGREEMENT_KEY, d.value()).has_value());
}

struct Ed25519Vector {
  const char* name;
  const char* secret;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Ed25519Vector kEdVectors[] = {
    {"test1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"test2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"test3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

TEST(Ed25519Vectors, ReferenceSideSignsAsRfc8032) {
  for (const auto& v : kEdVectors) {
    SCOPED_TRACE(v.name);
    auto secret = hex_array<32>(v.secret);
    EXPECT_EQ(testing::raw::ed25519_public(secret), hex_array<32>(v.public_key));
    EXPECT_EQ(testing::raw::ed25519_sign(secret, hex(v.message)), hex_array<64>(v.signature));
  }
}

// verify_challenge must accept each unchanged vector. It must reject every single change with
// RemoteFailedChallenge and its display text, including a signature or key of the wrong length, so
// length errors report as a failed challenge and not as another kind.
TEST(Ed25519Vectors, VerifyChallengeAcceptsExactlyTheSignedMessage) {
  for (const auto& v : kEdVectors) {
    SCOPED_TRACE(v.name);
    auto pub = hex(v.public_key);
    auto msg = hex(v.message);
    auto sig = hex(v.signature);
    EXPECT_TRUE(verify_challenge(msg, sig, pub).ok());

    // ASSERT_FALSE inside the lambda returns only from the lambda, so a wrongly accepted case is
    // recorded and the loop goes on to the next change.
    auto expect_failed = [](const ostrel::Result<void, Error>& r) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind().tag(), NetErrorKind::Tag::RemoteFailedChallenge);
      EXPECT_EQ(r.error().display(), "Remote failed challenge");
    };
    auto other_msg = msg;
    other_msg.push_back(0);
    expect_failed(verify_challenge(other_msg, sig, pub));
    auto bad_sig = sig;
    // Flipping the last byte changes the second half of the signature, and flipping the first byte
    // below changes the first half, so both halves are shown to be checked.
    bad_sig[63] ^= 0x01;
    expect_failed(verify_challenge(msg, bad_sig, pub));
    auto bad_r = sig;
    bad_r[0] ^= 0x01;
    expect_failed(verify_challenge(msg, bad_r, pub));
    expect_failed(verify_challenge(msg, std::span(sig).first(63), pub));
    // (&v - kEdVectors + 1) % 3 takes the next vector's key and wraps from the third back to the
    // first; for test2, at index 1, it picks test3's key.
    expect_failed(verify_challenge(msg, sig, hex(kEdVectors[(&v - kEdVectors + 1) % 3].public_key)));
    expect_failed(verify_challenge(msg, sig, std::span(pub).first(31)));
  }
}

// AES-128-GCM reference cases 1 and 2 (zero key, zero IV).
TEST(AesGcmVectors, ReferenceSideMatchesPublishedCases) {
  std::array<uint8_t, 16> key{};
  std::array<uint8_t, 12> iv{};
  EXPECT_EQ(testing::raw::aes128gcm_seal(key, iv, {}, {}), hex("58e2fccefa7e3061367f1d57a4e7455a"));
  std::vector<uint8_t> zero16(16, 0);
  EXPECT_EQ(testing::raw::aes128gcm_seal(key, iv, {}, zero16),
            hex("0388dace60b6a392f328c2b971b2fe78 ab6e47d42cec13bdf53a67b21257bddf"));
}

// A fresh remote has not agreed a key, so it seals under PRE_AGREEMENT_KEY and the raw side can
// open it. Past the first 16 plaintext bytes lies the encoded packet: index 9, then version 9,
// each as four little-endian bytes.
TEST(AesGcmVectors, LibraryAndReferenceOpenEachOther) {
  auto remote = Remote::create(testing::loopback_addr(5555), system_random());
  ASSERT_TRUE(remote.ok());
  auto d = remote->seal_packet(packets::UpgradeRequiredPacket{9});
  ASSERT_TRUE(d.ok());
  auto plain = testing::raw::open_datagram(PRE_AGREEMENT_KEY, d.value());
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(std::vector<uint8_t>(plain->begin() + 16, plain->end()), hex("09000000 09000000"));

  auto back = testing::raw::datagram(PRE_AGREEMENT_KEY, testing::kWireMagic, 1, 2, 0, hex("09000000 04000000"));
  auto opened = remote->open_packet(back);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->packet.get_if<packets::UpgradeRequiredPacket>()->version, 4u);
}

}  // namespace
}  // namespace ostrel_net
