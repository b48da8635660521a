// The program's ways out while its network thread still runs: no display at
// all (a fatal error of the main thread, status 101) and a window that
// cannot be made (a start-up failure, status 1). Its server floods it from
// its Init on with datagrams the network thread must open, check and log,
// so that the thread is busy in the crypto library and the logger while the
// process ends. The process must end with its status every time, never on a
// signal; each case is run many times over.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "client_process.hpp"
#include "scripted_server.hpp"
#include "server_thread.hpp"
#include "session_watch.hpp"

namespace ostrel_client::e2e {
namespace {

// The client's server, hostile: it does not answer the client's Init but
// floods it, from that Init on and as fast as it can send, with InitAcks
// sealed under the pre-agreement key whose signature answers nothing. The
// client opens each one and checks its signature (the crypto library at
// work on the network thread), logs the failure and goes on waiting.
class InitAckFlood {
 public:
  InitAckFlood() : server_(kServerSeed, std::chrono::minutes(5)) {
    server_.set_answer_inits(false);
    network_table_ = network_table_of(server_);
    thread_ = std::thread([this] { run(); });
  }
  ~InitAckFlood() {
    stop_ = true;
    thread_.join();
  }
  InitAckFlood(const InitAckFlood&) = delete;
  InitAckFlood& operator=(const InitAckFlood&) = delete;

  const std::string& network_table() const { return network_table_; }

 private:
  void run() {
    while (!stop_ && !server_.expect(kind_of(Kind::Init), 20)) {
    }
    // Kind index, then the server's ephemeral key and the two signature
    // halves: 96 bytes no key signed.
    std::vector<uint8_t> init_ack = ostrel_net::testing::wire::empty(kind_of(Kind::InitAck));
    init_ack.resize(init_ack.size() + 96, 0x5A);
    std::vector<std::vector<uint8_t>> batch;
    for (int i = 0; i < 32; ++i) batch.push_back(server_.seal(init_ack, 0, server_.now_ms()));
    while (!stop_) (void)server_.send_raw_many(batch);
  }

  ostrel_net::testing::ScriptedServer server_;
  std::string network_table_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct EarlyEndCase {
  const char* name;
  std::map<std::string, std::string> env;
  int status;
  const char* report;
  // Whether the flood must have reached the network thread (its error
  // records stand in standard error) in at least one run. Without a display
  // the process ends within moments of its Init, so it does in a few runs
  // only, and in some sets of runs in none.
  bool flood_seen;
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) { *os << c.name; }

class ClientEarlyEnd : public ::testing::TestWithParam<EarlyEndCase> {};

// Enough runs that a process torn down under its running network thread
// dies on a signal in some of them.
constexpr int kRuns = 30;

TEST_P(ClientEarlyEnd, EndsWithItsStatusWhileTheNetworkThreadIsBusy) {
  const EarlyEndCase& c = GetParam();
  // Runs in which the network thread was seen at work on the flood.
  int flooded = 0;
  int run = 0;
  for (; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    InitAckFlood flood;
    ClientProcess client(std::string(c.name) + "-" + std::to_string(run));
    std::string config = "code_log_level = \"info\"\n[window]\nwidth = 320\nheight = 200\n";
    config += "[graphics.renderer]\nasset_path = \"" OSTREL_CLIENT_ASSET_DIR "\"\n";
    config += flood.network_table();
    ASSERT_TRUE(client.start({config, std::nullopt, c.env}));
    // None when it ended on a signal (or did not end).
    EXPECT_EQ(client.wait_exit(), std::optional<int>(c.status));
    EXPECT_NE(client.err().find(c.report), std::string::npos) << client.err();
    if (client.err().find("ERROR: Remote failed challenge") != std::string::npos) ++flooded;
    if (::testing::Test::HasFailure()) {
      show_client_output(client, true);
      break;
    }
  }
  std::printf("the flood reached the network thread in %d of %d runs\n", flooded, run);
  if (c.flood_seen) {
    EXPECT_GT(flooded, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClientEarlyEnd,
    ::testing::Values(
        EarlyEndCase{"NoDisplay",
                     {{"DISPLAY", ""},
                      {"WAYLAND_DISPLAY", ""},
                      {"SDL_VIDEODRIVER", ""},
                      // An empty WAYLAND_DISPLAY still means wayland-0 in the
                      // runtime folder, where a compositor may be listening.
                      {"XDG_RUNTIME_DIR", "/nonexistent/ostrel-no-display"}},
                     101, "thread 'main' stopped on a fatal error at ", false},
        // The display is there, but the window's visual is one it does not
        // have: the window library cannot make the window.
        EarlyEndCase{"NoWindow", {{"SDL_VIDEO_X11_WINDOW_VISUALID", "0x7fffffff"}}, 1,
                     "error: window creation failed", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ostrel_client::e2e
