/*
 * Implements GcmCipher on the cryptography library's EVP interface. set_key makes the context
 * once, with AES-128-GCM, its direction and a 12-byte IV length, and on later calls only loads the
 * new key. seal_in_place and open_in_place then set just the nonce, feed the additional data,
 * transform the text in place, and write or check the 16-byte tag. Both need a successful set_key
 * first and refuse a cipher of the other direction.
 */
#include "ostrel/net/cipher.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace ostrel_net::crypto {

namespace {

// The library takes int lengths, so a larger size is refused here rather than truncated by the
// casts below.
bool fits_int(size_t n) { return n <= static_cast<size_t>(INT_MAX); }

}  // namespace

GcmCipher::~GcmCipher() { EVP_CIPHER_CTX_free(ctx_); }  // the library clears the key schedule

GcmCipher::GcmCipher(GcmCipher&& other) noexcept
    : direction_(other.direction_), ctx_(std::exchange(other.ctx_, nullptr)), keyed_(std::exchange(other.keyed_, false)) {}

// The context this cipher already holds is freed before it takes the other's, so it does not leak.
GcmCipher& GcmCipher::operator=(GcmCipher&& other) noexcept {
  if (this != &other) {
    EVP_CIPHER_CTX_free(ctx_);
    direction_ = other.direction_;
    ctx_ = std::exchange(other.ctx_, nullptr);
    keyed_ = std::exchange(other.keyed_, false);
  }
  return *this;
}

bool GcmCipher::set_key(std::span<const uint8_t, kKeySize> key) {
  // Cleared first, so that any failure below leaves the cipher refusing every datagram.
  keyed_ = false;
  if (ctx_ == nullptr) {
    ctx_ = EVP_CIPHER_CTX_new();
    if (ctx_ == nullptr) return false;
    const int enc = direction_ == Direction::Seal ? 1 : 0;
    // Cipher, direction and IV length are set only when the context is made; a half-made context
    // is freed so the next call starts over.
    if (EVP_CipherInit_ex(ctx_, EVP_aes_128_gcm(), nullptr, nullptr, nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1) {
      EVP_CIPHER_CTX_free(std::exchange(ctx_, nullptr));
      return false;
    }
  }
  // -1: keep the direction the context was made for.
  keyed_ = EVP_CipherInit_ex(ctx_, nullptr, nullptr, key.data(), nullptr, -1) == 1;
  return keyed_;
}

bool GcmCipher::seal_in_place(std::span<const uint8_t, kNonceSize> nonce, std::span<const uint8_t> aad,
                              std::span<uint8_t> in_out) {
  if (!keyed_ || direction_ != Direction::Seal) return false;
  if (in_out.size() < kTagSize || !fits_int(in_out.size()) || !fits_int(aad.size())) return false;
  // For example, a 40-byte region gives text_len 24: bytes 0 to 23 are encrypted, and the tag goes
  // into bytes 24 to 39.
  const size_t text_len = in_out.size() - kTagSize;
  int len = 0;
  if (EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, nonce.data()) != 1) return false;
  if (EVP_EncryptUpdate(ctx_, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) return false;
  // Skipped for an empty text, so a region of exactly 16 bytes seals only the additional data.
  if (text_len > 0 && EVP_EncryptUpdate(ctx_, in_out.data(), &len, in_out.data(), static_cast<int>(text_len)) != 1)
    return false;
  if (EVP_EncryptFinal_ex(ctx_, in_out.data() + text_len, &len) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), in_out.data() + text_len) == 1;
}

bool GcmCipher::open_in_place(std::span<const uint8_t, kNonceSize> nonce, std::span<const uint8_t> aad,
                              std::span<uint8_t> in_out) {
  if (!keyed_ || direction_ != Direction::Open) return false;
  if (in_out.size() < kTagSize || !fits_int(in_out.size()) || !fits_int(aad.size())) return false;
  const size_t text_len = in_out.size() - kTagSize;
  int len = 0;
  std::array<uint8_t, kTagSize> tag;
  // The tag is copied out first, so it is held apart from the region that is decrypted in place.
  std::copy(in_out.begin() + static_cast<std::ptrdiff_t>(text_len), in_out.end(), tag.begin());
  bool ok = EVP_DecryptInit_ex(ctx_, nullptr, nullptr, nullptr, nonce.data()) == 1 &&
            EVP_DecryptUpdate(ctx_, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1 &&
            (text_len == 0 ||
             EVP_DecryptUpdate(ctx_, in_out.data(), &len, in_out.data(), static_cast<int>(text_len)) == 1) &&
            EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
            EVP_DecryptFinal_ex(ctx_, in_out.data() + text_len, &len) == 1;
  // Leave no unauthenticated plaintext behind.
  if (!ok) OPENSSL_cleanse(in_out.data(), text_len);
  return ok;
}

}  // namespace ostrel_net::crypto
