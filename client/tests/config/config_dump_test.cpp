// The configuration dump written at start-up, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "ostrel/client/config/config.hpp"
#include "ostrel/render/testing/config_listing.hpp"

namespace ostrel_client {
namespace {

using ostrel_render::testing::FailingSink;
using ostrel_render::testing::kDefaultConfigListing;
using ostrel_render::testing::listing_of;

// Parses config text and marks the test failed on error. It then returns the defaults, so the
// listing comparison that follows still runs and shows the difference.
ClientConfig from(const std::string& text) {
  auto r = ClientConfig::from_text(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
  return r.ok() ? std::move(r).value() : ClientConfig{};
}

// A renderer listing with `layers` (one line each) under its layer title.
std::string with_layers(std::string listing, const std::string& layers) {
  // Finds the renderer listing's layer title, which is indented four spaces, and inserts the given
  // lines directly after it. If the title is absent, the expectation fails and the listing is
  // returned unchanged.
  const std::string title = "    Vulkan log layers:\n";
  const size_t at = listing.find(title);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) listing.insert(at + title.size(), layers);
  return listing;
}

// The full default dump in order: the three top-level keys, then the window, graphics, renderer
// and network tables. The renderer section is the shared default listing, and the public key is
// printed as [ELIDED] instead of its bytes.
TEST(ConfigDump, Defaults) {
  EXPECT_EQ(listing_of(ClientConfig{}),
            "  code_log_level: Warn\n"
            "  code_log_fileline: true\n"
            "  code_log_detailed_errors: false\n"
            "  window:\n"
            "    fullscreen: false\n"
            "    width: 1280\n"
            "    height: 720\n"
            "    screen_number: 0\n"
            "  graphics:\n"
            "    Star Pixelation: SubPixel\n"
            "    Force Exposure: None\n"
            "  renderer:\n" +
                kDefaultConfigListing +
                "  network:\n"
                "    server public key: [ELIDED]\n"
                "    server socket addr: 127.0.0.1:5555\n"
                "    connect on startup: false\n"
                "    packet message buffer size: 16\n");
}

// Each table gets one changed key, and only the matching lines in the listing may differ from the
// defaults.
TEST(ConfigDump, OneKeyOfEachTableChanged) {
  const ClientConfig config = from(
      "code_log_level = 'info'\n"
      "[window]\n"
      "width = 1920\n"
      "[graphics]\n"
      "force_exposure = 'Day'\n"
      "[graphics.renderer]\n"
      "vulkan_layers = ['VK_LAYER_KHRONOS_validation', 'VK_LAYER_MESA_overlay']\n"
      "[network]\n"
      "server_socket_addr = '[2001:db8::7]:7777'\n"
      "server_public_key = [9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, "
      "9, 9, 9]\n");
  // An IPv6 server address is printed inside brackets, and each Vulkan layer appears on its own
  // line indented six spaces under the layer title.
  EXPECT_EQ(listing_of(config),
            "  code_log_level: Info\n"
            "  code_log_fileline: true\n"
            "  code_log_detailed_errors: false\n"
            "  window:\n"
            "    fullscreen: false\n"
            "    width: 1920\n"
            "    height: 720\n"
            "    screen_number: 0\n"
            "  graphics:\n"
            "    Star Pixelation: SubPixel\n"
            "    Force Exposure: Day\n"
            "  renderer:\n" +
                with_layers(kDefaultConfigListing, "      VK_LAYER_KHRONOS_validation\n"
                                                   "      VK_LAYER_MESA_overlay\n") +
                "  network:\n"
                "    server public key: [ELIDED]\n"
                "    server socket addr: [2001:db8::7]:7777\n"
                "    connect on startup: false\n"
                "    packet message buffer size: 16\n");
}

TEST(ConfigDump, FullscreenHidesTheSize) {
  // With fullscreen set, the width and height lines are left out, but screen_number is still
  // listed.
  const ClientConfig config = from("[window]\nfullscreen = true\nwidth = 3000\nheight = 2000\nscreen_number = 2\n");
  const std::string text = listing_of(config);
  EXPECT_NE(text.find("  window:\n    fullscreen: true\n    screen_number: 2\n  graphics:\n"), std::string::npos);
  // The width 3000 must appear nowhere in the listing, not even elsewhere in the text.
  EXPECT_EQ(text.find("3000"), std::string::npos);
}

TEST(ConfigDump, EnumerationsShowDisplayNames) {
  const ClientConfig config = from(
      "code_log_level = 'trace'\ncode_log_fileline = false\ncode_log_detailed_errors = true\n"
      "[graphics]\nstar_pixelation = 'SinglePixel'\nforce_exposure = 'Night'\n"
      "[graphics.renderer]\nvulkan_log_level = 'performance_warning'\ntonemapper = 'Clamp'\n"
      "[network]\nconnect_on_startup = true\npacket_message_buffer_size = 0\n");
  const std::string text = listing_of(config);
  // Using rfind with position 0 tests for a prefix, so the listing must begin with these three
  // lines.
  EXPECT_EQ(text.rfind("  code_log_level: Trace\n  code_log_fileline: false\n  code_log_detailed_errors: true\n", 0),
            0u);
  EXPECT_NE(text.find("    Star Pixelation: SinglePixel\n    Force Exposure: Night\n"), std::string::npos);
  // The file spells the value 'performance_warning', but the dump shows the display name
  // PerformanceWarning.
  EXPECT_NE(text.find("    Vulkan log level: PerformanceWarning\n"), std::string::npos);
  EXPECT_NE(text.find("    Tone mapper: Clamp\n"), std::string::npos);
  EXPECT_NE(text.find("    connect on startup: true\n    packet message buffer size: 0\n"), std::string::npos);
}

// The sink keeps six one-line writes and then fails. That covers the three top-level lines, the
// window title, fullscreen and width, so the dump stops before height.
TEST(ConfigDump, FirstFailedWriteStopsTheDump) {
  // 3 top-level lines, then the window title and four window lines.
  FailingSink sink(6);
  EXPECT_TRUE(ClientConfig{}.display(sink).is_err());
  EXPECT_EQ(sink.text(),
            "  code_log_level: Warn\n  code_log_fileline: true\n  code_log_detailed_errors: false\n"
            "  window:\n    fullscreen: false\n    width: 1280\n");
  // A failure inside the renderer listing ends the dump there too.
  FailingSink late(13);
  // Thirteen writes cover the top level (3), window (1+3 with fullscreen off), graphics (1+2), the
  // renderer title and its first line.
  EXPECT_TRUE(ClientConfig{}.display(late).is_err());
  const std::string tail = "  renderer:\n    App name: Unspecified\n";
  ASSERT_GE(late.text().size(), tail.size());
  // Only the tail is compared, to show that the last accepted line was the renderer's first and
  // nothing was written after the failure.
  EXPECT_EQ(late.text().substr(late.text().size() - tail.size()), tail);
}

}  // namespace
}  // namespace ostrel_client
