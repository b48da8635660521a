// The statistics overlay and the text plug-in on the real renderer (lavapipe
// under Xvfb, validation layer on): the five fixed lines and the statistics
// column drawn into the ui pass and read back from screenshots, the layout
// after a resize, and the construction errors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/client/state/fonts.hpp"
#include "ostrel/client/plugins/stats.hpp"
#include "ostrel/client/plugins/text.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/client/startup.hpp"
#include "text_rig.hpp"

namespace ostrel_client {
namespace {

namespace fs = std::filesystem;
using text_rig::Rect;
using text_rig::Rig;
using text_rig::Screenshot;

// A channel at least this bright is text: the empty scene stays far below.
constexpr uint8_t kTextLevel = 96;

class TextDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Any validation message fails the test.
    for (const auto& r : capture_.records()) {
      if (r.target.rfind("ostrel_render::renderer::setup", 0) == 0 && r.level <= ostrel::log::Level::Warn) {
        ADD_FAILURE() << "validation: " << r.message;
      }
    }
  }

  // The rig with the fixed lines placed and the statistics and text
  // plug-ins added in drawing order.
  std::unique_ptr<Rig> make(uint32_t width, uint32_t height) {
    std::string error;
    auto rig = Rig::create(width, height, error);
    EXPECT_TRUE(rig) << error;
    if (!rig) return nullptr;
    ostrel_client::place_fixed_lines(*rig->state(), "0.9.0-0123abcd");
    rig->renderer().add_plugin(StatsPlugin::create(rig->state()));
    auto text = TextPlugin::create(rig->renderer(), rig->state());
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().display());
    if (!text.ok()) return nullptr;
    text_ = text.value().get();
    rig->renderer().add_plugin(std::move(text).value());
    return rig;
  }

  // A screenshot of the window alone.
  std::optional<Screenshot> shot(const Rig& rig, const std::string& name, uint32_t width, uint32_t height) {
    std::string error;
    const auto [x, y] = rig.window_origin();
    auto image = ostrel_render::testing::take_screenshot(fs::path("screenshots") / name, error,
                                                 Rect{x, y, static_cast<int32_t>(width), static_cast<int32_t>(height)});
    EXPECT_TRUE(image) << error;
    return image;
  }

  ostrel_render::testing::LogCapture capture_;
  TextPlugin* text_ = nullptr;
};

TEST_F(TextDeviceTest, FixedLinesAndTheStatisticsColumnAreDrawn) {
  constexpr uint32_t W = 640, H = 480;
  auto rig = make(W, H);
  ASSERT_TRUE(rig);
  // Nothing is laid out before the first update.
  EXPECT_EQ(text_->vertex_count(), 0u);

  std::optional<Screenshot> image;
  auto result = rig->run([&](int frame) {
    if (frame == 30) image = shot(*rig, "text_overlay.png", W, H);
    return frame < 31;
  });
  ASSERT_TRUE(result.ok()) << result.error().display();
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, W);
  ASSERT_EQ(image->height, H);

  // Every line of the table is in the mapped buffer, back to back in the
  // table's order: 21 lines.
  std::vector<TextVertex> expected;
  {
    const auto table = rig->state()->ui_text.read();
    EXPECT_EQ(table->lines.size(), 21u);
    for (const auto& [id, line] : table->lines) {
      const auto v = text_->layout_line(line);
      expected.insert(expected.end(), v.begin(), v.end());
    }
    EXPECT_FALSE(table->dirty);
  }
  ASSERT_EQ(text_->vertex_count(), expected.size());
  EXPECT_GT(expected.size(), 300u * 6u);
  const ostrel_render::Buffer& buffer = text_->vertex_buffer();
  EXPECT_GE(buffer.size(), uint64_t{kTextVertexCapacity} * sizeof(TextVertex));
  ASSERT_NE(buffer.block().host_ptr(), nullptr);
  EXPECT_EQ(std::memcmp(buffer.block().host_ptr(), expected.data(), expected.size() * sizeof(TextVertex)), 0);

  // Title at the top left (size 32, baseline 28), version at the bottom
  // right (115 pixels in, baseline 5 up), the statistics column 190 pixels
  // in from the right edge, the date below the title.
  const Rect title{8, 0, 240, 40};
  const Rect version{static_cast<int32_t>(W) - 118, static_cast<int32_t>(H) - 16, 118, 16};
  const Rect stats{static_cast<int32_t>(W) - 192, 6, 192, 292};
  const Rect date{8, 40, 200, 20};
  const Rect empty{120, 140, 300, 180};
  EXPECT_GT(image->count_at_least(title, kTextLevel), 150u);
  EXPECT_GT(image->count_at_least(version, kTextLevel), 40u);
  EXPECT_GT(image->count_at_least(stats, kTextLevel), 1500u);
  EXPECT_GT(image->count_at_least(date, kTextLevel), 60u);
  EXPECT_EQ(image->count_at_least(empty, kTextLevel), 0u);
  // The column's text starts at its pen, not before it (below the notice).
  EXPECT_EQ(image->count_at_least(Rect{static_cast<int32_t>(W) - 260, 26, 66, 272}, kTextLevel), 0u);
  const auto stats_mean = image->mean(stats);
  const auto empty_mean = image->mean(empty);
  EXPECT_GT(stats_mean[0] + stats_mean[1] + stats_mean[2], empty_mean[0] + empty_mean[1] + empty_mean[2] + 15.0);
}

TEST_F(TextDeviceTest, AfterAResizeTheVersionKeepsItsDistanceFromTheRightEdge) {
  constexpr uint32_t W0 = 640, H0 = 480, W1 = 800, H1 = 420;
  auto rig = make(W0, H0);
  ASSERT_TRUE(rig);
  std::optional<Screenshot> before, after;
  auto result = rig->run([&](int frame) {
    if (frame == 8) before = shot(*rig, "text_before_resize.png", W0, H0);
    if (frame == 10) rig->resize(W1, H1);
    if (frame == 30) after = shot(*rig, "text_after_resize.png", W1, H1);
    return frame < 31;
  });
  ASSERT_TRUE(result.ok()) << result.error().display();
  ASSERT_TRUE(before && after);
  EXPECT_EQ(text_->width(), W1);
  EXPECT_EQ(text_->height(), H1);

  auto corner = [](uint32_t w, uint32_t h) {
    return Rect{static_cast<int32_t>(w) - 130, static_cast<int32_t>(h) - 24, 130, 24};
  };
  const auto right0 = text_rig::rightmost_at_least(*before, corner(W0, H0), kTextLevel);
  const auto right1 = text_rig::rightmost_at_least(*after, corner(W1, H1), kTextLevel);
  const auto low0 = text_rig::lowest_at_least(*before, corner(W0, H0), kTextLevel);
  const auto low1 = text_rig::lowest_at_least(*after, corner(W1, H1), kTextLevel);
  ASSERT_TRUE(right0 && right1 && low0 && low1);
  EXPECT_NEAR(static_cast<int32_t>(W0) - *right0, static_cast<int32_t>(W1) - *right1, 1);
  EXPECT_NEAR(static_cast<int32_t>(H0) - *low0, static_cast<int32_t>(H1) - *low1, 1);
  // Where the statistics column stood before, the wider window shows
  // nothing (below the notice's row).
  EXPECT_EQ(after->count_at_least(Rect{static_cast<int32_t>(W0) - 192, 30, 150, 268}, kTextLevel), 0u);
  // The statistics column moved with the right edge too.
  EXPECT_GT(after->count_at_least(Rect{static_cast<int32_t>(W1) - 192, 6, 192, 292}, kTextLevel), 1500u);
}

TEST_F(TextDeviceTest, ConstructionFailsOnMissingAtlasesAndTextures) {
  const fs::path assets = fs::temp_directory_path() / ("ostrel-text-assets-" + std::to_string(::getpid()));
  fs::remove_all(assets);
  fs::create_directories(assets);
  {
    // The State reads the generated assets; the renderer the scratch folder.
    std::string error;
    auto rig = Rig::create(320, 240, error, assets);
    ASSERT_TRUE(rig) << error;
    ostrel_render::Renderer& renderer = rig->renderer();

    // No metrics files: the opener's Io error.
    auto no_fonts = TextPlugin::create(renderer, rig->state());
    ASSERT_FALSE(no_fonts.ok());
    EXPECT_EQ(no_fonts.error().kind().tag(), ClientErrorKind::Tag::Io);

    // Metrics but no textures: the texture cache's error as kind Render.
    for (std::string_view name : fonts::kFontNames) {
      fs::create_directories(assets / "fonts");
      fs::copy_file(fs::path(OSTREL_CLIENT_ASSET_DIR) / "fonts" / (std::string(name) + ".bin"),
                    assets / "fonts" / (std::string(name) + ".bin"));
    }
    auto no_textures = TextPlugin::create(renderer, rig->state());
    ASSERT_FALSE(no_textures.ok());
    EXPECT_EQ(no_textures.error().kind().tag(), ClientErrorKind::Tag::Render);

    // A malformed metrics file: Serialization.
    {
      std::ofstream cut(assets / "fonts" / "Gudea-Regular.bin", std::ios::binary | std::ios::trunc);
      cut << "abc";
    }
    auto malformed = TextPlugin::create(renderer, rig->state());
    ASSERT_FALSE(malformed.ok());
    EXPECT_EQ(malformed.error().kind().tag(), ClientErrorKind::Tag::Serialization);
  }
  fs::remove_all(assets);
}

}  // namespace
}  // namespace ostrel_client
