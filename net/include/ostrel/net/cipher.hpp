// AES-128-GCM for one direction of the datagram path under one key: the
// cryptography library's context is keyed once (the key schedule and the
// hash tables are built then) and reused for every datagram, so that each
// sealing or opening only sets its nonce. A session keeps one for sealing
// and one for opening and keys both again when its key changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The cryptography library's context type (EVP_CIPHER_CTX), kept out of this
// header.
struct evp_cipher_ctx_st;

namespace ostrel_net::crypto {

inline constexpr size_t kKeySize = 16;
inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

class GcmCipher {
 public:
  enum class Direction { Seal, Open };

  // Without a key: every datagram is refused until set_key succeeds.
  explicit GcmCipher(Direction direction) : direction_(direction) {}
  ~GcmCipher();
  // Moving hands the context over; the moved-from cipher has no key.
  GcmCipher(GcmCipher&& other) noexcept;
  GcmCipher& operator=(GcmCipher&& other) noexcept;
  GcmCipher(const GcmCipher&) = delete;
  GcmCipher& operator=(const GcmCipher&) = delete;

  // Keys the context (making it first when needed). False when the library
  // fails; the cipher then has no key.
  [[nodiscard]] bool set_key(std::span<const uint8_t, kKeySize> key);
  bool keyed() const { return keyed_; }

  // Seal: encrypts `in_out` less its last 16 bytes in place and writes the
  // tag into those 16 bytes. Open: verifies the tag in the last 16 bytes and
  // decrypts the bytes in front of it in place; on failure none of the
  // unauthenticated plaintext is left behind. Both are false when the
  // region is shorter than a tag, the cipher has no key or is of the other
  // direction, or the library fails (a tag that does not verify included).
  [[nodiscard]] bool seal_in_place(std::span<const uint8_t, kNonceSize> nonce, std::span<const uint8_t> aad,
                                   std::span<uint8_t> in_out);
  [[nodiscard]] bool open_in_place(std::span<const uint8_t, kNonceSize> nonce, std::span<const uint8_t> aad,
                                   std::span<uint8_t> in_out);

 private:
  Direction direction_;
  evp_cipher_ctx_st* ctx_ = nullptr;
  bool keyed_ = false;
};

}  // namespace ostrel_net::crypto
