/*
 * Helpers the end-to-end tests use to watch and feed the client from outside. They build its
 * configuration text, read its memory, threads and UDP drops from /proc, and read the present
 * count the queue layer writes. They also capture and compare its window, build checkpoints
 * stamped with a step due on the real clock, and sort its standard error into records by text and
 * reports. junk_datagram tallies the error each forged datagram should cause, and
 * expect_junk_records checks that tally against complaints_in.
 */
#include "session_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ostrel/orbit/system.hpp"
#include "ostrel/orbit/time.hpp"

namespace ostrel_client::e2e {

namespace raw = ostrel_net::testing::raw;
namespace wire = ostrel_net::testing::wire;
std::string session_config(const ServerThread& server, uint32_t width, uint32_t height) {
  return "code_log_level = \"info\"\n[window]\nwidth = " + std::to_string(width) +
         "\nheight = " + std::to_string(height) + "\n[graphics.renderer]\nasset_path = \"" OSTREL_CLIENT_ASSET_DIR
         "\"\nvulkan_debug_output = true\nvulkan_log_level = \"warning\"\nfps_cap = 60\n" +
         server.network_table();
}

std::optional<ProcessSample> sample_process(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  if (!in) return std::nullopt;
  ProcessSample s;
  bool rss = false, threads = false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "VmRSS:") rss = static_cast<bool>(fields >> s.rss_kib);
    if (key == "Threads:") threads = static_cast<bool>(fields >> s.threads);
  }
  // Both lines are required; a missing file, as when the process has ended, also gives none.
  if (!rss || !threads) return std::nullopt;
  return s;
}

std::optional<uint64_t> udp_drops(pid_t pid, uint16_t peer_port) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/net/udp");
  std::string line;
  std::getline(in, line);  // the column titles
  char peer[16];
  std::snprintf(peer, sizeof peer, "0100007F:%04X", peer_port);
  while (std::getline(in, line)) {
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    // The thirteenth column is the drops count; shorter lines are skipped.
    if (f.size() >= 13 && f[2] == peer) return std::stoull(f[12]);
  }
  return std::nullopt;
}

std::pair<std::string, std::string> count_presents_into(const std::filesystem::path& file) {
  return {"OSTREL_QUEUE_LAYER_PRESENTS", file.string()};
}

uint64_t presents_counted(const std::filesystem::path& file) {
  std::ifstream in(file);
  uint64_t n = 0;
  if (in >> n) return n;
  return 0;
}

std::optional<Screenshot> window_shot(unsigned long window, uint32_t width, uint32_t height,
                                      const std::filesystem::path& folder, const std::string& name) {
  int x = 0, y = 0;
  for (const std::string& line : output_lines("xdotool getwindowgeometry --shell " + std::to_string(window))) {
    // Each line is tried against both forms and only a matching one sets a value, so a missing
    // line leaves its coordinate at 0.
    std::sscanf(line.c_str(), "X=%d", &x);
    std::sscanf(line.c_str(), "Y=%d", &y);
  }
  std::string error;
  auto shot = ostrel_render::testing::take_screenshot(folder / (name + ".png"), error,
                                              Rect{x, y, static_cast<int32_t>(width), static_cast<int32_t>(height)});
  EXPECT_TRUE(shot) << error;
  return shot;
}

size_t changed_pixels(const Screenshot& a, const Screenshot& b, Rect r, int by) {
  // Clipped to the smaller of the two pictures, so pictures of different sizes are compared only
  // where both have pixels.
  r = ostrel_render::testing::clip(r, std::min(a.width, b.width), std::min(a.height, b.height));
  size_t n = 0;
  for (int32_t y = r.y; y < r.y + r.height; ++y) {
    for (int32_t x = r.x; x < r.x + r.width; ++x) {
      const auto p = a.at(x, y), q = b.at(x, y);
      for (int c = 0; c < 3; ++c) {
        // Only the first three channels are compared; the break counts a pixel once, however many
        // of its channels differ.
        if (std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c])) > by) {
          ++n;
          break;
        }
      }
    }
  }
  return n;
}

// For the tests' width of 400, this starts at x = 210 and runs to the right edge.
Rect statistics_column(uint32_t width) { return Rect{static_cast<int32_t>(width) - 190, 8, 190, 292}; }

std::vector<uint8_t> checkpoint_of(const ostrel_orbit::OrbitalSystem& system, uint64_t step) {
  std::vector<wire::Vec3> positions, velocities;
  for (const auto& b : system.bodies) {
    positions.push_back({b.position.coords.x, b.position.coords.y, b.position.coords.z});
    velocities.push_back({b.velocity.x, b.velocity.y, b.velocity.z});
  }
  return wire::checkpoint(positions, velocities, step, system.date.year, system.date.lap, system.date.turn);
}

std::vector<uint8_t> checkpoint_due_now(std::chrono::milliseconds ahead) {
  const auto system = ostrel_orbit::OrbitalSystem::from_builtin_checkpoint();
  // Real milliseconds per step: the step length divided by the time rate.
  const auto per_step = std::chrono::duration<double, std::milli>(system.step_length_ms / *system.time_rate);
  const auto since_epoch = ostrel_orbit::utc_now() + ahead - system.epoch;
  // The last whole step that has passed, less one, so the checkpoint is just behind the real
  // clock; with 100 ms a step and 1050 ms since the epoch, 10 - 1 gives step 9.
  const uint64_t step = static_cast<uint64_t>(since_epoch / per_step) - 1;
  return checkpoint_of(system, step);
}

namespace {

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t size) {
  std::vector<uint8_t> out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

size_t between(std::mt19937& rng, size_t low, size_t high) {
  return std::uniform_int_distribution<size_t>(low, high)(rng);
}

}  // namespace

std::vector<uint8_t> junk_datagram(ostrel_net::testing::ScriptedServer& server, std::mt19937& rng, size_t index,
                                   JunkSent& sent) {
  const uint32_t now = server.now_ms();
  const uint32_t sequence = static_cast<uint32_t>(rng());
  switch (index % kJunkKinds) {
    case 0: {  // random bytes under a foreign magic word (its top byte is not 9F)
      auto d = random_bytes(rng, between(rng, 4, 1999));
      // Byte 3 holds the top byte of the magic word, so this keeps it off 9F and the datagram
      // counts as an invalid packet.
      if (d[3] == 0x9F) d[3] = 0x9E;
      ++sent.invalid_packet;
      return d;
    }
    case 1:  // too short for a magic word, the empty datagram among them
      ++sent.invalid_packet;
      return random_bytes(rng, between(rng, 0, 3));
    case 2: {  // forged: sealed under a key of the forger's own
      std::array<uint8_t, 16> key{};
      for (uint8_t& b : key) b = static_cast<uint8_t>(rng());
      ++sent.crypto;
      return raw::datagram(key, ostrel_net::testing::kWireMagic, now, sequence, 0, wire::empty(5));
    }
    case 3: {  // another protocol version, sealed under the session key
      // Drawn from 0 to 0xFFE and shifted past 2, so 2 is never sent while 0xFFF can be: a draw of
      // 2 becomes 3, and one of 0xFFE becomes 0xFFF.
      uint32_t version = static_cast<uint32_t>(between(rng, 0, 0xFFE));
      if (version >= 2) ++version;
      // Counted as quiet, so it adds to neither record that expect_junk_records checks.
      ++sent.quiet;
      return raw::datagram(server.current_key(), 0x9F38C000 | version, now, sequence, 0, wire::empty(5));
    }
    case 4: {  // the right magic word before random bytes
      auto d = random_bytes(rng, between(rng, 16, 1999));
      // The right magic word, with its top byte last as case 0 reads it, so only the sealed part
      // that follows fails to open.
      d[0] = 0x02, d[1] = 0xC0, d[2] = 0x38, d[3] = 0x9F;
      ++sent.crypto;
      return d;
    }
    default: {  // longer than the client's receive buffer: cut, then it does not open
      // Sizes start at 2001, above the 1999 that the other random kinds reach at most.
      auto d = random_bytes(rng, between(rng, 2001, 4000));
      d[0] = 0x02, d[1] = 0xC0, d[2] = 0x38, d[3] = 0x9F;
      ++sent.crypto;
      return d;
    }
  }
}

void expect_junk_records(const std::string& err, const JunkSent& sent, uint64_t dropped) {
  const Complaints c = complaints_in(err);
  auto count = [&](const char* text) {
    const auto it = c.records.find(text);
    return it == c.records.end() ? size_t{0} : it->second;
  };
  const size_t invalid = count(kInvalidPacket), crypto = count(kCryptoFailure);
  EXPECT_LE(invalid, sent.invalid_packet);
  EXPECT_LE(crypto, sent.crypto);
  // Each shortfall counts only when it is positive, so a kind recorded more often than sent adds
  // nothing here; with 20 and 30 sent and 18 and 30 recorded, 2 are missing, and the system's
  // drops must cover them.
  const size_t missing = (sent.invalid_packet - std::min(invalid, sent.invalid_packet)) +
                         (sent.crypto - std::min(crypto, sent.crypto));
  EXPECT_LE(missing, dropped) << "junk datagrams that were neither recorded nor dropped by the system";
}

Complaints complaints_in(const std::string& err) {
  Complaints c;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line)) {
    // Lines that start with "error: " are reports and are not searched for a level.
    if (line.rfind("error: ", 0) == 0) {
      c.reports.push_back(line);
      continue;
    }
    for (const char* level : {"] ERROR: ", "] WARN: "}) {
      const size_t at = line.find(level);
      if (at != std::string::npos) {
        // Skips the "] ", so "[x] ERROR: Invalid Packet" is counted under "ERROR: Invalid Packet";
        // ERROR is looked for first, and the break stops a second match on the same line.
        ++c.records[line.substr(at + 2)];  // "ERROR: text" or "WARN: text"
        break;
      }
    }
  }
  return c;
}

std::vector<std::string> unexpected(const Complaints& c, const std::vector<std::string>& allowed) {
  // Every report is unexpected; unexpected records follow, each written as its count, " x " and
  // its text.
  std::vector<std::string> out = c.reports;
  for (const auto& [text, n] : c.records) {
    bool ok = false;
    for (const auto& a : allowed) ok = ok || text == a;
    if (!ok) out.push_back(std::to_string(n) + " x " + text);
  }
  return out;
}

void expect_no_render_complaints(const ClientProcess& client) {
  const auto complaints = client.render_complaints();
  EXPECT_TRUE(complaints.empty()) << ::testing::PrintToString(complaints);
}

void show_client_output(const ClientProcess& client, bool failed) {
  if (failed) {
    const std::string err = client.err();
    std::cerr << "--- client stdout ---\n" << client.out() << "--- client stderr (last 8000 bytes) ---\n"
              << err.substr(err.size() > 8000 ? err.size() - 8000 : 0);
  }
  std::cout << "screenshots and output in " << client.folder() << "\n";
}

}  // namespace ostrel_client::e2e
