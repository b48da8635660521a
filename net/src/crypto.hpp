// Thin wrappers over libcrypto for the key agreement and the signature
// check (AES-128-GCM is the GcmCipher of ostrel/net/cipher.hpp). Every
// function reports failure instead of returning a partial result.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "ostrel/net/cipher.hpp"

namespace ostrel_net::crypto {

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
