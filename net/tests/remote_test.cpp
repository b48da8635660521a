/*
 * Tests Remote, the per-peer session that seals packets into datagrams and opens them, along with
 * the magic-word and header codecs it uses. Each test makes a Remote with a scripted random source
 * and a clock read from g_now. It then either seals packets and inspects them with the raw
 * helpers, or builds datagrams with those helpers and feeds them to open_packet. Until
 * agree_session_key succeeds, datagrams are sealed under the public pre-agreement key, so tests
 * can craft a peer's traffic, forgeries included. The tests fix the wire layout, sequence
 * numbering, stale marking, and the ring of recorded sends that clock samples are taken from. They
 * also cover how agreement swaps the key and resets the received state.
 */
#include "ostrel/net/remote.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "ostrel/base/fatal.hpp"
#include "ostrel/net/packets/magic.hpp"
#include "test_server.hpp"
#include "test_support.hpp"

namespace ostrel_net {

// Writes Remote's private next-sequence counter directly, so the wraparound test can start at the
// top of the range instead of sealing four billion packets.
struct RemoteTestAccess {
  static void set_next_sequence(Remote& r, uint32_t n) { r.next_sequence_ = n; }
};

namespace {

using namespace packets;
using testing::hex;
using testing::LogCapture;
using testing::ScriptedRandom;

// A wire clock the tests set by hand.
uint32_t g_now = 0;
uint32_t fake_clock() { return g_now; }

// Creation draws from the random source: the challenge nonce first, then the ephemeral key, as
// RandomSourceFailures shows. A failure ends the test through ostrel::fatal, since there is no
// value to return.
Remote make_remote(std::shared_ptr<ScriptedRandom> rng = std::make_shared<ScriptedRandom>()) {
  auto r = Remote::create(testing::loopback_addr(5555), std::move(rng), &fake_clock);
  if (!r.ok()) ostrel::fatal("session set-up failed in a test");
  return std::move(r).value();
}

// Seals p with the next sequence number and, when reply is given, writes it into the header's
// in_reply_to field. A failure is fatal, because tests use only the returned bytes.
std::vector<uint8_t> seal(Remote& r, const Packet& p, std::optional<uint32_t> reply = std::nullopt) {
  auto d = r.seal_packet_in_reply(p, reply);
  if (!d.ok()) ostrel::fatal("sealing failed in a test");
  return std::move(d).value();
}

// Builds a datagram the way a peer would before agreement: the magic word, then the header fields
// and packet sealed under PRE_AGREEMENT_KEY. The default packet is the Heartbeat kind 5, as the
// layout test reads it, and magic can be swapped to stand for another version.
std::vector<uint8_t> pre_key_datagram(uint32_t seq, uint32_t in_reply_to = 0, uint32_t timestamp = 0,
                                      std::vector<uint8_t> packet = hex("05000000"),
                                      uint32_t magic = packets::MAGIC_WORD) {
  return testing::raw::datagram(PRE_AGREEMENT_KEY, magic, timestamp, seq, in_reply_to, packet);
}

// The server's signing identity in these tests (RFC 8032, test 1).
const auto kIdentitySeed = testing::hex_array<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
// Derived from the seed, this is the key that agree_session_key is told to expect signatures from.
const std::array<uint8_t, 32> kIdentityPublic = testing::raw::ed25519_public(kIdentitySeed);

// An InitAck answering `r`'s current challenge with the server's ephemeral
// key `server_public`, sealed under the pre-agreement key and opened by `r`.
OpenedPacket opened_init_ack(Remote& r, std::span<const uint8_t, 32> server_public, uint32_t seq = 1,
                             uint32_t in_reply_to = 0, uint32_t timestamp = 0) {
  // The InitAck signs r.challenge_nonce() as it is now, so a later init_packet call makes it
  // answer an old challenge. Opening it also updates r's received number and clock bounds.
  auto d = pre_key_datagram(seq, in_reply_to, timestamp,
                            testing::raw::init_ack_packet(kIdentitySeed, server_public, r.challenge_nonce()));
  auto opened = r.open_packet(d);
  if (!opened.ok()) ostrel::fatal("an InitAck did not open in a test");
  return std::move(opened).value();
}

// Public key of a private key whose 32 bytes all equal fill, so different fills give distinct
// server ephemeral keys.
std::array<uint8_t, 32> server_public_of(uint8_t fill) {
  std::array<uint8_t, 32> server_private{};
  server_private.fill(fill);
  return testing::raw::x25519_public(server_private);
}

// The session key both sides derive: the first 16 bytes of the X25519
// result of the server's private key and the client's public key.
std::array<uint8_t, 16> session_key_of(std::span<const uint8_t, 32> server_private,
                                       std::span<const uint8_t, 32> client_public) {
  std::array<uint8_t, 16> key{};
  auto secret = testing::raw::x25519_shared(server_private, client_public);
  // A failed agreement marks the test failed but still returns an all-zero key, so the caller's
  // checks run and fail instead of reading an empty optional.
  EXPECT_TRUE(secret.has_value());
  if (secret) std::memcpy(key.data(), secret->data(), key.size());
  return key;
}

// Reads 4 bytes at offset at in host byte order through memcpy, which avoids an unaligned access.
// The little-endian values the tests expect match this read on a little-endian host.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class RemoteTest : public ::testing::Test {
 protected:
  // Each fixture test starts at time 1000. Tests that depend on the creation time set g_now before
  // make_remote.
  void SetUp() override { g_now = 1000; }
};

TEST_F(RemoteTest, HeartbeatDatagramLayout) {
  Remote r = make_remote();
  g_now = 4242;
  auto d = seal(r, HeartbeatPacket{});
  // 52 bytes are 4 of magic word and 12 of nonce, then 20 of ciphertext (16-byte header plus
  // 4-byte packet kind), then a 16-byte tag.
  ASSERT_EQ(d.size(), 52u);
  // The sealed vector is sized exactly, with no spare capacity.
  EXPECT_EQ(d.capacity(), d.size());
  EXPECT_EQ(std::vector<uint8_t>(d.begin(), d.begin() + 4), hex("02C0389F"));
  auto plain = testing::raw::open_datagram(PRE_AGREEMENT_KEY, d);
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->size(), 20u);
  EXPECT_EQ(u32_at(*plain, 0), 4242u);                 // timestamp
  EXPECT_EQ(u32_at(*plain, 4), 1u);                    // first sequence number
  EXPECT_EQ(u32_at(*plain, 8), 0u);                    // in_reply_to
  // This 32-bit read covers the u16 window, then one byte of flags and one reserved byte, as
  // HeaderCodec encodes them.
  EXPECT_EQ(u32_at(*plain, 12), 0x000305DCu);          // window 1500, flags 3, reserved 0
  EXPECT_EQ(u32_at(*plain, 16), 5u);                   // Heartbeat
}

TEST_F(RemoteTest, DatagramLengthIsPacketLengthPlus48) {
  Remote r = make_remote();
  OrbitSimPacket five;
  five.checkpoint_data.position_meters.resize(5);
  five.checkpoint_data.velocity_mps.resize(5);
  struct Case {
    Packet packet;
    size_t length;
  };
  // The fixed overhead is 48 bytes: magic 4, nonce 12, header 16, tag 16. Example: Login with "ab"
  // and "cde" is 73 = 48 + 4 kind + (8 + 2) + (8 + 3), each string carrying an 8-byte length. The
  // ten elements added across the two vectors of five add 240 bytes to the empty OrbitSim's 86.
  const Case cases[] = {{InitPacket{}, 96},       {InitAckPacket{}, 148}, {HeartbeatAckPacket{}, 52},
                        {ShutdownPacket{}, 52},   {UpgradeRequiredPacket{3}, 56},
                        {OrbitSimPacket{}, 86},   {five, 326},            {LoginPacket{"ab", "cde"}, 73}};
  for (const Case& c : cases) {
    auto d = seal(r, c.packet);
    EXPECT_EQ(d.size(), c.length) << c.packet.kind_name();
    // Every packet kind gets an exactly sized buffer, not only Heartbeat.
    EXPECT_EQ(d.capacity(), d.size());
  }
}

TEST_F(RemoteTest, ConsecutiveNumbersFreshNonces) {
  Remote r = make_remote();
  auto a = seal(r, HeartbeatPacket{});
  auto b = seal(r, HeartbeatPacket{});
  auto pa = testing::raw::open_datagram(PRE_AGREEMENT_KEY, a);
  auto pb = testing::raw::open_datagram(PRE_AGREEMENT_KEY, b);
  ASSERT_TRUE(pa && pb);
  EXPECT_EQ(u32_at(*pa, 4), 1u);
  EXPECT_EQ(u32_at(*pb, 4), 2u);
  // Bytes 4 to 15 are the nonce. Each seal draws a fresh one, as AES-GCM needs for every use of a
  // key.
  EXPECT_NE(std::vector<uint8_t>(a.begin() + 4, a.begin() + 16), std::vector<uint8_t>(b.begin() + 4, b.begin() + 16));
  // next_sequence is the number the following seal will use, not the last one used.
  EXPECT_EQ(r.next_sequence(), 3u);
}

TEST_F(RemoteTest, SequenceNumberWrapsToZero) {
  Remote r = make_remote();
  RemoteTestAccess::set_next_sequence(r, 4294967295u);
  auto a = seal(r, HeartbeatPacket{});
  auto b = seal(r, HeartbeatPacket{});
  EXPECT_EQ(u32_at(*testing::raw::open_datagram(PRE_AGREEMENT_KEY, a), 4), 4294967295u);
  // The counter wraps to 0 rather than skipping it, and the number after that is 1.
  EXPECT_EQ(u32_at(*testing::raw::open_datagram(PRE_AGREEMENT_KEY, b), 4), 0u);
  EXPECT_EQ(r.next_sequence(), 1u);
}

TEST_F(RemoteTest, ReplyNumberFillsTheHeader) {
  Remote r = make_remote();
  auto d = seal(r, HeartbeatAckPacket{}, 77u);
  // Plaintext offset 8 is in_reply_to. Without a reply argument it is 0, as in the layout test.
  EXPECT_EQ(u32_at(*testing::raw::open_datagram(PRE_AGREEMENT_KEY, d), 8), 77u);
}

TEST_F(RemoteTest, RingKeepsTheLastThreeInitAndHeartbeatSends) {
  g_now = 500;
  Remote r = make_remote();
  // The ring has three slots, each starting as sequence 0 stamped with the clock at creation.
  for (const SentRecord& rec : r.sent_ring()) EXPECT_EQ(rec, (SentRecord{0, 500}));

  g_now = 600;
  (void)seal(r, InitPacket{});  // 1
  g_now = 700;
  (void)seal(r, HeartbeatAckPacket{});  // 2, not kept
  (void)seal(r, ShutdownPacket{});      // 3, not kept
  // Only Init and Heartbeat sends take a slot. The two other sends leave ring_index at 1, the slot
  // after the Init.
  EXPECT_EQ(r.ring_index(), 1u);
  EXPECT_EQ(r.sent_ring()[0], (SentRecord{1, 600}));
  EXPECT_EQ(r.sent_ring()[1], (SentRecord{0, 500}));

  g_now = 800;
  (void)seal(r, HeartbeatPacket{});  // 4
  (void)seal(r, HeartbeatPacket{});  // 5
  // Slots 1 and 2 took sends 4 and 5, and the index wrapped from 2 to 0.
  EXPECT_EQ(r.ring_index(), 0u);
  g_now = 900;
  (void)seal(r, HeartbeatPacket{});  // 6 overwrites the Init
  // The oldest record is overwritten first, so a reply naming send 1 now names no recorded send.
  EXPECT_EQ(r.sent_ring()[0], (SentRecord{6, 900}));
  EXPECT_EQ(r.sent_ring()[1], (SentRecord{4, 800}));
  EXPECT_EQ(r.sent_ring()[2], (SentRecord{5, 800}));
  EXPECT_EQ(r.ring_index(), 1u);
}

TEST_F(RemoteTest, SealedDatagramOpensInAnotherSession) {
  Remote a = make_remote();
  Remote b = make_remote();
  auto d = seal(a, UpgradeRequiredPacket{7});
  // Both sessions still share the pre-agreement key, so b opens what a sealed. Sequence 1 is above
  // a fresh session's highest_received of 0, so it is not stale.
  auto opened = b.open_packet(d);
  ASSERT_TRUE(opened.ok()) << opened.error().display();
  ASSERT_NE(opened->packet.get_if<UpgradeRequiredPacket>(), nullptr);
  EXPECT_EQ(opened->packet.get_if<UpgradeRequiredPacket>()->version, 7u);
  EXPECT_EQ(opened->sequence_number, 1u);
  EXPECT_FALSE(opened->stale);
  EXPECT_EQ(b.highest_received(), 1u);
}

TEST_F(RemoteTest, AnyChangedByteFailsWithCryptoAndChangesNothing) {
  Remote client = make_remote();
  Remote server = make_remote();
  // Give the client some state: a received number and clock bounds.
  (void)seal(client, HeartbeatPacket{});  // seq 1 in the ring at t=1000
  auto reply = seal(server, HeartbeatAckPacket{}, 1u);
  // The reply opens 10 ms after the recorded send, giving the client a clock sample and bounds to
  // compare later.
  g_now = 1010;
  ASSERT_TRUE(client.open_packet(reply).ok());
  const uint32_t highest = client.highest_received();
  const auto lower = client.offset_lower();
  const auto upper = client.offset_upper();
  ASSERT_TRUE(lower.has_value());

  auto good = seal(server, HeartbeatAckPacket{}, 1u);
  // Flips the lowest and the highest bit of every byte in turn: magic word, nonce, ciphertext and
  // tag alike. Each flip, including those in the first four bytes, must be reported as Crypto.
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}}) {
      auto bad = good;
      bad[i] ^= flip;
      auto opened = client.open_packet(bad);
      ASSERT_FALSE(opened.ok()) << "byte " << i;
      EXPECT_EQ(opened.error().kind().tag(), NetErrorKind::Tag::Crypto) << "byte " << i;
    }
  }
  // A failed open must leave highest_received and both clock bounds as they were.
  EXPECT_EQ(client.highest_received(), highest);
  EXPECT_EQ(client.offset_lower(), lower);
  EXPECT_EQ(client.offset_upper(), upper);
  // The untouched datagram still opens.
  EXPECT_TRUE(client.open_packet(good).ok());
}

TEST_F(RemoteTest, ShortDatagrams) {
  Remote r = make_remote();
  auto good = seal(r, HeartbeatPacket{});
  // Prefixes under 16 bytes lack a whole magic word and nonce and give InvalidPacket. Lengths 16
  // to 31 are reported as Crypto.
  for (size_t n = 0; n < 32; ++n) {
    std::vector<uint8_t> d(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    auto opened = r.open_packet(d);
    ASSERT_FALSE(opened.ok());
    auto want = n < 16 ? NetErrorKind::Tag::InvalidPacket : NetErrorKind::Tag::Crypto;
    EXPECT_EQ(opened.error().kind().tag(), want) << n;
  }
}

TEST_F(RemoteTest, UndecodablePlaintextIsSerializationAndChangesNothing) {
  Remote r = make_remote();
  struct Case {
    const char* what;
    std::vector<uint8_t> plaintext;
    std::string text;
  };
  // A valid header carrying sequence 9. The cases cut it short or append a packet that does not
  // decode.
  std::vector<uint8_t> header = hex("00000000 09000000 00000000 DC050300");
  auto with = [&](std::vector<uint8_t> tail) {
    auto v = header;
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  // Each plaintext is sealed properly, so decryption succeeds and only decoding fails; the texts
  // are the decoder's error display. For bad kind, 14 is one past the highest index. For bad
  // login, a string of length 1 holds a byte that is not valid UTF-8.
  const Case cases[] = {
      {"empty plaintext", {}, "io error: failed to fill whole buffer"},
      {"15-byte header", std::vector<uint8_t>(header.begin(), header.end() - 1), "io error: failed to fill whole buffer"},
      {"no packet", header, "io error: failed to fill whole buffer"},
      {"bad kind", with(hex("0E000000")), "invalid value: integer `14`, expected variant index 0 <= i < 14"},
      {"bad login", with(hex("02000000 0100000000000000 FF 0000000000000000")),
       "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built by hand because pre_key_datagram always writes a whole header before the packet, and
    // here the plaintext itself must be malformed.
    std::vector<uint8_t> d = hex("02C0389F");
    std::array<uint8_t, 12> nonce{};
    testing::raw::random_bytes(nonce);
    d.insert(d.end(), nonce.begin(), nonce.end());
    // The first 4 bytes, the magic word, are passed as authenticated data, as open_packet expects.
    auto sealed = testing::raw::aes128gcm_seal(PRE_AGREEMENT_KEY, nonce, std::span(d).first(4), c.plaintext);
    d.insert(d.end(), sealed.begin(), sealed.end());
    auto opened = r.open_packet(d);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind().tag(), NetErrorKind::Tag::Serialization);
    EXPECT_EQ(opened.error().display(), c.text);
    // The header names sequence 9, yet a decode failure records nothing.
    EXPECT_EQ(r.highest_received(), 0u);
  }
}

TEST_F(RemoteTest, ExtraBytesAfterThePacketAreIgnored) {
  Remote r = make_remote();
  // Three extra bytes follow the Heartbeat kind. open_packet decodes one packet and does not
  // require the plaintext to end there.
  auto d = pre_key_datagram(3, 0, 0, hex("05000000 616263"));
  auto opened = r.open_packet(d);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened->packet.kind(), PacketKind::Heartbeat);
}

TEST_F(RemoteTest, OtherVersionOpensOnlyUnderItsOwnWord) {
  Remote r = make_remote();
  // A datagram under another magic word, the version-1 word in MagicCheck's table, still opens.
  auto d = pre_key_datagram(1, 0, 0, hex("05000000"), 0x9F38C001);
  EXPECT_TRUE(r.open_packet(d).ok());
  auto swapped = pre_key_datagram(2, 0, 0, hex("05000000"), 0x9F38C001);
  // Changing the first byte makes it read as our own word. The authenticated bytes then differ
  // from those sealed, so opening fails as Crypto.
  swapped[0] = 0x02;  // now claims version 2
  auto opened = r.open_packet(swapped);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().kind().tag(), NetErrorKind::Tag::Crypto);
}

TEST_F(RemoteTest, StaleMarks) {
  Remote r = make_remote();
  struct Step {
    uint32_t seq;
    bool stale;
    uint32_t highest;
  };
  // A number is stale unless it is above highest_received, so 0 on a fresh session and a repeated
  // 7 are both stale. Stale datagrams still open and leave highest_received alone, and gaps such
  // as 0 to 5 are accepted.
  const Step steps[] = {{0, true, 0}, {5, false, 5}, {7, false, 7}, {6, true, 7}, {7, true, 7}, {8, false, 8}};
  for (const Step& s : steps) {
    auto d = pre_key_datagram(s.seq);
    auto opened = r.open_packet(d);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->sequence_number, s.seq);
    EXPECT_EQ(opened->stale, s.stale) << s.seq;
    EXPECT_EQ(r.highest_received(), s.highest);
  }
}

TEST_F(RemoteTest, ClockSamplesThroughOpening) {
  LogCapture logs;
  Remote r = make_remote();
  // The worked sequence: each reply names a recorded send.
  struct Row {
    uint32_t t0, tr, t1;
    int32_t lower, upper;
  };
  // Each sample bounds the offset by the server stamp tr: lower is t0 - tr - 1 and upper is t1 -
  // tr + 1, e.g. 100 - 500 - 1 = -401 and 140 - 500 + 1 = -359. Row 2's -391..-369 lies inside
  // that range, so the bounds narrow. Row 3's -301..-279 misses -391..-369, so it is reported as
  // drift and replaces the bounds.
  const Row rows[] = {{100, 500, 140, -401, -359}, {200, 590, 220, -391, -369}, {300, 600, 320, -301, -279},
                      {400, 900, 420, -501, -479}};
  // Reply numbers start at 10 and rise, so none is stale.
  uint32_t seq = 10;
  for (const Row& row : rows) {
    g_now = row.t0;
    auto sent = seal(r, HeartbeatPacket{});
    const uint32_t sent_seq = u32_at(*testing::raw::open_datagram(PRE_AGREEMENT_KEY, sent), 4);
    g_now = row.t1;
    // The reply names the send just made and carries the server time tr. The local clock reads t1
    // when it opens.
    auto reply = pre_key_datagram(seq++, sent_seq, row.tr, hex("06000000"));
    ASSERT_TRUE(r.open_packet(reply).ok());
    EXPECT_EQ(r.offset_lower(), row.lower);
    EXPECT_EQ(r.offset_upper(), row.upper);
  }
  // Width is upper minus lower, 42 for -401..-359. Row 2 narrows both bounds and gives one line
  // for each. Drift is how far the new range lies from the old one: +90 from -391..-369 to
  // -301..-279.
  std::vector<std::string> want = {
      "CLOCK-SYNC: within 42ms [offset is between -401..-359]",
      "CLOCK-SYNC: within 32ms [offset is between -391..-359]",
      "CLOCK-SYNC: within 22ms [offset is between -391..-369]",
      "Clock drift: offset shifted by +90",
      "CLOCK-SYNC: within 22ms [offset is between -301..-279]",
      "Clock drift: offset shifted by -200",
      "CLOCK-SYNC: within 22ms [offset is between -501..-479]",
  };
  EXPECT_EQ(logs.messages(), want);
  // Drift lines are warnings and sample lines are debug, all under the remote target.
  for (const auto& l : logs.lines()) {
    EXPECT_EQ(l.target, "ostrel_net::remote");
    bool drift = l.message.rfind("Clock drift", 0) == 0;
    EXPECT_EQ(l.level, drift ? ostrel::log::Level::Warn : ostrel::log::Level::Debug);
  }

  logs.clear();
  // log_clock_sync repeats the current bounds without taking a sample.
  r.log_clock_sync();
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"CLOCK-SYNC: within 22ms [offset is between -501..-479]"});
}

TEST_F(RemoteTest, RepliesThatNameNoRecordedSendGiveNoSample) {
  LogCapture logs;
  Remote r = make_remote();
  g_now = 100;
  (void)seal(r, HeartbeatPacket{});     // 1, recorded
  (void)seal(r, HeartbeatAckPacket{});  // 2, not recorded
  g_now = 150;
  // Reply 0 names nothing, 2 was a HeartbeatAck kept out of the ring, and 99 was never sent. Each
  // opens but leaves no bounds, and sequence reply + 50 keeps each one fresh.
  for (uint32_t reply : {0u, 2u, 99u}) {
    auto d = pre_key_datagram(reply + 50, reply, 700);
    ASSERT_TRUE(r.open_packet(d).ok());
    EXPECT_FALSE(r.offset_lower().has_value()) << reply;
  }
  EXPECT_TRUE(logs.lines().empty());
  r.log_clock_sync();  // no bounds: nothing to write
  EXPECT_TRUE(logs.lines().empty());
  // A stale reply naming a recorded send still samples.
  auto stale_reply = pre_key_datagram(1, 1, 700);
  ASSERT_TRUE(r.open_packet(stale_reply).ok());
  // Sequence 1 is below highest_received 149, so this reply is stale. Lower is 100 - 700 - 1 =
  // -601 from the send time, upper is 150 - 700 + 1 = -549 from the receive time.
  EXPECT_EQ(r.offset_lower(), 100 - 700 - 1);
  EXPECT_EQ(r.offset_upper(), 150 - 700 + 1);
}

TEST_F(RemoteTest, InitPacketDrawsAFreshChallengeEachTime) {
  Remote r = make_remote();
  auto a = r.init_packet();
  ASSERT_TRUE(a.ok());
  // init_packet stores the nonce it draws as the challenge an InitAck must sign.
  EXPECT_EQ(a->nonce, r.challenge_nonce());
  auto b = r.init_packet();
  ASSERT_TRUE(b.ok());
  // Repeated calls reuse the ephemeral public key but replace the challenge.
  EXPECT_EQ(b->public_key, a->public_key);
  EXPECT_NE(b->nonce, a->nonce);
  EXPECT_EQ(b->nonce, r.challenge_nonce());
}

TEST_F(RemoteTest, EphemeralKeyIsUsedOnce) {
  Remote r = make_remote();
  const OpenedPacket ack = opened_init_ack(r, server_public_of(0x42));
  // A successful agreement consumes the ephemeral private key.
  ASSERT_TRUE(r.agree_session_key(ack, kIdentityPublic).ok());
  EXPECT_FALSE(r.has_ephemeral_key());

  auto init = r.init_packet();
  // With the key gone, no new Init can be built and the same InitAck cannot agree again; each
  // refusal has its own message.
  ASSERT_FALSE(init.ok());
  EXPECT_EQ(init.error().kind().tag(), NetErrorKind::Tag::Msg);
  EXPECT_EQ(init.error().display(), "Ephemeral private key already used.");
  auto again = r.agree_session_key(ack, kIdentityPublic);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().display(), "Ephemeral private key was already used.");
}

// Peer keys of small order: the agreement with any of them gives the
// all-zero secret (RFC 7748's little-endian u-coordinates).
const char* const kLowOrderPoints[] = {
    "0000000000000000000000000000000000000000000000000000000000000000",  // 0
    "0100000000000000000000000000000000000000000000000000000000000000",  // 1
    "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",  // order 8
    "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",  // order 8
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1
    "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p
    "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 1
};

TEST_F(RemoteTest, ARejectedPeerKeyChangesNothingAndTheGenuineAnswerStillAgrees) {
  for (const char* point : kLowOrderPoints) {
    SCOPED_TRACE(point);
    // A fresh Remote per point, so one refusal leaves no trace in the next.
    Remote r = make_remote();
    auto init = r.init_packet();
    ASSERT_TRUE(init.ok());
    const OpenedPacket ack = opened_init_ack(r, testing::hex_array<32>(point));
    // The point arrives in an InitAck properly signed over the current challenge, so only the
    // agreement itself can refuse it, and it does so as Crypto.
    auto agreed = r.agree_session_key(ack, kIdentityPublic);
    ASSERT_FALSE(agreed.ok());
    EXPECT_EQ(agreed.error().kind().tag(), NetErrorKind::Tag::Crypto);
    // The refusal keeps the ephemeral key and the pre-agreement key, so the genuine answer can
    // still agree.
    EXPECT_TRUE(r.has_ephemeral_key());
    auto d = seal(r, HeartbeatPacket{});
    EXPECT_TRUE(testing::raw::open_datagram(PRE_AGREEMENT_KEY, d).has_value());

    // The genuine InitAck that follows agrees the key the server derives.
    std::array<uint8_t, 32> server_private{};
    server_private.fill(0x24);
    // Sequence 2 is above the refused InitAck's 1, so this answer is fresh.
    const OpenedPacket genuine = opened_init_ack(r, testing::raw::x25519_public(server_private), 2);
    ASSERT_TRUE(r.agree_session_key(genuine, kIdentityPublic).ok());
    EXPECT_FALSE(r.has_ephemeral_key());
    // The client public key from the single init_packet call still applies, since a refused
    // agreement does not consume it.
    const std::array<uint8_t, 16> key = session_key_of(server_private, init->public_key);
    auto after = seal(r, HeartbeatPacket{});
    EXPECT_TRUE(testing::raw::open_datagram(key, after).has_value());
    auto again = r.agree_session_key(genuine, kIdentityPublic);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().display(), "Ephemeral private key was already used.");
  }
}

TEST_F(RemoteTest, AgreedKeyReplacesThePreAgreementKey) {
  Remote r = make_remote();
  auto init = r.init_packet();
  ASSERT_TRUE(init.ok());
  std::array<uint8_t, 32> server_private{};
  server_private.fill(0x24);
  const OpenedPacket ack = opened_init_ack(r, testing::raw::x25519_public(server_private));
  ASSERT_TRUE(r.agree_session_key(ack, kIdentityPublic).ok());
  const std::array<uint8_t, 16> key = session_key_of(server_private, init->public_key);

  auto d = seal(r, HeartbeatPacket{});
  // After agreement, seals use only the derived key.
  EXPECT_FALSE(testing::raw::open_datagram(PRE_AGREEMENT_KEY, d).has_value());
  EXPECT_TRUE(testing::raw::open_datagram(key, d).has_value());
  // A datagram sealed under the pre-agreement key no longer opens.
  auto old_datagram = pre_key_datagram(9);
  auto old = r.open_packet(old_datagram);
  ASSERT_FALSE(old.ok());
  EXPECT_EQ(old.error().kind().tag(), NetErrorKind::Tag::Crypto);
  // One sealed under the agreed key does.
  auto fresh = testing::raw::datagram(key, MAGIC_WORD, 0, 9, 0, hex("06000000"));
  EXPECT_TRUE(r.open_packet(fresh).ok());
}

TEST_F(RemoteTest, NoKeyIsAgreedWithoutTheAnsweredChallenge) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;  // sealed under the pre-agreement key
    std::array<uint8_t, 32> server_key;
  };
  Remote r = make_remote();
  (void)r.init_packet();
  const auto eph = server_public_of(0x24);
  // The challenge with one zero byte appended, so signing it gives a valid signature over another
  // message.
  std::vector<uint8_t> longer(r.challenge_nonce().begin(), r.challenge_nonce().end());
  longer.push_back(0);
  auto other_identity = kIdentitySeed;
  // Flipping the first seed byte gives another signing identity.
  other_identity[0] ^= 0xFF;
  // Each case opens as a normal datagram and then fails the challenge check as
  // RemoteFailedChallenge.
  const Case cases[] = {
      {"not an InitAck", hex("05000000"), kIdentityPublic},
      {"signature of another message", testing::raw::init_ack_packet(kIdentitySeed, eph, longer), kIdentityPublic},
      {"signature by another identity", testing::raw::init_ack_packet(other_identity, eph, r.challenge_nonce()),
       kIdentityPublic},
      {"another configured key", testing::raw::init_ack_packet(kIdentitySeed, eph, r.challenge_nonce()),
       testing::raw::ed25519_public(other_identity)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All use sequence 1: the first opens fresh and the rest are stale repeats, which open all the
    // same.
    auto d = pre_key_datagram(1, 0, 0, c.packet);
    auto opened = r.open_packet(d);
    ASSERT_TRUE(opened.ok());
    auto agreed = r.agree_session_key(opened.value(), c.server_key);
    ASSERT_FALSE(agreed.ok());
    EXPECT_EQ(agreed.error().kind().tag(), NetErrorKind::Tag::RemoteFailedChallenge);
    // Nothing changed: the key is still there and the pre-agreement key seals.
    EXPECT_TRUE(r.has_ephemeral_key());
    auto sealed = seal(r, HeartbeatAckPacket{});
    EXPECT_TRUE(testing::raw::open_datagram(PRE_AGREEMENT_KEY, sealed).has_value());
  }
  // An InitAck answering an earlier challenge no longer verifies.
  const OpenedPacket stale_answer = opened_init_ack(r, eph);
  (void)r.init_packet();
  // The InitAck signed the earlier challenge, and init_packet has since drawn a new one, so the
  // signature no longer matches.
  auto agreed = r.agree_session_key(stale_answer, kIdentityPublic);
  ASSERT_FALSE(agreed.ok());
  EXPECT_EQ(agreed.error().kind().tag(), NetErrorKind::Tag::RemoteFailedChallenge);
}

TEST_F(RemoteTest, ForgedPreAgreementDatagramsDoNotOutliveTheAgreement) {
  LogCapture logs;
  g_now = 100;
  Remote r = make_remote();
  (void)r.init_packet();
  (void)seal(r, InitPacket{});  // sequence 1, sent at 100
  // Anyone can seal under the public pre-agreement key: a forgery takes the
  // highest number there is and drags the clock bounds far off.
  g_now = 120;
  // in_reply_to 1 names the recorded Init, so the forgery also yields a sample, from 100 - 900000
  // - 1 to 120 - 900000 + 1.
  auto forged = pre_key_datagram(0xFFFFFFFF, 1, 900000, hex("06000000"));
  ASSERT_TRUE(r.open_packet(forged).ok());
  ASSERT_EQ(r.highest_received(), 0xFFFFFFFFu);
  // The genuine InitAck (number 7, stamped 500 by the server) is stale now
  // and its sample counts as drift against the forged one.
  g_now = 140;
  const OpenedPacket ack = opened_init_ack(r, server_public_of(0x33), 7, 1, 500);
  EXPECT_TRUE(ack.stale);
  // The InitAck carries its own sample: send 1 at 100, received at 140, server stamp 500.
  EXPECT_EQ(ack.own_clock_bounds, (ClockBounds{100 - 500 - 1, 140 - 500 + 1}));
  // One more forgery after the InitAck, before the agreement.
  auto late = pre_key_datagram(0xFFFFFFF0, 1, 5, hex("06000000"));
  // A later forgery, opened before agreement, whose effects must not survive either.
  ASSERT_TRUE(r.open_packet(late).ok());

  logs.clear();
  ASSERT_TRUE(r.agree_session_key(ack, kIdentityPublic).ok());
  // Agreement resets highest_received to the InitAck's own number and the bounds to its own
  // sample. This drops what the forgeries set, and the restored bounds are logged once.
  EXPECT_EQ(r.highest_received(), 7u);
  EXPECT_EQ(r.offset_lower(), -401);
  EXPECT_EQ(r.offset_upper(), -359);
  EXPECT_EQ(logs.messages(), std::vector<std::string>{"CLOCK-SYNC: within 42ms [offset is between -401..-359]"});
}

TEST_F(RemoteTest, AgreementFromAnInitAckWithoutASampleLeavesNoBounds) {
  g_now = 100;
  Remote r = make_remote();
  (void)seal(r, InitPacket{});
  auto forged = pre_key_datagram(50, 1, 70, hex("06000000"));
  ASSERT_TRUE(r.open_packet(forged).ok());
  ASSERT_TRUE(r.offset_lower().has_value());
  // This InitAck names no recorded send: it gives no sample of its own.
  const OpenedPacket ack = opened_init_ack(r, server_public_of(0x34), 3, 0, 0);
  EXPECT_EQ(ack.own_clock_bounds, ClockBounds{});
  // Agreement takes the InitAck's empty bounds and clears those the forgery set.
  ASSERT_TRUE(r.agree_session_key(ack, kIdentityPublic).ok());
  EXPECT_EQ(r.highest_received(), 3u);
  EXPECT_FALSE(r.offset_lower().has_value());
  EXPECT_FALSE(r.offset_upper().has_value());
}

TEST_F(RemoteTest, RandomSourceFailures) {
  // The first draw (the challenge nonce) failing is fatal for the thread.
  auto rng = std::make_shared<ScriptedRandom>();
  // The source fails from its first draw onward, which in create is the challenge nonce.
  rng->fail_from_call(1);
  auto saved = ostrel::take_fatal_handler();
  // A no-op handler lets the fatal path end only the guarded thread, which run_thread_guarded
  // reports as false. The saved handler is restored at the end.
  ostrel::set_fatal_handler([](const ostrel::FatalInfo&) {});
  bool completed = ostrel::run_thread_guarded([&] { (void)Remote::create(testing::loopback_addr(1), rng, &fake_clock); });
  EXPECT_FALSE(completed);

  // The key's draw failing is the key generation failing: Crypto.
  auto rng2 = std::make_shared<ScriptedRandom>();
  // The second draw, the ephemeral key's, fails, and create returns that as an error value.
  rng2->fail_from_call(2);
  auto r = Remote::create(testing::loopback_addr(1), rng2, &fake_clock);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), NetErrorKind::Tag::Crypto);

  // A failing source while a datagram's nonce is drawn is fatal too.
  auto rng3 = std::make_shared<ScriptedRandom>();
  Remote s = make_remote(rng3);
  // Fails the very next draw, which is the nonce of the datagram being sealed.
  rng3->fail_from_call(rng3->calls() + 1);
  completed = ostrel::run_thread_guarded([&] { (void)s.seal_packet(HeartbeatPacket{}); });
  EXPECT_FALSE(completed);
  ostrel::set_fatal_handler(std::move(saved));
}

// The magic pre-check, with its records.
TEST(MagicCheck, WordsAndRecords) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::optional<bool> result;  // empty: InvalidPacket
    std::vector<std::string> records;
  };
  // ok(true) is our word and version, and ok(false) is a wrong version, which is logged.
  // InvalidPacket is a foreign magic word, logged, or fewer than 4 bytes, not logged.
  const Case cases[] = {
      {"ours", hex("02C0389F"), true, {}},
      {"ours with data", hex("02C0389F 0102"), true, {}},
      {"version 1", hex("01C0389F"), false, {"Packet has wrong version"}},
      {"version 0xFFF", hex("FFCF389F"), false, {"Packet has wrong version"}},
      {"bit 12 differs", hex("02D0389F"), std::nullopt, {"Packet has wrong magic number"}},
      {"foreign magic and version", hex("01000000"), std::nullopt, {"Packet has wrong magic number"}},
      {"three bytes", hex("02C038"), std::nullopt, {}},
      {"empty", {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture logs;
    auto r = check_magic_and_version(c.bytes);
    if (c.result) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r.value(), *c.result);
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().kind().tag(), NetErrorKind::Tag::InvalidPacket);
      EXPECT_EQ(r.error().display(), "Invalid Packet");
    }
    // Only mismatches write records, each at debug level under the packets target.
    EXPECT_EQ(logs.messages(), c.records);
    for (const auto& l : logs.lines()) {
      EXPECT_EQ(l.level, ostrel::log::Level::Debug);
      EXPECT_EQ(l.target, "ostrel_net::packets");
    }
  }
}

TEST(MagicWord, Codec) {
  std::vector<uint8_t> out;
  encode_magic_word(MAGIC_WORD, out);
  EXPECT_EQ(out, hex("02C0389F"));
  // Decoding reads the four bytes little-endian, and fewer than four fail.
  auto w = decode_magic_word(out);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.value(), 0x9F38C002u);
  EXPECT_FALSE(decode_magic_word(hex("02C038")).ok());
}

TEST(HeaderCodec, RoundTripAndShortInput) {
  // Fields in order are timestamp, sequence, in_reply_to, window, flags and reserved, encoded
  // little-endian in 16 bytes.
  Header h{0x01020304, 5, 6, 1500, 3, 0};
  std::vector<uint8_t> out;
  h.encode_into(out);
  EXPECT_EQ(out, hex("04030201 05000000 06000000 DC05 03 00"));
  EXPECT_EQ(out.size(), Header::encoded_size());
  auto back = Header::decode(out);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), h);
  // One byte short fails with the same io error that opening reports for a truncated plaintext.
  auto short_one = Header::decode(std::span(out).first(15));
  ASSERT_FALSE(short_one.ok());
  EXPECT_EQ(short_one.error().display(), "io error: failed to fill whole buffer");
}

}  // namespace
}  // namespace ostrel_net
