/*
 * Wraps OpenSSL EVP calls for X25519 key creation, public-key extraction and key agreement, and
 * for Ed25519 signature verification. Each EVP object is owned by a unique_ptr with a matching
 * deleter, so it is freed on every early return. Each function checks OpenSSL's return codes and,
 * where a length comes back, that length, and reports failure as false or nullopt.
 */
#include "crypto.hpp"

#include <openssl/crypto.h>

#include <climits>

namespace ostrel_net::crypto {

namespace {

struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

}  // namespace

PkeyPtr x25519_private_from_bytes(std::span<const uint8_t, 32> scalar) {
  // The result is null when OpenSSL rejects the input; x25519_public_key and x25519_agree both
  // test for a null key.
  return PkeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar.data(), scalar.size()));
}

std::optional<std::array<uint8_t, 32>> x25519_public_key(EVP_PKEY* private_key) {
  std::array<uint8_t, 32> pub;
  size_t len = pub.size();
  if (private_key == nullptr || EVP_PKEY_get_raw_public_key(private_key, pub.data(), &len) != 1 || len != pub.size())
    return std::nullopt;
  return pub;
}

bool x25519_agree(EVP_PKEY* private_key, std::span<const uint8_t, 32> peer_public, std::span<uint8_t, 32> secret_out) {
  if (private_key == nullptr) return false;
  PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public.data(), peer_public.size()));
  if (!peer) return false;
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new(private_key, nullptr));
  if (!ctx) return false;
  if (EVP_PKEY_derive_init(ctx.get()) != 1) return false;
  if (EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) return false;
  size_t len = secret_out.size();
  // A failed or short derivation leaves nothing usable in secret_out, because the buffer is wiped
  // with OPENSSL_cleanse before returning false.
  if (EVP_PKEY_derive(ctx.get(), secret_out.data(), &len) != 1 || len != secret_out.size()) {
    OPENSSL_cleanse(secret_out.data(), secret_out.size());
    return false;
  }
  return true;
}

bool ed25519_verify(std::span<const uint8_t> public_key, std::span<const uint8_t> message,
                    std::span<const uint8_t> signature) {
  // Ed25519 public keys are 32 bytes and signatures 64, so any other size fails before OpenSSL is
  // called.
  if (public_key.size() != 32 || signature.size() != 64) return false;
  PkeyPtr key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  if (!key) return false;
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  // Ed25519 is verified one-shot with no digest set, and EVP_DigestVerify returns 1 only for a
  // valid signature.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

}  // namespace ostrel_net::crypto
