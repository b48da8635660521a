// What the session tests watch of the running client from outside, and
// what they send it: the configuration of a session with the test server,
// the process's resident memory and thread count from /proc, the frames it
// has shown (counted by the queue layer), its window read back from the
// display, checkpoints of a system (one due on the real clock among them),
// junk datagrams of every kind a stranger or a broken server can send with
// the error record each must cause, the check that standard error holds no
// warning or error beyond the expected ones and that the render library
// made no complaint, and the client's output after a failed test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "client_process.hpp"
#include "ostrel/orbit/system.hpp"
#include "ostrel/render/testing/screenshot.hpp"
#include "scripted_server.hpp"
#include "server_thread.hpp"

namespace ostrel_client::e2e {

using ostrel_render::testing::Rect;
using ostrel_render::testing::Screenshot;

// The configuration of a session with `server`: records at info, the
// validation layer's output at warnings, the generated assets, a window of
// `width` x `height` and frames capped at 60 a second.
std::string session_config(const ServerThread& server, uint32_t width, uint32_t height);

// One reading of /proc/<pid>/status.
struct ProcessSample {
  uint64_t rss_kib = 0;  // VmRSS
  uint32_t threads = 0;  // Threads
};
std::optional<ProcessSample> sample_process(pid_t pid);

// Datagrams the system dropped for the process's UDP socket connected to
// 127.0.0.1:`peer_port` because its receive queue was full (the "drops"
// column of /proc/<pid>/net/udp); none when no such socket is listed.
std::optional<uint64_t> udp_drops(pid_t pid, uint16_t peer_port);

// The environment entry that makes the queue layer count the presents of the
// client into `file`, and the count read back (0 before the first present).
std::pair<std::string, std::string> count_presents_into(const std::filesystem::path& file);
uint64_t presents_counted(const std::filesystem::path& file);

// The window (`width` x `height`, found by xdotool) cut from the display and
// saved as <folder>/<name>.png; none with a test failure added when the
// capture fails.
std::optional<ostrel_render::testing::Screenshot> window_shot(unsigned long window, uint32_t width, uint32_t height,
                                                       const std::filesystem::path& folder, const std::string& name);

// Pixels of a rectangle with a channel that differs by more than `by`
// between two pictures of the same size.
size_t changed_pixels(const ostrel_render::testing::Screenshot& a, const ostrel_render::testing::Screenshot& b,
                      ostrel_render::testing::Rect r, int by = 40);

// The statistics column at the top right of a window `width` wide (fifteen
// lines, 190 pixels in from the right edge).
ostrel_render::testing::Rect statistics_column(uint32_t width);

// The OrbitSim body a server sends of `system`: its bodies' positions and
// velocities and its date, stamped with `step`.
std::vector<uint8_t> checkpoint_of(const ostrel_orbit::OrbitalSystem& system, uint64_t step);

// An OrbitSim checkpoint body that a server could send now: the built-in
// bodies with the step that falls due on the real clock a moment before
// now plus `ahead`, so that the client accepts it and has at most a few
// steps to take to the present.
std::vector<uint8_t> checkpoint_due_now(std::chrono::milliseconds ahead = std::chrono::milliseconds(0));

// The ERROR records the client writes once per junk datagram it receives.
inline constexpr const char* kInvalidPacket = "ERROR: Invalid Packet";
inline constexpr const char* kCryptoFailure = "ERROR: cryptographic operation failed";

// Junk datagrams and the records they are due to cause once received.
struct JunkSent {
  size_t invalid_packet = 0;  // no magic word or a foreign one
  size_t crypto = 0;          // right magic word, does not open
  size_t quiet = 0;           // another protocol version: dropped quietly
  size_t total() const { return invalid_packet + crypto + quiet; }
  void add(const JunkSent& o) {
    invalid_packet += o.invalid_packet;
    crypto += o.crypto;
    quiet += o.quiet;
  }
};

// A junk datagram of kind `index` modulo the number of kinds: random bytes
// of a random size with a foreign magic word, 0 to 3 bytes, a Heartbeat
// sealed under a random key, a Heartbeat sealed with another version's
// magic word, the right magic word before random bytes, an oversized
// datagram; `sent` counts it.
std::vector<uint8_t> junk_datagram(ostrel_net::testing::ScriptedServer& server, std::mt19937& rng, size_t index,
                                   JunkSent& sent);
inline constexpr size_t kJunkKinds = 6;

// Checks the junk records of standard error against what was sent: never
// more of a kind than was sent of it, and every missing one dropped by the
// system before the client could read it (`dropped`, counted over all
// datagrams, genuine or not, so only an upper bound for the junk).
void expect_junk_records(const std::string& err, const JunkSent& sent, uint64_t dropped);

// The WARN and ERROR records in `err` ("ERROR: " or "WARN: " and the text,
// without the target and source line) counted by text, and the error
// reports ("error: " lines).
struct Complaints {
  std::map<std::string, size_t> records;
  std::vector<std::string> reports;
};
Complaints complaints_in(const std::string& err);
// The records whose text is not one of `allowed`, and every report, as one
// printable list; empty when there is none.
std::vector<std::string> unexpected(const Complaints& c, const std::vector<std::string>& allowed);

// The client's records of the render library at WARN or ERROR (the
// validation layer's reports among them) fail the test.
void expect_no_render_complaints(const ClientProcess& client);

// After a test: when it failed, the client's standard output and the tail of
// its standard error (which holds a line per junk datagram) go to the test's
// log; where its screenshots and output are is said in every case.
void show_client_output(const ClientProcess& client, bool failed);

}  // namespace ostrel_client::e2e
