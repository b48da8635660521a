// Owners of key material. Each wipes its bytes (OPENSSL_cleanse, which the
// compiler may not leave out) when it is destroyed and when it is moved from,
// so that no copy of a key outlives its owner.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ostrel/net/random.hpp"

namespace ostrel_net {

// Overwrites the bytes with zeros in a way the optimiser keeps.
void wipe_secret(void* data, size_t size);

template <size_t N>
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::span<const uint8_t, N> bytes) { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }
  SecretBytes(SecretBytes&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      bytes_ = other.bytes_;
      other.wipe();
    }
    return *this;
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(); }

  std::span<const uint8_t, N> bytes() const { return bytes_; }
  std::span<uint8_t, N> writable() { return bytes_; }
  void wipe() { wipe_secret(bytes_.data(), N); }

 private:
  std::array<uint8_t, N> bytes_{};
};

// The session's one-time X25519 private key: its 32 bytes, owned and wiped
// like any secret. The cryptography library sees it only for the moment of
// one operation (and clears its own copy when it lets go).
class X25519PrivateKey {
 public:
  // A key from 32 bytes of the random source; none when the source or the
  // library fails.
  static std::optional<X25519PrivateKey> generate(RandomSource& rng);

  // The 32-byte public key; none when the library fails.
  std::optional<std::array<uint8_t, 32>> public_key() const;
  // The X25519 shared secret with `peer_public` into `secret`; false when the
  // library rejects the peer key (an all-zero result included) or fails.
  bool agree(std::span<const uint8_t, 32> peer_public, SecretBytes<32>& secret) const;

 private:
  X25519PrivateKey() = default;
  SecretBytes<32> scalar_;
};

}  // namespace ostrel_net
