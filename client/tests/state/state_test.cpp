/*
 * Checks State::create: the start value of every shared part, the single max-ambient line it
 * prints to standard output, shared flags that stay usable after the State is gone, and the order
 * of the loading steps. That order shows in which error comes back when the terrain is missing
 * while the font atlases are broken. Descriptor counts taken before and after a failed create show
 * that everything it opened was released.
 */
#include "ostrel/client/state/state.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel/client/state/fonts.hpp"
#include "state/state_test_support.hpp"

namespace ostrel_client {
namespace {

using testing_support::ScratchDir;
using testing_support::StdoutCapture;

// The directory iterator's own open descriptor is counted too. It is counted the same way on every
// call, so only the difference between two counts means anything.
size_t open_descriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Only the asset path is set; every other setting keeps its default.
ClientConfig config_for(const std::filesystem::path& assets) {
  ClientConfig c;
  c.graphics.renderer.asset_path = assets;
  return c;
}

// The line is built from the built-in orbit with no forced exposure. A test that forces Day
// exposure still expects this same line, so the printed value does not follow the forced setting.
std::string expected_max_ambient_line() {
  return lighting::max_ambient_line(
      lighting::max_ambient(SkyState::from_builtin_checkpoint(ForceExposure::None).orbit));
}

TEST(StateCreate, EveryPartWithItsStartValues) {
  ClientConfig config = config_for(testing_support::generated_assets());
  config.window.width = 1920;
  config.window.height = 1080;
  config.window.fullscreen = true;  // the camera still takes the table's size
  config.graphics.force_exposure = ForceExposure::Day;

  // The clock is read before create starts, so the State's start_time must come at or after it.
  const auto before = std::chrono::steady_clock::now();
  StdoutCapture out;
  auto created = State::create(config);
  const std::string printed = out.text();
  const auto after = std::chrono::steady_clock::now();
  ASSERT_TRUE(created.ok()) << created.error().display();
  const State& s = **created;

  // The whole captured output is compared, so the line must appear exactly once and nothing else
  // may be printed.
  EXPECT_EQ(printed, expected_max_ambient_line());  // once, on standard output

  EXPECT_LE(before, s.start_time);
  ASSERT_TRUE(s.quit && s.resized && s.random);
  EXPECT_FALSE(s.quit->load());
  EXPECT_FALSE(s.resized->load());
  // The two shared flags are compared as handles, so quit and resized must be separate flags and
  // not one flag shared twice.
  EXPECT_NE(s.quit, s.resized);
  EXPECT_FALSE(s.packet_queue.pop().has_value());
  EXPECT_GE(s.packet_queue.readiness_fd(), 0);

  {
    auto m = s.motion.read();
    // The second clock reading, after the flags and the queue.
    EXPECT_LE(s.start_time, m->last_update);
    EXPECT_LE(m->last_update, after);
    EXPECT_EQ(m->x, 0.0f);
    EXPECT_EQ(m->y, 0.0f);
    EXPECT_EQ(m->z, 0.0f);
    EXPECT_EQ(m->pitch, 0.0f);
    EXPECT_EQ(m->yaw, 0.0f);
    EXPECT_EQ(m->keys, 0);
  }
  {
    auto c = s.camera.read();
    EXPECT_EQ(c->fov, 1.0471976f);
    EXPECT_EQ(c->width, 1920u);
    EXPECT_EQ(c->height, 1080u);
    EXPECT_EQ(c->view, Mat4f::identity());
    EXPECT_EQ(c->inverse_view, Mat4f::identity());
    // Every frustum plane starts at the same value.
    for (const FrustumPlane& p : c->frustum) EXPECT_EQ(p, (FrustumPlane{0.0f, 0.0f, 1.0f, 0.0f}));
  }
  {
    auto o = s.orbit.read();
    EXPECT_FALSE(o->synchronized);
    EXPECT_EQ(o->force_exposure, ForceExposure::Day);
    // The orbit must match a fresh built-in checkpoint in both step count and date.
    auto builtin = ostrel_orbit::OrbitalSystem::from_builtin_checkpoint();
    EXPECT_EQ(o->orbit.step_count, builtin.step_count);
    EXPECT_EQ(o->orbit.date, builtin.date);
    // Forcing Day exposure gives an exposure of 100.
    EXPECT_EQ(lighting::exposure(*o), 100.0f);
  }
  EXPECT_EQ(s.terrain.data().size(), Terrain::GRID_BYTES);
  EXPECT_EQ(*s.effects.read(), (RenderTuning{0.6f, 0.35f, 0.0f}));
  {
    auto t = s.ui_text.read();
    EXPECT_TRUE(t->lines.empty());
    EXPECT_EQ(t->next_id, 0u);
    // The table starts empty and already marked dirty.
    EXPECT_TRUE(t->dirty);
    // Atlases sit in the order of kFontNames, one per font.
    for (size_t f = 0; f < kFontCount; ++f) EXPECT_EQ(t->fonts[f].font_name, fonts::kFontNames[f]);
  }
  {
    auto st = s.status.read();
    EXPECT_EQ(st->white_level, 0.0f);
    EXPECT_EQ(st->ambient, 0.0f);
    EXPECT_EQ(st->server_sync_ms, 999999u);
    EXPECT_EQ(st->date, (ostrel_orbit::AlbednaDate{250, 0, 0.0f}));
  }
  // Every lock is its own: holding all six at once blocks nothing.
  auto a = s.motion.write();
  auto b = s.camera.write();
  auto c = s.orbit.write();
  auto d = s.effects.write();
  auto e = s.ui_text.write();
  auto f = s.status.write();
}

TEST(StateCreate, TheFlagsOutliveTheState) {
  ostrel_render::SharedFlag quit;
  {
    StdoutCapture quiet;
    auto s = State::create(config_for(testing_support::generated_assets()));
    ASSERT_TRUE(s.ok());
    // Copying the flag gives the test its own handle, which keeps the flag alive after the State
    // is destroyed at the end of this scope.
    quit = (*s)->quit;  // the renderer keeps its own handle
  }
  // The State is gone by now, yet the flag can still be stored and loaded.
  quit->store(true);
  EXPECT_TRUE(quit->load());
}

TEST(StateCreate, AMissingTerrainFailsAfterTheLineAndBeforeTheFonts) {
  ScratchDir dir("state_no_terrain");
  // Broken atlases too: had they been read first, theirs would be the error.
  for (auto name : fonts::kFontNames) dir.write("fonts/" + std::string(name) + ".bin", {1, 2, 3});
  // The count is taken after the scratch files are written and their streams closed, so only what
  // create opens can change it.
  const size_t fds = open_descriptors();
  {
    StdoutCapture out;
    auto s = State::create(config_for(dir.path()));
    // The max-ambient line is printed even though create fails, so printing comes before the
    // terrain is loaded.
    EXPECT_EQ(out.text(), expected_max_ambient_line());
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind().tag(), ClientErrorKind::Tag::Io);
    EXPECT_EQ(s.error().display(), "No such file or directory (os error 2)");
  }
  EXPECT_EQ(open_descriptors(), fds);  // the queue's readiness descriptor was released
}

TEST(StateCreate, AFontErrorIsReturnedUnchangedAndReleasesTheRest) {
  ScratchDir dir("state_bad_font");
  // Only the terrain and three of the four atlases are copied; the Planewalker atlas is left out.
  dir.copy_generated("buffers/sample_terrain.raw.zst");
  for (auto name : {"Gudea-Regular", "Inconsolata-Regular", "NotoSerif-LightItalic"}) {
    dir.copy_generated("fonts/" + std::string(name) + ".bin");
  }
  const size_t fds = open_descriptors();
  {
    StdoutCapture quiet;
    // The missing atlas gives an Io error, the same text as the missing terrain in the test above.
    auto missing = State::create(config_for(dir.path()));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind().tag(), ClientErrorKind::Tag::Io);
    EXPECT_EQ(missing.error().display(), "No such file or directory (os error 2)");
  }
  // A short Planewalker atlas is written, so the next create fails as a Serialization error rather
  // than as a missing file.
  dir.write("fonts/Planewalker.bin", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF});
  {
    StdoutCapture quiet;
    auto bad = State::create(config_for(dir.path()));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().kind().tag(), ClientErrorKind::Tag::Serialization);
    EXPECT_EQ(bad.error().display(), "io error: failed to fill whole buffer");
  }
  // Both failed creates released every descriptor they opened, the queue's included.
  EXPECT_EQ(open_descriptors(), fds);
}

}  // namespace
}  // namespace ostrel_client
