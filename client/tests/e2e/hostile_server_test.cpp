// The real ostrel-client against a hostile peer at its server's address,
// after a genuine handshake: datagrams forged under other keys, replays of
// the server's own earlier datagrams, other protocol versions, junk of every
// size, and a flood at the rate the loopback takes for a few seconds. The
// client must go on drawing, keep its session (a genuine Heartbeat is still
// answered, its own Heartbeats keep coming, a genuine checkpoint after the
// flood is applied) and quit cleanly when the player asks; every error
// record it writes on the way must be one of the expected texts.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "client_process.hpp"
#include "server_thread.hpp"
#include "session_watch.hpp"

namespace ostrel_client::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ostrel_net::testing::ScriptedServer;
namespace wire = ostrel_net::testing::wire;

// Small, so that a loaded machine still draws some frames a second.
constexpr uint32_t kWidth = 400;
constexpr uint32_t kHeight = 320;
constexpr auto kFloodFor = 3s;

// Every packet kind a forger might want the client to act on.
std::vector<std::vector<uint8_t>> tempting_packets() {
  return {wire::empty(kind_of(Kind::Heartbeat)), wire::empty(kind_of(Kind::Shutdown)),
          wire::upgrade_required(3), wire::orbit_sim(checkpoint_due_now()),
          wire::empty(kind_of(Kind::HeartbeatAck))};
}

class HostileServer : public ::testing::Test {
 protected:
  void TearDown() override { show_client_output(client_, HasFailure()); }

  // Starts the client, lets the handshake and a genuine checkpoint through
  // and waits for frames.
  void start(ServerThread& server) {
    ASSERT_TRUE(
        client_.start({session_config(server, kWidth, kHeight), std::nullopt, {count_presents_into(presents_)}}));
    const auto window = client_.window();
    ASSERT_TRUE(window) << "no window on " << display_name();
    window_ = *window;
    ASSERT_TRUE(server.wait_for_handshake(kPatience));
    const auto body = checkpoint_due_now();
    server.with_server([&](ScriptedServer& s) {
      EXPECT_TRUE(s.send_heartbeat());
      EXPECT_TRUE(s.send_orbit_sim(body));
    });
    ASSERT_TRUE(client_.wait_for_err("INFO: Synchronized orbit sim\n"));
    ASSERT_TRUE(server.wait_until(
        [](const ServerThread& s) { return s.count(kind_of(Kind::HeartbeatAck)) >= 1; }, kPatience));
    ASSERT_TRUE(wait_frames(presents_counted(presents_) + 5));
  }

  bool wait_frames(uint64_t count, std::chrono::milliseconds timeout = kPatience) {
    const auto until = Clock::now() + timeout;
    while (presents_counted(presents_) < count) {
      if (Clock::now() >= until || !client_.running()) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // Waits until standard error has not grown for a second (the client has
  // worked through what it received).
  void wait_quiet() {
    const auto until = Clock::now() + kPatience;
    size_t size = client_.err().size();
    while (Clock::now() < until) {
      std::this_thread::sleep_for(1s);
      const size_t now = client_.err().size();
      if (now == size) return;
      size = now;
    }
    ADD_FAILURE() << "the client's records did not settle";
  }

  size_t records(const char* text) const { return client_.count_in_err(std::string(text) + "\n"); }

  ClientProcess client_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::filesystem::path presents_ = client_.folder() / "presents";
  unsigned long window_ = 0;
};

TEST_F(HostileServer, ForgedReplayedOtherVersionJunkAndAFloodLeaveTheSessionAndTheFramesGoing) {
  ServerThread server;
  ASSERT_NO_FATAL_FAILURE(start(server));
  const auto before = window_shot(window_, kWidth, kHeight, client_.folder(), "before");
  ASSERT_TRUE(before);
  const uint64_t frames_before = presents_counted(presents_);
  const size_t acks_before = server.count(kind_of(Kind::HeartbeatAck));
  const size_t synced_before = records("INFO: Synchronized orbit sim");

  std::mt19937 rng(23);
  size_t replayed = 0, other_versions = 0, flooded = 0;
  // What was sent and the record each must cause; forgeries do not open.
  JunkSent junk;
  server.with_server([&](ScriptedServer& s) {
    // A pause after every few datagrams, so that the client's receive
    // queue is not the limit here (the flood below is for that).
    size_t burst = 0;
    auto paced = [&](bool sent) {
      EXPECT_TRUE(sent);
      if (++burst % 8 == 0) std::this_thread::sleep_for(5ms);
    };
    const size_t genuine = s.sent().size();
    // Forged: each tempting kind sealed under a key of the forger's own,
    // and the first InitAck once more (sealed under the pre-agreement key,
    // which no longer opens anything).
    for (int round = 0; round < 10; ++round) {
      for (const auto& packet : tempting_packets()) {
        std::array<uint8_t, 16> key{};
        for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
        paced(s.send_under_key(key, packet).has_value());
        ++junk.crypto;
      }
    }
    paced(s.send_raw(s.last_init_ack()));
    ++junk.crypto;
    // Replays of the datagrams the server sealed genuinely so far, the
    // Heartbeat and the checkpoint among them: stale, dropped quietly.
    for (int round = 0; round < 3; ++round) {
      for (size_t i = 0; i < genuine; ++i) {
        paced(s.replay(i));
        ++replayed;
      }
    }
    // Other protocol versions, sealed under the session key: dropped
    // quietly.
    for (uint32_t version : {0u, 1u, 3u, 0x7FFu, 0xFFFu}) {
      for (const auto& packet : tempting_packets()) {
        paced(s.send_with_magic(0x9F38C000 | version, packet).has_value());
        ++other_versions;
      }
    }
    // Junk of every kind and size, the empty datagram among it.
    for (size_t i = 0; i < 120; ++i) paced(s.send_raw(junk_datagram(s, rng, i, junk)));
  });
  wait_quiet();
  std::printf("before the flood: %zu forged or junk datagrams, %zu replays, %zu of other versions\n", junk.total(),
              replayed, other_versions);
  const uint64_t drops = udp_drops(client_.pid(), server.port()).value_or(0);
  expect_junk_records(client_.err(), junk, drops);
  EXPECT_EQ(server.count(kind_of(Kind::HeartbeatAck)), acks_before)
      << "a forged, replayed or foreign Heartbeat was answered";
  EXPECT_EQ(records("INFO: Synchronized orbit sim"), synced_before) << "a forged or replayed checkpoint was applied";
  EXPECT_EQ(client_.err().find("Upgrade Required"), std::string::npos);
  ASSERT_TRUE(client_.running());

  // The flood: a genuine Heartbeat first (its answer and the client's own
  // Heartbeat 10 s later must get through), then for a few seconds as fast
  // as the server's socket sends, batches of junk, forgeries, other
  // versions and replays.
  const size_t client_heartbeats = server.count(kind_of(Kind::Heartbeat));
  server.with_server([&](ScriptedServer& s) {
    EXPECT_TRUE(s.send_heartbeat());
    std::vector<std::vector<uint8_t>> batch;
    JunkSent ignored;
    for (size_t i = 0; i < 60; ++i) batch.push_back(junk_datagram(s, rng, i, ignored));
    for (size_t i = 0; i < s.sent().size() && i < 4; ++i) batch.push_back(s.sent()[i]);
    const auto end = Clock::now() + kFloodFor;
    while (Clock::now() < end) {
      if (s.send_raw_many(batch)) flooded += batch.size();
    }
  });
  std::printf("flood: %zu datagrams in %lld s\n", flooded,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kFloodFor).count()));
  EXPECT_GT(flooded, 10000u) << "the flood was no flood";
  wait_quiet();
  ASSERT_TRUE(client_.running());
  ASSERT_TRUE(server.wait_until(
      [&](const ServerThread& s) { return s.count(kind_of(Kind::HeartbeatAck)) >= acks_before + 1; }, kPatience))
      << "the Heartbeat sent before the flood was not answered";

  // The session is kept: a genuine Heartbeat is answered, a genuine
  // checkpoint is applied, the client's own Heartbeats keep coming.
  const auto body = checkpoint_due_now();
  server.with_server([&](ScriptedServer& s) {
    EXPECT_TRUE(s.send_heartbeat());
    EXPECT_TRUE(s.send_orbit_sim(body));
  });
  EXPECT_TRUE(server.wait_until(
      [&](const ServerThread& s) { return s.count(kind_of(Kind::HeartbeatAck)) >= acks_before + 2; }, kPatience));
  EXPECT_TRUE(client_.wait_for_err("INFO: Synchronized orbit sim\n", kPatience));
  EXPECT_TRUE(server.wait_until(
      [&](const ServerThread& s) { return s.count(kind_of(Kind::Heartbeat)) > client_heartbeats; }, kPatience))
      << "the client's own Heartbeat did not follow";
  EXPECT_EQ(records("INFO: Synchronized orbit sim"), synced_before + 1);

  // It keeps drawing: frames are shown after the flood, and the statistics
  // are republished (every 60 frames: once the count has passed the next
  // multiple of 60 after the first picture, with a few frames for the text
  // to reach the screen).
  EXPECT_TRUE(wait_frames(presents_counted(presents_) + 3)) << "the client stopped showing frames";
  ASSERT_TRUE(wait_frames((frames_before / 60 + 1) * 60 + 3, std::chrono::minutes(2)))
      << "the client stopped showing frames";
  const auto after = window_shot(window_, kWidth, kHeight, client_.folder(), "after");
  ASSERT_TRUE(after);
  EXPECT_GE(changed_pixels(*before, *after, statistics_column(kWidth)), 10u) << "the statistics column stood still";

  ASSERT_TRUE(xdotool(window_, "keydown super key Escape keyup super"));
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_TRUE(server.wait_for_shutdown());

  const auto strange = unexpected(complaints_in(client_.err()), {kInvalidPacket, kCryptoFailure});
  EXPECT_TRUE(strange.empty()) << ::testing::PrintToString(strange);
  expect_no_render_complaints(client_);
}

TEST_F(HostileServer, OnlyTheGenuineUpgradeRequiredEndsTheSessionAndTheClient) {
  ServerThread server;
  ASSERT_NO_FATAL_FAILURE(start(server));
  std::mt19937 rng(9);
  server.with_server([&](ScriptedServer& s) {
    std::array<uint8_t, 16> key{};
    for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
    EXPECT_TRUE(s.send_under_key(key, wire::upgrade_required(7)));
    EXPECT_TRUE(s.send_with_magic(0x9F38C003, wire::upgrade_required(8)));
  });
  wait_quiet();
  EXPECT_EQ(records(kCryptoFailure), 1u);
  ASSERT_TRUE(client_.running());

  server.with_server([](ScriptedServer& s) { EXPECT_TRUE(s.send_upgrade_required(3)); });
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_EQ(records("ERROR: Upgrade Required to version 3"), 1u);
  EXPECT_EQ(client_.err().find("Upgrade Required to version 7"), std::string::npos);
  EXPECT_EQ(client_.err().find("Upgrade Required to version 8"), std::string::npos);
  // The session ended with the demand: nothing sends Shutdown afterwards.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(server.count(kind_of(Kind::Shutdown)), 0u);
  const auto strange =
      unexpected(complaints_in(client_.err()), {kCryptoFailure, "ERROR: Upgrade Required to version 3"});
  EXPECT_TRUE(strange.empty()) << ::testing::PrintToString(strange);
  expect_no_render_complaints(client_);
}

}  // namespace
}  // namespace ostrel_client::e2e
