#include "ostrel/net/secret.hpp"

#include <openssl/crypto.h>

#include "crypto.hpp"

namespace ostrel_net {

void wipe_secret(void* data, size_t size) { OPENSSL_cleanse(data, size); }

std::optional<X25519PrivateKey> X25519PrivateKey::generate(RandomSource& rng) {
  X25519PrivateKey key;
  if (!rng.fill(key.scalar_.writable())) return std::nullopt;
  // The library takes any 32 bytes; asking it once here reports a library
  // that cannot build keys at creation rather than at the first use.
  if (!crypto::x25519_private_from_bytes(key.scalar_.bytes())) return std::nullopt;
  return key;
}

std::optional<std::array<uint8_t, 32>> X25519PrivateKey::public_key() const {
  const crypto::PkeyPtr key = crypto::x25519_private_from_bytes(scalar_.bytes());
  return crypto::x25519_public_key(key.get());
}

bool X25519PrivateKey::agree(std::span<const uint8_t, 32> peer_public, SecretBytes<32>& secret) const {
  const crypto::PkeyPtr key = crypto::x25519_private_from_bytes(scalar_.bytes());
  return crypto::x25519_agree(key.get(), peer_public, secret.writable());
}

}  // namespace ostrel_net
