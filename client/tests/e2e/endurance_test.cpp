// The real ostrel-client in a long session: the scripted server sends
// Heartbeats, OrbitSim checkpoints and junk datagrams for the whole run while
// the test reads the client's resident memory and thread count from /proc,
// counts the frames it shows (the queue layer counts presents) and reads its
// statistics column back from the display.
//
// Passing means: resident memory steady after a warm-up, the thread count
// within what the heartbeat timers explain, no WARN or ERROR record beyond
// the one each junk datagram causes, every checkpoint applied, every server
// Heartbeat answered, frames shown and statistics republished throughout,
// and an orderly quit at the end.
//
// A one-minute run is part of the default test run. The ten-minute run is
// registered only in a tree configured with -DOSTREL_ENDURANCE=ON:
//   cmake -DOSTREL_ENDURANCE=ON build && cmake --build build &&
//   ctest --test-dir build -L endurance --output-on-failure
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "client_process.hpp"
#include "server_thread.hpp"
#include "session_watch.hpp"

namespace ostrel_client::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Small, so that a loaded machine still draws some frames a second, and
// wide and tall enough for the statistics column.
constexpr uint32_t kWidth = 400;
constexpr uint32_t kHeight = 320;

// The traffic of the run: up to 300 junk datagrams a second in batches, a
// server Heartbeat every 2 s, a checkpoint every 5 s (each later when the
// test falls behind, never in a burst).
constexpr auto kJunkEvery = 100ms;
constexpr size_t kJunkPerBatch = 30;
constexpr auto kHeartbeatEvery = 2s;
constexpr auto kCheckpointEvery = 5s;

// Every server Heartbeat starts a timer thread in the client that lives 10 s
// (the client's own Heartbeat is due then). At a sample, the timers alive are
// at most those of the Heartbeats sent in the 10 s before, with 2 s for a
// loaded machine to deliver a Heartbeat and to end a timer thread.
constexpr auto kTimerLife = 12s;

// Resident memory is judged after the warm-up: the first quarter of the run
// (at least 15 s) and at least this many frames, after which the driver has
// built what it builds lazily on the first frames.
constexpr uint64_t kWarmUpFrames = 20;

// Resident memory may differ by this much between the first and the last
// quarter of the measured part of the run. A leak of 256 bytes per junk
// datagram adds 256 B x 300/s x (the time between the middles of the two
// quarters) between their medians: about 2.5 MiB in the one-minute run and
// 18 MiB in the ten-minute run; a leak of 256 bytes per frame adds
// 256 B x the frames drawn in that time (the run prints both figures).
constexpr uint64_t kRssGrowthBoundKib = 1024;

// The statistics overlay is republished every 60 frames; a picture taken
// once the count has passed the next multiple (with a few frames for the
// text to reach the screen) shows newer statistics than one taken before.
uint64_t next_publication(uint64_t frames) { return (frames / 60 + 1) * 60 + 3; }

struct Sample {
  Clock::duration at;
  ProcessSample process;
  uint64_t frames = 0;
  size_t datagrams = 0;  // junk sent so far
  size_t recent_heartbeats = 0;  // server Heartbeats sent in the kTimerLife before
};

uint64_t median_rss(std::vector<uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class ClientEndurance : public ::testing::Test {
 protected:
  void TearDown() override { show_client_output(client_, HasFailure()); }

  void SetUp() override {
    if (OSTREL_E2E_SANITIZED) {
      // AddressSanitizer's allocator keeps freed memory in a quarantine and
      // maps shadow memory, so resident memory says nothing about leaks there
      // (LeakSanitizer checks the client of the hostile-server tests at its
      // exit instead), and the sanitized client on the software rasteriser
      // draws too few frames for the statistics to be republished in time.
      GTEST_SKIP() << "resident memory and frame rate of the sanitized client are not those of the program";
    }
  }

  void run(std::chrono::seconds duration);

  ClientProcess client_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

void ClientEndurance::run(std::chrono::seconds duration) {
  const auto presents = client_.folder() / "presents";
  ServerThread server(true, std::chrono::duration_cast<std::chrono::minutes>(duration) + std::chrono::minutes(5));
  const std::map<std::string, std::string> env{count_presents_into(presents)};
  ASSERT_TRUE(client_.start({session_config(server, kWidth, kHeight), std::nullopt, env}));
  const auto window = client_.window();
  ASSERT_TRUE(window) << "no window on " << display_name();
  ASSERT_TRUE(server.wait_for_handshake(kPatience));
  // The threads of a client that draws, before any timer: the base count.
  const auto first_frames = Clock::now() + kPatience;
  while (presents_counted(presents) < 5 && Clock::now() < first_frames) std::this_thread::sleep_for(100ms);
  ASSERT_GE(presents_counted(presents), 5u) << "the client shows no frames";
  const auto base = sample_process(client_.pid());
  ASSERT_TRUE(base);

  // The schedule: sample /proc about 60 times, look at the window about ten
  // times; the first quarter (at least 15 s) is the warm-up.
  const auto sample_every = std::clamp<Clock::duration>(duration / 60, 1s, 10s);
  const auto shot_every = std::max<Clock::duration>(duration / 10, 5s);
  const auto warm_up = std::max<Clock::duration>(duration / 4, 15s);

  std::mt19937 rng(20261214);
  JunkSent junk;
  size_t heartbeats = 0, checkpoints = 0, shots = 0;
  std::vector<Sample> samples;
  std::vector<Clock::time_point> heartbeat_times;
  std::optional<Screenshot> last_shot;
  uint64_t last_shot_frames = 0;
  // A picture of the window (stats-<n>.png) whose statistics column must
  // differ from the picture before; false when none could be taken.
  auto take_shot = [&] {
    const uint64_t frames = presents_counted(presents);
    auto shot = window_shot(*window, kWidth, kHeight, client_.folder(), "stats-" + std::to_string(shots));
    if (!shot) return false;
    if (last_shot) {
      EXPECT_GE(changed_pixels(*last_shot, *shot, statistics_column(kWidth)), 10u)
          << "the statistics column did not change between stats-" << shots - 1 << ".png and stats-" << shots
          << ".png";
    }
    last_shot = std::move(shot);
    last_shot_frames = frames;
    ++shots;
    return true;
  };
  const auto start = Clock::now();
  auto next_junk = start, next_heartbeat = start, next_checkpoint = start, next_sample = start, next_shot = start;

  while (Clock::now() - start < duration) {
    ASSERT_TRUE(client_.running()) << "the client ended during the run";
    const auto now = Clock::now();
    if (now >= next_junk) {
      server.with_server([&](ostrel_net::testing::ScriptedServer& s) {
        for (size_t i = 0; i < kJunkPerBatch; ++i) {
          const size_t kind = junk.total() % kJunkKinds;
          EXPECT_TRUE(s.send_raw(junk_datagram(s, rng, kind, junk)));
        }
      });
      next_junk = Clock::now() + kJunkEvery;
    }
    if (now >= next_heartbeat) {
      server.with_server([&](ostrel_net::testing::ScriptedServer& s) { EXPECT_TRUE(s.send_heartbeat()); });
      ++heartbeats;
      heartbeat_times.push_back(Clock::now());
      next_heartbeat = now + kHeartbeatEvery;
    }
    if (now >= next_checkpoint) {
      const auto body = checkpoint_due_now();
      server.with_server([&](ostrel_net::testing::ScriptedServer& s) { EXPECT_TRUE(s.send_orbit_sim(body)); });
      ++checkpoints;
      next_checkpoint = now + kCheckpointEvery;
    }
    if (now >= next_sample) {
      const auto p = sample_process(client_.pid());
      ASSERT_TRUE(p);
      const size_t recent = static_cast<size_t>(std::count_if(
          heartbeat_times.begin(), heartbeat_times.end(), [&](Clock::time_point t) { return now - t < kTimerLife; }));
      samples.push_back({now - start, *p, presents_counted(presents), junk.total(), recent});
      next_sample += sample_every;
    }
    if (now >= next_shot) {
      // Two pictures with a publication of the statistics between them
      // must differ in the column.
      if (!last_shot || presents_counted(presents) >= next_publication(last_shot_frames)) {
        ASSERT_TRUE(take_shot());
      }
      next_shot += shot_every;
    }
    const auto next = std::min({next_junk, next_heartbeat, next_checkpoint, next_sample, next_shot});
    std::this_thread::sleep_until(std::min(next, start + duration));
  }

  // A slow machine may not have published new statistics since the one
  // picture: a second one, once it has (bounded).
  if (shots == 1) {
    const auto until = Clock::now() + std::chrono::minutes(2);
    while (presents_counted(presents) < next_publication(last_shot_frames) && Clock::now() < until) {
      std::this_thread::sleep_for(500ms);
    }
    if (presents_counted(presents) >= next_publication(last_shot_frames)) {
      ASSERT_TRUE(take_shot());
    }
  }

  // Everything sent has been handled: one record per junk datagram that
  // fails, each checkpoint applied, each Heartbeat answered; unless the
  // system dropped datagrams for a full receive queue (counted), which a
  // loaded machine may do.
  auto dropped = [&] { return udp_drops(client_.pid(), server.port()).value_or(0); };
  auto handled = [&] {
    return client_.count_in_err(std::string(kInvalidPacket) + "\n") +
                   client_.count_in_err(std::string(kCryptoFailure) + "\n") + dropped() >=
               junk.invalid_packet + junk.crypto &&
           client_.count_in_err("INFO: Synchronized orbit sim\n") + dropped() >= checkpoints &&
           server.count(kind_of(Kind::HeartbeatAck)) + dropped() >= heartbeats;
  };
  const auto settle = Clock::now() + kPatience;
  while (!handled() && Clock::now() < settle) std::this_thread::sleep_for(200ms);
  const uint64_t drops = dropped();
  expect_junk_records(client_.err(), junk, drops);
  const size_t synced = client_.count_in_err("INFO: Synchronized orbit sim\n");
  EXPECT_LE(synced, checkpoints);
  EXPECT_GE(synced + drops, checkpoints);
  const size_t acks = server.count(kind_of(Kind::HeartbeatAck));
  EXPECT_LE(acks, heartbeats);
  EXPECT_GE(acks + drops, heartbeats);
  // The client's own Heartbeats: the first after the key agreement, then one
  // 10 s after each server Heartbeat (those of the last 10 s are still due).
  const size_t due = 1 + acks - std::min<size_t>(acks, 10s / kHeartbeatEvery + 1);
  EXPECT_GE(server.count(kind_of(Kind::Heartbeat)), due);

  ASSERT_TRUE(xdotool(*window, "keydown super key Escape keyup super"));
  EXPECT_EQ(client_.wait_exit(std::chrono::minutes(2)), 0);
  EXPECT_TRUE(server.wait_for_shutdown());

  const auto complaints = complaints_in(client_.err());
  const auto strange = unexpected(complaints, {kInvalidPacket, kCryptoFailure});
  EXPECT_TRUE(strange.empty()) << ::testing::PrintToString(strange);
  expect_no_render_complaints(client_);

  // Frames shown in every stretch of 10 s (a loaded machine draws on the
  // software rasteriser at a frame a second or less).
  ASSERT_GE(samples.size(), 8u);
  const Sample* stretch = &samples.front();
  for (const Sample& s : samples) {
    if (s.at - stretch->at < 10s) continue;
    EXPECT_GT(s.frames, stretch->frames) << "no frame between " << std::chrono::duration<double>(stretch->at).count()
                                         << " s and " << std::chrono::duration<double>(s.at).count() << " s";
    stretch = &s;
  }
  EXPECT_GE(shots, 2u) << "too few frames (" << samples.back().frames
                       << ") for two pictures with a publication of the statistics between them";

  // Threads: the base count, plus the heartbeat timers alive at the time.
  for (const Sample& s : samples) {
    EXPECT_GE(s.process.threads, base->threads) << "at " << std::chrono::duration<double>(s.at).count() << " s";
    EXPECT_LE(s.process.threads, base->threads + s.recent_heartbeats)
        << "at " << std::chrono::duration<double>(s.at).count() << " s";
  }

  // Resident memory after the warm-up: the median of the first quarter
  // against the median of the last.
  std::vector<const Sample*> measured;
  for (const Sample& s : samples) {
    if (s.at >= warm_up && s.frames >= kWarmUpFrames) measured.push_back(&s);
  }
  {
    std::printf("samples (s, frames, RSS KiB, threads, timers due):\n");
    for (const Sample& s : samples) {
      std::printf("  %.1f %llu %llu %u %zu\n", std::chrono::duration<double>(s.at).count(),
                  static_cast<unsigned long long>(s.frames), static_cast<unsigned long long>(s.process.rss_kib),
                  s.process.threads, s.recent_heartbeats);
    }
  }
  ASSERT_GE(measured.size(), 8u) << "too few samples after the warm-up of " << kWarmUpFrames
                                 << " frames: the machine drew " << samples.back().frames << " frames";
  const size_t quarter = measured.size() / 4;
  std::vector<uint64_t> first, last;
  for (size_t i = 0; i < quarter; ++i) {
    first.push_back(measured[i]->process.rss_kib);
    last.push_back(measured[measured.size() - quarter + i]->process.rss_kib);
  }
  const uint64_t rss_first = median_rss(first), rss_last = median_rss(last);
  const Sample& mid_first = *measured[quarter / 2];
  const Sample& mid_last = *measured[measured.size() - quarter + quarter / 2];
  const uint64_t frames_between = mid_last.frames - mid_first.frames;
  const size_t datagrams_between = mid_last.datagrams - mid_first.datagrams;

  uint32_t threads_min = samples.front().process.threads, threads_max = threads_min;
  for (const Sample& s : samples) {
    threads_min = std::min(threads_min, s.process.threads);
    threads_max = std::max(threads_max, s.process.threads);
  }
  std::printf(
      "endurance %lld s: RSS %llu KiB at the start, %llu KiB after the warm-up (median of the first quarter), "
      "%llu KiB at the end (median of the last quarter), peak %llu KiB; threads %u before the timers, %u to %u "
      "during the run; %llu frames; junk datagrams %zu (%zu Invalid Packet, %zu crypto, %zu other version), "
      "%zu server Heartbeats, %zu checkpoints, %llu datagrams dropped by the system; between the quarters %llu frames and %zu datagrams: a 256-byte "
      "leak per frame would add %llu KiB, per datagram %llu KiB, against the bound %llu KiB\n",
      static_cast<long long>(duration.count()), static_cast<unsigned long long>(base->rss_kib),
      static_cast<unsigned long long>(rss_first), static_cast<unsigned long long>(rss_last),
      static_cast<unsigned long long>(
          std::max_element(samples.begin(), samples.end(),
                           [](const Sample& a, const Sample& b) { return a.process.rss_kib < b.process.rss_kib; })
              ->process.rss_kib),
      base->threads, threads_min, threads_max, static_cast<unsigned long long>(samples.back().frames),
      junk.total(), junk.invalid_packet, junk.crypto, junk.quiet, heartbeats, checkpoints,
      static_cast<unsigned long long>(drops),
      static_cast<unsigned long long>(frames_between), datagrams_between,
      static_cast<unsigned long long>(frames_between * 256 / 1024),
      static_cast<unsigned long long>(datagrams_between * 256 / 1024),
      static_cast<unsigned long long>(kRssGrowthBoundKib));
  EXPECT_LE(rss_last, rss_first + kRssGrowthBoundKib)
      << "resident memory grew by " << rss_last - rss_first << " KiB in " << frames_between << " frames and "
      << datagrams_between << " datagrams, more than " << kRssGrowthBoundKib << " KiB";
}

TEST_F(ClientEndurance, OneMinuteOfHeartbeatsCheckpointsAndJunk) { run(60s); }

// Registered by -DOSTREL_ENDURANCE=ON under the label "endurance" (see the
// file comment); the default run lists it as disabled.
TEST_F(ClientEndurance, DISABLED_TenMinutesOfHeartbeatsCheckpointsAndJunk) { run(600s); }

}  // namespace
}  // namespace ostrel_client::e2e
