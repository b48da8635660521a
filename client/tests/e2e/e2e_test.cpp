// The real ostrel-client end to end: the program as a child process on the
// private test display (lavapipe, validation layer on and silent), the
// scripted test server as its peer, the sky pinned with libfaketime while
// the monotonic clock runs free. Keys and close requests come from outside
// (xdotool, a WM_DELETE_WINDOW message), as a player's would.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "client_process.hpp"
#include "server_thread.hpp"
#include "session_watch.hpp"
#include "x11_close.hpp"

namespace ostrel_client::e2e {
namespace {

using namespace std::chrono_literals;

// A bright day (sun 0 high, sun 1 below the horizon) and a night with both
// suns far below it, for the built-in checkpoint's bodies.
constexpr const char* kDay = "2024-06-01 00:50:00";
constexpr const char* kNight = "2024-06-01 12:50:00";

// The configuration of a run: records at info (or `level`), validation
// output at warnings, the generated assets, a small window, and the server.
std::string config_text(const ServerThread* server, const std::string& assets = OSTREL_CLIENT_ASSET_DIR,
                        const std::string& level = "info") {
  std::string text = "code_log_level = \"" + level + "\"\n";
  text += "[window]\nwidth = 640\nheight = 400\n";
  text += "[graphics.renderer]\nasset_path = \"" + assets + "\"\n";
  text += "vulkan_debug_output = true\nvulkan_log_level = \"warning\"\nfps_cap = 60\n";
  // The client's own values replace these.
  text += "app_name = \"configured\"\nmax_descriptor_sets = 99\n";
  if (server != nullptr) text += server->network_table();
  return text;
}

// A copy of the generated asset folder made of links, without `missing`.
std::string assets_without(const std::filesystem::path& folder, const std::string& missing) {
  namespace fs = std::filesystem;
  const fs::path source = OSTREL_CLIENT_ASSET_DIR;
  const fs::path target = folder / "assets";
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const fs::path rel = fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      fs::create_directories(target / rel);
    } else if (rel.generic_string() != missing) {
      fs::create_symlink(entry.path(), target / rel);
    }
  }
  return target.string();
}

class ClientEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override { show_client_output(client_, HasFailure()); }

  ClientProcess client_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(ClientEndToEnd, StartsUpTalksToTheServerTakesKeysAndQuitsOnLogoEscape) {
  ServerThread server;
  ASSERT_TRUE(client_.start({config_text(&server), kDay, {}}));
  ASSERT_TRUE(client_.wait_for_out("Press and release <LOGO>-Esc to quit (or close the window)\n"));
  const auto window = client_.window();
  ASSERT_TRUE(window) << "no window on " << display_name();

  // The handshake completes and the heartbeat follows the key agreement.
  EXPECT_TRUE(server.wait_for_handshake(kPatience));

  // F10 raises the bloom strength by 0.01.
  ASSERT_TRUE(xdotool(*window, "key F10"));
  EXPECT_TRUE(client_.wait_for_err("INFO: Bloom strength = 0.61\n"));

  // Logo+Escape quits in an orderly way; the server hears Shutdown.
  ASSERT_TRUE(xdotool(*window, "keydown super key Escape keyup super"));
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_TRUE(server.wait_for_shutdown());
  EXPECT_EQ(server.kinds().front(), kind_of(Kind::Init));

  // Standard output: the ambient line, then the quit hint, nothing else.
  const std::string out = client_.out();
  ASSERT_EQ(out.rfind("Max ambient is ", 0), 0u) << out;
  const size_t hint = out.find('\n') + 1;
  EXPECT_EQ(out.substr(hint), "Press and release <LOGO>-Esc to quit (or close the window)\n");

  // Standard error: the start-up records, the dump with the client's own
  // renderer values, no error.
  const std::string err = client_.err();
  EXPECT_NE(err.find("] INFO: ostrel-client starting up.\n"), std::string::npos);
  EXPECT_NE(err.find("] INFO: Config:\r\n"), std::string::npos);
  for (const char* line : {"    App name: Veshmir (ostrel-client)\n", "    App version: 0.9.0\n",
                           "    width: 640\n", "    height: 400\n", "    Allocated desc sets: 13\n",
                           "    Allocated desc for uniform buffers: 6\n",
                           "    Allocated desc for combined image samplers: 17\n"}) {
    EXPECT_NE(err.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(err.find("configured"), std::string::npos);
  EXPECT_EQ(err.find("error: "), std::string::npos);
  EXPECT_EQ(err.find("[ELIDED]") != std::string::npos, true);
  expect_no_render_complaints(client_);
}

TEST_F(ClientEndToEnd, AWindowCloseRequestQuits) {
  ServerThread server;
  ASSERT_TRUE(client_.start({config_text(&server), kNight, {}}));
  const auto window = client_.window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(server.wait_for_key_agreement(kPatience));
  ASSERT_TRUE(ostrel_render::testing::send_x11_close_request(*window));
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_TRUE(server.wait_for_shutdown());
  expect_no_render_complaints(client_);
}

// ---- failure paths ----

TEST_F(ClientEndToEnd, ABadConfigurationEndsStartUpWithStatusOne) {
  ASSERT_TRUE(client_.start({"code_log_level = \"loud\"\n", std::nullopt, {}}));
  EXPECT_EQ(client_.wait_exit(), 1);
  const std::string err = client_.err();
  EXPECT_EQ(err.rfind("error: Unable to load configuration\ncaused by: ", 0), 0u) << err;
  EXPECT_EQ(client_.out(), "");
}

TEST_F(ClientEndToEnd, AMissingFontOrTerrainFileEndsStartUpAfterTheAmbientLine) {
  for (const char* missing : {"fonts/Inconsolata-Regular.bin", "buffers/sample_terrain.raw.zst"}) {
    SCOPED_TRACE(missing);
    ClientProcess client(std::string("missing-") + std::filesystem::path(missing).stem().string());
    const std::string assets = assets_without(client.folder(), missing);
    ASSERT_TRUE(client.start({config_text(nullptr, assets), std::nullopt, {}}));
    EXPECT_EQ(client.wait_exit(), 1);
    EXPECT_EQ(client.out().rfind("Max ambient is ", 0), 0u) << client.out();
    EXPECT_EQ(client.out().find("Press and release"), std::string::npos);
    const std::string err = client.err();
    EXPECT_NE(err.find("error: "), std::string::npos) << err;
    EXPECT_EQ(err.find("Unable to load configuration"), std::string::npos);
  }
}

TEST_F(ClientEndToEnd, AMissingShaderIsReportedAndTheClientQuits) {
  ServerThread server;
  const std::string assets = assets_without(client_.folder(), "shaders/terrain.frag.spv");
  ASSERT_TRUE(client_.start({config_text(&server, assets), kDay, {}}));
  EXPECT_EQ(client_.wait_exit(), 0);
  const std::string err = client_.err();
  EXPECT_NE(err.find("error: "), std::string::npos) << err;
  EXPECT_NE(err.find("terrain.frag"), std::string::npos) << err;
  EXPECT_TRUE(server.wait_for_shutdown());
}

TEST_F(ClientEndToEnd, NoDisplayAtAllIsAFatalErrorOfTheMainThread) {
  ServerThread server;
  ASSERT_TRUE(client_.start({config_text(&server), std::nullopt,
                             {{"DISPLAY", ""},
                              {"WAYLAND_DISPLAY", ""},
                              {"SDL_VIDEODRIVER", ""},
                              // An empty WAYLAND_DISPLAY still means wayland-0 in the runtime
                              // folder, where a compositor of another test may be listening.
                              {"XDG_RUNTIME_DIR", "/nonexistent/ostrel-no-display"}}}));
  EXPECT_EQ(client_.wait_exit(), 101);
  const std::string err = client_.err();
  EXPECT_NE(err.find("thread 'main' stopped on a fatal error at "), std::string::npos) << err;
  EXPECT_NE(err.find("failed to create the window event loop"), std::string::npos) << err;
  EXPECT_EQ(client_.out().rfind("Max ambient is ", 0), 0u);
}

TEST_F(ClientEndToEnd, AVulkanInitializationFailureIsReportedWrappedAndTheClientQuits) {
  ServerThread server;
  ASSERT_TRUE(client_.start({config_text(&server), kDay, {{"OSTREL_QUEUE_LAYER_FAULT", "create_device"}}}));
  EXPECT_EQ(client_.wait_exit(), 0);
  const std::string err = client_.err();
  EXPECT_NE(err.find("error: Vulkan initialization (of something) failed. This is fatal.\n"
                     "caused by: VK_ERROR_INITIALIZATION_FAILED\n"),
            std::string::npos)
      << err;
  EXPECT_TRUE(server.wait_for_shutdown());
}

TEST_F(ClientEndToEnd, AFrameLoopErrorIsReportedAndTheWindowStaysUntilClosed) {
  ServerThread server;
  ASSERT_TRUE(client_.start({config_text(&server), kDay, {{"OSTREL_QUEUE_LAYER_FAULT", "present:3"}}}));
  const auto window = client_.window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(client_.wait_for_err("error: VK_ERROR_DEVICE_LOST\n"));
  // The client runs on without drawing; the input loop still answers.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(client_.running());
  ASSERT_TRUE(xdotool(*window, "key F10"));
  EXPECT_TRUE(client_.wait_for_err("INFO: Bloom strength = 0.61\n"));
  ASSERT_TRUE(ostrel_render::testing::send_x11_close_request(*window));
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_TRUE(server.wait_for_shutdown());
}

}  // namespace
}  // namespace ostrel_client::e2e
