// The real ostrel-client's frames by day and by night, read back from the
// private test display and checked by region statistics (the screenshot
// reader of the render test library), with the overlay's server-sync and date
// lines following the server. The sky is set as a server sets it: an
// OrbitSim checkpoint of the planetary system at the instant the pinned
// wall clock starts from.
//
// The window is a portrait 360 x 640: with the 60-degree horizontal field of
// view the player sees 45 degrees up and down, so that the red cube
// floating above the start position and the ground at the feet are both in
// view. Screenshots are saved as PNG files in the test's scratch folder
// (printed) for a person to look at.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

#include "client_process.hpp"
#include "ostrel/orbit/system.hpp"
#include "ostrel/render/testing/screenshot.hpp"
#include "server_thread.hpp"
#include "session_watch.hpp"
#include "x11_close.hpp"

namespace ostrel_client::e2e {
namespace {

using namespace std::chrono_literals;
using ostrel_render::testing::rightmost_at_least;

constexpr uint32_t kWidth = 360;
constexpr uint32_t kHeight = 640;

// Minutes after the instant the built-in checkpoint was due: a bright day
// with both suns behind the start view (sun 0 about 43 degrees up, sun 1
// about 33), and a deep night with both suns more than 75 degrees below the
// horizon.
constexpr std::chrono::minutes kDayOffset{1558};
constexpr std::chrono::minutes kNightOffset{1510};

// The built-in system stepped to `offset` after its checkpoint, and the UTC
// instant that is, as libfaketime's text.
struct Sky {
  ostrel_orbit::OrbitalSystem system;
  std::string utc;
};
Sky sky_after(std::chrono::minutes offset) {
  Sky sky{ostrel_orbit::OrbitalSystem::from_builtin_checkpoint(), {}};
  const ostrel_orbit::UtcTime t = *sky.system.due_time(sky.system.step_count) + offset;
  sky.system.set_time_source([t] { return t; });
  while (sky.system.catch_up() == 0) {
  }
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  sky.utc = text;
  return sky;
}

std::string rgb(const std::array<double, 3>& c) {
  return "(" + std::to_string(static_cast<int>(c[0])) + ", " + std::to_string(static_cast<int>(c[1])) + ", " +
         std::to_string(static_cast<int>(c[2])) + ")";
}

// A rectangle in fractions of the window.
Rect part(double x0, double y0, double x1, double y1) {
  return Rect{static_cast<int32_t>(x0 * kWidth), static_cast<int32_t>(y0 * kHeight),
              static_cast<int32_t>((x1 - x0) * kWidth), static_cast<int32_t>((y1 - y0) * kHeight)};
}

// Where the statistics overlay writes: the column at the top right (its
// fifteen lines, 190 pixels in), the server-sync line alone (baseline 292),
// and the date at the top left (baseline 55).
const Rect kStatsColumn{static_cast<int32_t>(kWidth) - 190, 8, 190, 292};
const Rect kSyncLine{static_cast<int32_t>(kWidth) - 190, 276, 190, 20};
const Rect kDateLine{0, 38, 200, 22};

class ClientScene : public ::testing::Test {
 protected:
  void TearDown() override { show_client_output(client_, HasFailure()); }

  void SetUp() override {
    if (OSTREL_E2E_SANITIZED) GTEST_SKIP() << "the sky is pinned with libfaketime, which the sanitizer tree cannot use";
  }

  // Starts the client with the wall clock at `utc` and waits for its window.
  void start(const ServerThread& server, const std::string& utc) {
    ASSERT_TRUE(client_.start({session_config(server, kWidth, kHeight), utc, {}}));
    const auto window = client_.window();
    ASSERT_TRUE(window) << "no window on " << display_name();
    window_ = *window;
  }

  // The window as it is now, cropped from the display; saved as <name>.png.
  std::optional<Screenshot> shot(const std::string& name) {
    return window_shot(window_, kWidth, kHeight, client_.folder(), name);
  }

  // Takes screenshots until `ready` holds for one (the first frames, the
  // first statistics, a change to come); the last one, or none at the
  // time-out.
  std::optional<Screenshot> shot_when(const std::string& name, const std::function<bool(const Screenshot&)>& ready,
                                      std::chrono::seconds timeout = kPatience) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      auto s = shot(name);
      if (!s) return std::nullopt;
      if (ready(*s)) return s;
      if (std::chrono::steady_clock::now() >= until || !client_.running()) {
        ADD_FAILURE() << name << ": the awaited picture did not come";
        return s;
      }
      std::this_thread::sleep_for(500ms);
    }
  }

  static bool statistics_drawn(const Screenshot& s) { return s.count_at_least(kStatsColumn, 150) > 200; }

  void synchronise(ServerThread& server, const Sky& sky) {
    ASSERT_TRUE(server.wait_for_key_agreement(kPatience));
    const auto body = checkpoint_of(sky.system, sky.system.step_count);
    server.with_server([&](ostrel_net::testing::ScriptedServer& s) { ASSERT_TRUE(s.send_orbit_sim(body)); });
    ASSERT_TRUE(client_.wait_for_err("INFO: Synchronized orbit sim\n"));
  }

  ClientProcess client_{::testing::UnitTest::GetInstance()->current_test_info()->name()};
  unsigned long window_ = 0;
};

TEST_F(ClientScene, ByDayTheGroundCubesPanelTextAndBehindThePlayerTheSuns) {
  ServerThread server;
  const Sky sky = sky_after(kDayOffset);
  start(server, sky.utc);
  synchronise(server, sky);

  // The start view: looking along +z over the lawn, the red cube ahead and
  // above, the horizon across the middle, the day sky above it, the chat
  // panel at the lower left, the title, notice and statistics.
  auto ahead = shot_when("day-ahead", statistics_drawn);
  ASSERT_TRUE(ahead);
  const auto cube = ahead->mean(part(0.47, 0.12, 0.53, 0.17));
  EXPECT_TRUE(cube[0] > 90 && cube[0] > 3 * cube[1] && cube[0] > 3 * cube[2]) << "red cube " << rgb(cube);
  const auto lawn = ahead->mean(part(0.55, 0.83, 0.95, 0.95));
  EXPECT_TRUE(lawn[1] > 20 && lawn[1] > lawn[0] && lawn[0] > lawn[2]) << "lit lawn " << rgb(lawn);
  const auto panel = ahead->mean(part(0.05, 0.83, 0.37, 0.95));
  EXPECT_TRUE(panel[2] > panel[1] && panel[2] > lawn[2] + 10) << "panel " << rgb(panel) << " over lawn " << rgb(lawn);
  // The horizon: the sky above it (no atmosphere is drawn: by day the suns'
  // glare darkens it to black), the lit ground below it.
  const auto sky_band = ahead->mean(part(0.05, 0.30, 0.45, 0.40));
  const auto below = ahead->mean(part(0.05, 0.50, 0.45, 0.60));
  EXPECT_LT(sky_band[0] + sky_band[1] + sky_band[2], 30.0) << "day sky " << rgb(sky_band);
  EXPECT_GT(below[1], sky_band[1] + 15) << "ground " << rgb(below) << " not below sky " << rgb(sky_band);
  EXPECT_GT(ahead->count_at_least(Rect{0, 0, 200, 40}, 150), 50u) << "title";
  EXPECT_GT(ahead->count_at_least(kStatsColumn, 150), 200u) << "statistics";

  // Turned around (D held for about half a turn): the two suns stand above
  // the horizon ahead, the brightest things in the picture.
  // Frames come slowly on the software rasteriser: wait for the new view.
  ASSERT_TRUE(xdotool(window_, "keydown d sleep 1.96 keyup d"));
  const Rect upper = part(0.0, 0.1, 0.45, 0.5);  // left of the statistics
  auto suns = shot_when("day-suns", [&](const Screenshot& s) { return changed_pixels(*ahead, s, upper) > 100; });
  ASSERT_TRUE(suns);
  std::this_thread::sleep_for(2s);
  suns = shot("day-suns");
  ASSERT_TRUE(suns);
  EXPECT_GT(suns->count_at_least(part(0.0, 0.05, 1.0, 0.45), 250), 4u) << "a sun";
  const auto ground = suns->mean(part(0.55, 0.83, 0.95, 0.95));
  EXPECT_GT(ground[1], 30.0) << "ground " << rgb(ground);

  // W held walks: the ground ahead moves (the lawn is dark by day, so a
  // smaller change of a pixel counts).
  ASSERT_TRUE(xdotool(window_, "keydown w sleep 1 keyup w"));
  const Rect near_ground = part(0.0, 0.55, 1.0, 0.8);
  auto walked = shot_when("day-walked",
                          [&](const Screenshot& s) { return changed_pixels(*suns, s, near_ground, 12) > 2000; });
  ASSERT_TRUE(walked);

  ASSERT_TRUE(xdotool(window_, "keydown super key Escape keyup super"));
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_TRUE(server.wait_for_shutdown());
  expect_no_render_complaints(client_);
}

TEST_F(ClientScene, ByNightStarsAndTheGalaxy) {
  ServerThread server;
  const Sky sky = sky_after(kNightOffset);
  start(server, sky.utc);
  synchronise(server, sky);
  auto night = shot_when("night", statistics_drawn);
  ASSERT_TRUE(night);
  const Rect sky_part = part(0.0, 0.2, 1.0, 0.48);
  // Dark on the whole, with stars: small bright points.
  const auto mean = night->mean(sky_part);
  EXPECT_LT(mean[0] + mean[1] + mean[2], 3 * 60.0) << "night sky " << rgb(mean);
  EXPECT_GT(night->count_at_least(sky_part, 120), 5u) << "stars";
  EXPECT_LT(night->count_at_least(sky_part, 120), static_cast<size_t>(sky_part.width * sky_part.height / 10));
  // The galaxy's glow: the sky is not black throughout.
  EXPECT_GT(night->count_at_least(sky_part, 12), 200u) << "galaxy";
  // The ground lies in the dark.
  const auto ground = night->mean(part(0.55, 0.83, 0.95, 0.95));
  EXPECT_LT(ground[1], 40.0) << "ground " << rgb(ground);

  ASSERT_TRUE(ostrel_render::testing::send_x11_close_request(window_));
  EXPECT_EQ(client_.wait_exit(), 0);
  EXPECT_TRUE(server.wait_for_shutdown());
  expect_no_render_complaints(client_);
}

// The overlay follows the server: the sync line shows 999999 ms until the
// handshake gives the first clock-offset estimate, then a few milliseconds
// (a shorter line); an OrbitSim checkpoint rewrites the date line. The
// statistics are rewritten every 60 frames, which on the software
// rasteriser of a busy machine can take a minute or more: the handshake and
// the checkpoint come together so that one rewrite shows both.
TEST_F(ClientScene, TheOverlayFollowsTheServer) {
  ServerThread server(/*answer_inits=*/false);
  const Sky sky = sky_after(kNightOffset);
  start(server, sky.utc);
  auto before = shot_when("overlay-before", statistics_drawn);
  ASSERT_TRUE(before);
  const auto wide = rightmost_at_least(*before, kSyncLine, 150);
  ASSERT_TRUE(wide) << "no server-sync line";

  server.with_server([](ostrel_net::testing::ScriptedServer& s) {
    for (const auto& r : s.received()) {
      if (r.kind() == kind_of(Kind::Init)) {
        s.answer_init(r);
        return;
      }
    }
    ADD_FAILURE() << "no Init arrived";
  });
  ASSERT_TRUE(server.wait_for_key_agreement(kPatience));
  const auto body = checkpoint_of(sky.system, sky.system.step_count);
  server.with_server([&](ostrel_net::testing::ScriptedServer& s) { ASSERT_TRUE(s.send_orbit_sim(body)); });
  ASSERT_TRUE(client_.wait_for_err("INFO: Synchronized orbit sim\n"));

  auto after = shot_when(
      "overlay-after",
      [&](const Screenshot& s) {
        const auto right = rightmost_at_least(s, kSyncLine, 150);
        return right && *right < *wide - 20;
      },
      std::chrono::seconds(300));
  ASSERT_TRUE(after);
  EXPECT_GT(changed_pixels(*before, *after, kDateLine), 20u) << "the date line did not change";

  ASSERT_TRUE(ostrel_render::testing::send_x11_close_request(window_));
  EXPECT_EQ(client_.wait_exit(), 0);
  expect_no_render_complaints(client_);
}

}  // namespace
}  // namespace ostrel_client::e2e
