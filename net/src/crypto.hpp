// Thin wrappers over libcrypto for the four primitives the session uses.
// Every function reports failure instead of returning a partial result.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace ostrel_net::crypto {

inline constexpr size_t kKeySize = 16;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// AES-128-GCM over `in_out`, whose last 16 bytes receive the tag.
bool aes128gcm_seal_in_place(std::span<const uint8_t, kKeySize> key, std::span<const uint8_t, kNonceSize> nonce,
                             std::span<const uint8_t> aad, std::span<uint8_t> in_out);
// Verifies the tag in the last 16 bytes of `in_out` and decrypts the bytes in
// front of it in place. False when the region is shorter than a tag or the
// tag does not verify (the region's contents are then unspecified).
bool aes128gcm_open_in_place(std::span<const uint8_t, kKeySize> key, std::span<const uint8_t, kNonceSize> nonce,
                             std::span<const uint8_t> aad, std::span<uint8_t> in_out);

struct PkeyDeleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// An X25519 private key made from 32 random bytes.
PkeyPtr x25519_private_from_bytes(std::span<const uint8_t, 32> scalar);
std::optional<std::array<uint8_t, 32>> x25519_public_key(EVP_PKEY* private_key);
// The 32-byte shared secret; empty when the peer key is rejected (an
// all-zero result included).
bool x25519_agree(EVP_PKEY* private_key, std::span<const uint8_t, 32> peer_public, std::span<uint8_t, 32> secret_out);

bool ed25519_verify(std::span<const uint8_t> public_key, std::span<const uint8_t> message,
                    std::span<const uint8_t> signature);

}  // namespace ostrel_net::crypto
