/*
 * Plays the peer over loopback UDP: it holds an Ed25519 identity derived from a seed and starts
 * out on the pre-agreement key. serve_one receives one datagram, remembers the sender as the
 * client, opens it under key_ and splits off the header. It auto-answers an Init with a signed
 * InitAck, which answer_ can falsify, and a Heartbeat with a HeartbeatAck. After a correct answer
 * it replaces key_ with 16 bytes of the X25519 shared secret. Each send goes to the last sender,
 * so nothing can be sent before a datagram has arrived. The raw namespace holds the OpenSSL
 * primitives and the datagram layout: magic, nonce, then the AES-128-GCM sealed header and packet,
 * with the magic as the associated data.
 */
#include "test_server.hpp"

#include <netinet/in.h>
#include <sys/uio.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "ostrel/net/remote.hpp"  // PRE_AGREEMENT_KEY only: both sides hold the same constant
#include "test_support.hpp"

namespace ostrel_net::testing {

namespace {

// Lets unique_ptr release each OpenSSL object with its matching free call.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// Writes little-endian: put32(out, 6) appends 06 00 00 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Ends the process, so callers of the sealing, signing and public-key helpers never return a
// partial result.
[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "test server: %s failed\n", what);
  std::abort();
}

}  // namespace

namespace raw {

std::array<uint8_t, 32> ed25519_public(std::span<const uint8_t, 32> seed) {
  Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  std::array<uint8_t, 32> pub{};
  size_t len = pub.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1) broken("ed25519 public key");
  return pub;
}

// OpenSSL does Ed25519 as a one-shot DigestSign with a null digest, over the whole message.
std::array<uint8_t, 64> ed25519_sign(std::span<const uint8_t, 32> seed, std::span<const uint8_t> message) {
  Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  Owned<EVP_MD_CTX> ctx(EVP_MD_CTX_new());
  std::array<uint8_t, 64> sig{};
  size_t len = sig.size();
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1 || len != 64)
    broken("ed25519 signing");
  return sig;
}

std::array<uint8_t, 32> x25519_public(std::span<const uint8_t, 32> private_key) {
  Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key.data(), 32));
  std::array<uint8_t, 32> pub{};
  size_t len = pub.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), pub.data(), &len) != 1) broken("x25519 public key");
  return pub;
}

// Failure is returned as nullopt instead of aborting, since the peer key comes off the wire.
std::optional<std::array<uint8_t, 32>> x25519_shared(std::span<const uint8_t, 32> private_key,
                                                     std::span<const uint8_t, 32> peer_public) {
  Owned<EVP_PKEY> key(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, private_key.data(), 32));
  Owned<EVP_PKEY> peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public.data(), 32));
  if (!key || !peer) return std::nullopt;
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  std::array<uint8_t, 32> secret{};
  size_t len = secret.size();
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), secret.data(), &len) != 1 || len != 32)
    return std::nullopt;
  return secret;
}

std::vector<uint8_t> aes128gcm_seal(std::span<const uint8_t, 16> key, std::span<const uint8_t, 12> nonce,
                                    std::span<const uint8_t> aad, std::span<const uint8_t> plaintext) {
  Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  // The ciphertext is as long as the plaintext and is followed by the 16-byte tag.
  std::vector<uint8_t> out(plaintext.size() + 16);
  int len = 0;
  // The first Update with a null output feeds the associated data; the 12-byte nonce is GCM's
  // default IV length.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + plaintext.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, out.data() + plaintext.size()) != 1)
    broken("aes-128-gcm sealing");
  return out;
}

std::optional<std::vector<uint8_t>> aes128gcm_open(std::span<const uint8_t, 16> key,
                                                   std::span<const uint8_t, 12> nonce, std::span<const uint8_t> aad,
                                                   std::span<const uint8_t> sealed) {
  // The last 16 bytes are the tag. Anything shorter cannot be a sealed message.
  if (sealed.size() < 16) return std::nullopt;
  const size_t n = sealed.size() - 16;
  std::array<uint8_t, 16> tag;
  std::memcpy(tag.data(), sealed.data() + n, 16);
  Owned<EVP_CIPHER_CTX> ctx(EVP_CIPHER_CTX_new());
  std::vector<uint8_t> out(n);
  int len = 0;
  // The tag is set before Final, and Final fails when it does not authenticate, which yields
  // nullopt.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key.data(), nonce.data()) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(), static_cast<int>(n)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &len) != 1)
    return std::nullopt;
  return out;
}

void random_bytes(std::span<uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) broken("RAND_bytes");
}

std::vector<uint8_t> datagram(std::span<const uint8_t, 16> key, uint32_t magic, uint32_t timestamp,
                              uint32_t sequence_number, uint32_t in_reply_to, std::span<const uint8_t> packet) {
  std::vector<uint8_t> plain;
  // Header of 16 bytes: timestamp, sequence number and in_reply_to as u32 each, the window as a
  // u16, the flags and a reserved byte.
  put32(plain, timestamp);
  put32(plain, sequence_number);
  put32(plain, in_reply_to);
  plain.push_back(0xDC);  // window 1500
  plain.push_back(0x05);
  plain.push_back(3);
  plain.push_back(0);
  plain.insert(plain.end(), packet.begin(), packet.end());

  std::vector<uint8_t> out;
  put32(out, magic);
  std::array<uint8_t, 12> nonce;
  // A fresh random nonce per datagram, so sealing the same packet twice yields different bytes.
  random_bytes(nonce);
  out.insert(out.end(), nonce.begin(), nonce.end());
  // Only the 4-byte magic is associated data. The nonce is authenticated by being the GCM IV.
  auto sealed = aes128gcm_seal(key, nonce, std::span<const uint8_t>(out.data(), 4), plain);
  out.insert(out.end(), sealed.begin(), sealed.end());
  return out;
}

std::optional<std::vector<uint8_t>> open_datagram(std::span<const uint8_t, 16> key,
                                                  std::span<const uint8_t> datagram) {
  // This guards the fixed slices of magic and nonce; aes128gcm_open then needs at least the
  // 16-byte tag after them.
  if (datagram.size() < 16) return std::nullopt;
  return aes128gcm_open(key, std::span<const uint8_t, 12>(datagram.data() + 4, 12), datagram.first(4),
                        datagram.subspan(16));
}

// 100 bytes: kind 1, the 32-byte ephemeral public key and a 64-byte signature over `message`.
std::vector<uint8_t> init_ack_packet(std::span<const uint8_t, 32> identity_seed,
                                     std::span<const uint8_t, 32> ephemeral_public, std::span<const uint8_t> message) {
  std::vector<uint8_t> packet;
  packet.reserve(4 + 32 + 64);
  put32(packet, 1);
  packet.insert(packet.end(), ephemeral_public.begin(), ephemeral_public.end());
  const std::array<uint8_t, 64> signature = ed25519_sign(identity_seed, message);
  packet.insert(packet.end(), signature.begin(), signature.end());
  return packet;
}

}  // namespace raw

// A packet too short to hold a kind gets 0xFFFFFFFF, which matches no kind used here.
uint32_t ServerReceived::kind() const { return packet.size() >= 4 ? get32(packet.data()) : 0xFFFFFFFFu; }

// The port is remembered so that reopen can bind the same one after close.
TestServer::TestServer(std::span<const uint8_t, 32> identity_seed) {
  std::memcpy(identity_seed_.data(), identity_seed.data(), 32);
  identity_public_ = raw::ed25519_public(identity_seed_);
  key_ = PRE_AGREEMENT_KEY;
  fd_ = bind_socket(0);
  if (fd_ >= 0) {
    const sockaddr_storage bound = address();
    port_ = ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
  }
}

TestServer::~TestServer() { close(); }

// Port 0 lets the kernel pick a free port. On a bind failure the socket is closed and -1 is
// returned.
int TestServer::bind_socket(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_storage local = loopback_addr(port);
  if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(sockaddr_in)) != 0) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

// May be called repeatedly; fd_ = -1 marks the server closed for serve_one and send_raw.
void TestServer::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Works only while closed, and only if the constructor obtained a port.
bool TestServer::reopen() {
  if (fd_ >= 0 || port_ == 0) return false;
  fd_ = bind_socket(port_);
  return fd_ >= 0;
}

sockaddr_storage TestServer::address() const {
  sockaddr_storage ss{};
  socklen_t len = sizeof(ss);
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len);
  return ss;
}

// Truncated to 32 bits, so the value wraps; only differences are meaningful.
uint32_t TestServer::now_ms() const {
  // The server's own clock, unrelated to the client's time base.
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

std::optional<ServerReceived> TestServer::serve_one(int timeout_ms) {
  if (fd_ < 0) return std::nullopt;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) != 1) return std::nullopt;
  std::vector<uint8_t> buf(2000);
  sockaddr_storage from{};
  socklen_t from_len = sizeof(from);
  ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
  if (n < 0) return std::nullopt;
  // The sender is recorded before any size check, so even a rejected datagram makes later sends go
  // to it.
  client_ = from;
  client_len_ = from_len;
  // 32 is the smallest possible sealed datagram: magic, nonce and tag with nothing sealed.
  // Datagrams over 2000 bytes arrive truncated and fail to open.
  if (n < 32) return std::nullopt;
  buf.resize(static_cast<size_t>(n));

  auto plain = raw::open_datagram(key_, buf);
  // Plaintext without a full 16-byte header is rejected.
  if (!plain || plain->size() < 16) return std::nullopt;

  ServerReceived r;
  r.magic = get32(buf.data());
  const uint8_t* h = plain->data();
  r.timestamp = get32(h);
  r.sequence_number = get32(h + 4);
  r.in_reply_to = get32(h + 8);
  r.recv_window_size = static_cast<uint16_t>(h[12] | h[13] << 8);
  r.flags = h[14];
  r.reserved = h[15];
  r.datagram_size = buf.size();
  r.packet.assign(plain->begin() + 16, plain->end());

  // Inits are only answered before the agreement, and only when at least 48 bytes are present for
  // the public key and the challenge that answer_init reads.
  if (r.kind() == 0 && r.packet.size() >= 48 && !agreed_ && answer_inits_) {
    answer_init(r);
  } else if (r.kind() == 5 && answer_heartbeats_) {
    std::vector<uint8_t> ack;
    put32(ack, 6);
    send_packet(ack, r.sequence_number);
  }
  return r;
}

// The caller must supply a packet of at least 48 bytes. Each call draws a new ephemeral key pair,
// so answering the same Init twice gives a different InitAck.
void TestServer::answer_init(const ServerReceived& init) {
  std::array<uint8_t, 32> client_public;
  std::memcpy(client_public.data(), init.packet.data() + 4, 32);
  std::span<const uint8_t> challenge(init.packet.data() + 36, 12);

  std::array<uint8_t, 32> eph_private;
  raw::random_bytes(eph_private);
  std::array<uint8_t, 32> eph_public = raw::x25519_public(eph_private);

  std::array<uint8_t, 64> sig{};
  switch (answer_) {
    case ChallengeAnswer::Correct:
    case ChallengeAnswer::RejectedKey: sig = raw::ed25519_sign(identity_seed_, challenge); break;
    case ChallengeAnswer::WrongMessage: {
      std::vector<uint8_t> longer(challenge.begin(), challenge.end());
      longer.push_back(0);
      sig = raw::ed25519_sign(identity_seed_, longer);
      break;
    }
    case ChallengeAnswer::ForeignIdentity: {
      std::array<uint8_t, 32> other = identity_seed_;
      other[0] ^= 0xFF;
      sig = raw::ed25519_sign(other, challenge);
      break;
    }
  }
  // This happens after signing; the signature covers only the challenge, so it stays valid.
  if (answer_ == ChallengeAnswer::RejectedKey) eph_public.fill(0);

  std::vector<uint8_t> ack;
  put32(ack, 1);
  ack.insert(ack.end(), eph_public.begin(), eph_public.end());
  ack.insert(ack.end(), sig.begin(), sig.end());
  // Sealed under the key that is current before any switch, which is the pre-agreement key on the
  // first answer. It is kept for replay tests.
  last_init_ack_ = seal(ack, init_ack_names_init_ ? init.sequence_number : 0, now_ms());
  send_raw(last_init_ack_);

  // The key is switched only after the InitAck has gone out. The first 16 bytes of the shared
  // secret become key_, with no further derivation.
  if (answer_ == ChallengeAnswer::Correct && !agreed_) {
    auto secret = raw::x25519_shared(eph_private, client_public);
    if (secret) {
      std::memcpy(key_.data(), secret->data(), 16);
      agreed_ = true;
    }
  }
}

std::vector<uint8_t> TestServer::seal(std::span<const uint8_t> packet, uint32_t in_reply_to, uint32_t timestamp,
                                      uint32_t magic) {
  // Each sealed datagram takes the next number, whether or not it is ever sent.
  return raw::datagram(key_, magic, timestamp, next_sequence_++, in_reply_to, packet);
}

bool TestServer::send_packet(std::span<const uint8_t> packet, uint32_t in_reply_to,
                             std::optional<uint32_t> timestamp, uint32_t magic) {
  // The timestamp defaults to the server clock at sealing time.
  return send_raw(seal(packet, in_reply_to, timestamp.value_or(now_ms()), magic));
}

bool TestServer::send_raw(std::span<const uint8_t> datagram) {
  // Fails until some datagram has arrived; success means sendto took all the bytes.
  if (fd_ < 0 || client_len_ == 0) return false;
  return ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&client_),
                  client_len_) == static_cast<ssize_t>(datagram.size());
}

}  // namespace ostrel_net::testing

namespace ostrel_net::testing {

bool TestServer::send_raw_many(std::span<const std::vector<uint8_t>> datagrams) {
  if (fd_ < 0 || client_len_ == 0) return false;
  // The iovecs point into the caller's vectors, which must stay alive and unchanged until the call
  // returns.
  std::vector<iovec> iovs(datagrams.size());
  std::vector<mmsghdr> messages(datagrams.size());
  for (size_t i = 0; i < datagrams.size(); ++i) {
    iovs[i].iov_base = const_cast<uint8_t*>(datagrams[i].data());
    iovs[i].iov_len = datagrams[i].size();
    messages[i] = mmsghdr{};
    messages[i].msg_hdr.msg_name = &client_;
    messages[i].msg_hdr.msg_namelen = client_len_;
    messages[i].msg_hdr.msg_iov = &iovs[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  size_t done = 0;
  while (done < messages.size()) {
    // sendmmsg may send fewer messages than asked, so the loop resumes from the first one not yet
    // sent; zero or an error returns false.
    const int n = ::sendmmsg(fd_, messages.data() + done, static_cast<unsigned>(messages.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace ostrel_net::testing
