// The star field and galaxy plug-in on the real renderer (lavapipe under
// Xvfb, validation layer on): night frames of the pinned sky judged by
// region statistics of their screenshots, the two pixelation settings, and
// construction from good and bad star files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/client/plugins/stars.hpp"
#include "ostrel/client/plugins/suns.hpp"
#include "sky_rig.hpp"

namespace ostrel_client {
namespace {

namespace fs = std::filesystem;
using namespace sky_testing;
using ostrel_math::Mat4f;

// Where the generated galaxy picture has its bright bulge, and the pole of
// its band (a dark part of the sky), in the cube map's own frame.
const Vec3f kBulge = Vec3f{0.93f, -0.26f, 0.26f}.normalized();
const Vec3f kBandPole = Vec3f{0.28f, 0.91f, 0.30f}.normalized();
constexpr float kSixtyDegrees = 1.0471976f;

Vec3f turn(const Mat4f& m, Vec3f v) {
  return {m.m[0] * v.x + m.m[4] * v.y + m.m[8] * v.z, m.m[1] * v.x + m.m[5] * v.y + m.m[9] * v.z,
          m.m[2] * v.x + m.m[6] * v.y + m.m[10] * v.z};
}

// The inverse of a rotation: its transpose.
Vec3f turn_back(const Mat4f& m, Vec3f v) {
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
          m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z};
}

// The brightest channel's highest value within `reach` pixels of (x, y).
int peak_near(const Capture& c, float fx, float fy, int reach) {
  const int x = static_cast<int>(std::floor(fx));
  const int y = static_cast<int>(std::floor(fy));
  int best = 0;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= static_cast<int>(c.width) || py >= static_cast<int>(c.height)) continue;
      best = std::max(best, static_cast<int>(c.max_channel(static_cast<uint32_t>(px), static_cast<uint32_t>(py))));
    }
  }
  return best;
}

// The view of a night shot: `direction` or, where that lies below the
// horizon (the scene's down is +y), its mirror image above it, so that the
// frame shows sky that is really up.
Vec3f above_horizon(Vec3f direction) {
  if (direction.y > 0.0f) direction.y = -direction.y;
  return direction.normalized();
}

std::vector<std::unique_ptr<ostrel_render::RenderPlugin>> sky_plugins(SkyRig& rig) {
  std::vector<std::unique_ptr<ostrel_render::RenderPlugin>> out;
  auto stars = StarsPlugin::create(rig.renderer(), rig.config(), rig.state(), rig.camera_layout(), rig.camera_set());
  EXPECT_TRUE(stars.ok()) << stars.error().display();
  if (stars.ok()) out.push_back(std::move(stars).value());
  auto suns = SunsPlugin::create(rig.renderer(), rig.state(), rig.camera_layout(), rig.camera_set());
  EXPECT_TRUE(suns.ok()) << suns.error().display();
  if (suns.ok()) out.push_back(std::move(suns).value());
  return out;
}

void print(const Capture& c, const char* what, const StarPoints& s) {
  std::printf("%s (%s): %zu star points, mean peak %.1f over %u, mean footprint %.2f px\n", c.png.c_str(), what,
              s.count, s.mean_peak, s.background, s.mean_footprint);
}

// A night with both suns far below the horizon: towards the galaxy's bulge
// the upper half glows, towards the pole of its band it is dark; both show
// many bright star points, and no sun (nothing saturated).
TEST(StarsDevice, NightFrameShowsStarsAndTheGalaxy) {
  auto rig = SkyRig::create(640, 360, system_after_checkpoint(kNight), StarPixelation::SubPixel);
  ASSERT_TRUE(rig);
  const Mat4f galaxy = stars::uniforms_of(rig->state()->orbit.read()->orbit).galaxy_rotation;
  const Shot bulge{above_horizon(turn(galaxy, kBulge)), kSixtyDegrees};
  const Shot pole{above_horizon(turn(galaxy, kBandPole)), kSixtyDegrees};
  auto captures = rig->run("night", {bulge, pole}, sky_plugins(*rig));
  ASSERT_EQ(captures.size(), 2u);

  const Capture& b = captures[0];
  const Capture& p = captures[1];
  const uint32_t half = b.height / 2;
  const auto glow = b.mean(0, 0, b.width, half);
  const auto dark = p.mean(0, 0, p.width, half);
  std::printf("upper half mean: bulge %.1f %.1f %.1f, pole %.1f %.1f %.1f\n", glow[0], glow[1], glow[2], dark[0],
              dark[1], dark[2]);
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_GT(glow[c], dark[c] + 20.0) << "channel " << c;
    // The dark sky is dark, but not black: the faint galaxy.
    EXPECT_LT(dark[c], 60.0) << "channel " << c;
  }
  for (const Capture* c : {&b, &p}) {
    const StarPoints s = c->stars(0, 0, c->width, half, 60);
    print(*c, "upper half", s);
    EXPECT_GE(s.count, 40u) << c->png;
    EXPECT_GE(s.mean_peak, s.background + 60.0) << c->png;
    EXPECT_EQ(c->count_at_least(0, 0, c->width, c->height, 255), 0u) << c->png << ": a sun at night";
  }

  // The catalogue's own stars (the galaxy picture has points of its own):
  // the brightest ones in the dark view stand out exactly where the stars
  // rotation puts them, and not a few pixels beside. Their light is the
  // catalogue's, about magnitude 2 and fainter here, spread over 2 x 2
  // pixels.
  auto catalogue = StarsPlugin::read_star_file(fs::path(OSTREL_CLIENT_ASSET_DIR) / "meshes/star/star_vertices.bin");
  ASSERT_TRUE(catalogue.ok()) << catalogue.error().display();
  const Mat4f rotation = stars::uniforms_of(rig->state()->orbit.read()->orbit).stars_rotation;
  const CameraUniforms camera = rig->camera_for(pole);
  struct InView {
    float light;
    float x, y;
  };
  std::vector<InView> in_view;
  for (const StarVertex& star : *catalogue) {
    const auto at = project(camera, turn(rotation, {star.location0[0], star.location0[1], star.location0[2]}));
    if (!at || at->first < 12.0f || at->second < 3.0f || at->first > p.width - 12.0f || at->second > half - 3.0f) {
      continue;
    }
    in_view.push_back({star.location1[0] + star.location1[1] + star.location1[2], at->first, at->second});
  }
  std::sort(in_view.begin(), in_view.end(), [](const InView& a, const InView& b) { return a.light > b.light; });
  ASSERT_GE(in_view.size(), 5u);
  const int background = p.median(0, 0, p.width, half);
  int on = 0;
  int beside = 0;
  for (size_t i = 0; i < 5; ++i) {
    const int peak = peak_near(p, in_view[i].x, in_view[i].y, 1);
    const int off = std::max(peak_near(p, in_view[i].x - 8.0f, in_view[i].y, 1),
                             peak_near(p, in_view[i].x + 8.0f, in_view[i].y, 1));
    std::printf("catalogue star %zu (light %.3g) at (%.1f, %.1f): peak %d over %d, 8 px beside %d\n", i,
                in_view[i].light, in_view[i].x, in_view[i].y, peak, background, off);
    EXPECT_GE(peak, background + 15) << "star " << i;
    on += peak;
    beside += off;
  }
  EXPECT_GT(on, beside + 5 * 15);
  const std::vector<std::string> warnings = rig->close();
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// An asset directory that is the generated one except for the star file,
// which the test writes.
class StarFileAssets {
 public:
  StarFileAssets() : root_(shots_folder() / ("star-assets-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "meshes" / "star");
    const fs::path generated = OSTREL_CLIENT_ASSET_DIR;
    for (const auto& e : fs::directory_iterator(generated)) {
      if (e.path().filename() != "meshes") fs::create_directory_symlink(e.path(), root_ / e.path().filename());
    }
    for (const auto& e : fs::directory_iterator(generated / "meshes")) {
      if (e.path().filename() != "star") fs::create_directory_symlink(e.path(), root_ / "meshes" / e.path().filename());
    }
  }
  ~StarFileAssets() { fs::remove_all(root_); }

  const fs::path& root() const { return root_; }
  fs::path star_file() const { return root_ / "meshes" / "star" / "star_vertices.bin"; }

  // A star file claiming `count` stars and holding `records` of them.
  void write(uint64_t count, size_t records) const {
    write(count, std::vector<StarVertex>(records, StarVertex{{0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}}));
  }
  void write(uint64_t count, const std::vector<StarVertex>& stars) const {
    std::string bytes(8 + sizeof(StarVertex) * stars.size(), '\0');
    for (size_t b = 0; b < 8; ++b) bytes[b] = static_cast<char>((count >> (8 * b)) & 0xff);
    if (!stars.empty()) std::memcpy(bytes.data() + 8, stars.data(), sizeof(StarVertex) * stars.size());
    std::ofstream(star_file(), std::ios::binary | std::ios::trunc) << bytes;
  }

 private:
  fs::path root_;
};

// The sky lies on the far plane in either depth direction: with a depth
// buffer that is not reversed the galaxy and the stars pass the depth test
// as they do with the reversed one (the other tests).
TEST(StarsDevice, TheSkyIsDrawnWithADepthBufferThatIsNotReversed) {
  auto rig = SkyRig::create(640, 360, system_after_checkpoint(kNight), StarPixelation::SubPixel,
                            OSTREL_CLIENT_ASSET_DIR, /*reversed_depth=*/false);
  ASSERT_TRUE(rig);
  const Mat4f galaxy = stars::uniforms_of(rig->state()->orbit.read()->orbit).galaxy_rotation;
  const Shot bulge{above_horizon(turn(galaxy, kBulge)), kSixtyDegrees};
  auto captures = rig->run("night-forward-depth", {bulge}, sky_plugins(*rig));
  ASSERT_EQ(captures.size(), 1u);
  const Capture& c = captures[0];
  const uint32_t half = c.height / 2;
  const auto glow = c.mean(0, 0, c.width, half);
  const StarPoints s = c.stars(0, 0, c.width, half, 60);
  print(c, "upper half", s);
  EXPECT_GT(glow[0], 40.0) << c.png;
  EXPECT_GE(s.count, 40u) << c.png;
  const std::vector<std::string> warnings = rig->close();
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// The two pixelation settings on a star file of bright stars placed on the
// corners between pixels of a night view: SinglePixel lights the one pixel
// each star falls into, SubPixel shares its light among the four pixels
// around the corner, so the footprints differ (1 against 4 pixels) and
// single pixels peak higher.
TEST(StarsDevice, PixelationSettingsGiveDifferentPointFootprints) {
  const StarPixelation settings[2] = {StarPixelation::SinglePixel, StarPixelation::SubPixel};
  double footprint[2] = {};
  double peak[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    StarFileAssets assets;
    auto rig = SkyRig::create(640, 360, system_after_checkpoint(kNight), settings[i], assets.root());
    ASSERT_TRUE(rig);
    const StarsUniforms sky = stars::uniforms_of(rig->state()->orbit.read()->orbit);
    const Shot pole{above_horizon(turn(sky.galaxy_rotation, kBandPole)), kSixtyDegrees};
    const CameraUniforms camera = rig->camera_for(pole);
    const Mat4f& v = camera.view;
    const Vec3f right{v.m[0], v.m[4], v.m[8]};
    const Vec3f down{v.m[1], v.m[5], v.m[9]};
    const Vec3f forward{v.m[2], v.m[6], v.m[10]};

    // Eight by four stars, each about as bright as a magnitude-0 star
    // (2.54e-6 lux in the scene's unit, lux / 179), white.
    std::vector<StarVertex> grid;
    std::vector<std::pair<int, int>> corners;
    const float light = 2.54e-6f / 179.0f / 3.0f;
    for (int gy = 0; gy < 4; ++gy) {
      for (int gx = 0; gx < 8; ++gx) {
        const int px = 40 + 80 * gx, py = 45 + 90 * gy;
        const float ndc_x = 2.0f * static_cast<float>(px) / static_cast<float>(camera.width) - 1.0f;
        const float ndc_y = 2.0f * static_cast<float>(py) / static_cast<float>(camera.height) - 1.0f;
        const Vec3f world =
            (forward + right * (ndc_x / camera.projection.m[0]) + down * (ndc_y / camera.projection.m[5]))
                .normalized();
        const Vec3f d = turn_back(sky.stars_rotation, world);
        grid.push_back({{d.x, d.y, d.z}, {light, light, light}});
        corners.emplace_back(px, py);
      }
    }
    assets.write(grid.size(), grid);

    auto plugin = StarsPlugin::create(rig->renderer(), rig->config(), rig->state(), rig->camera_layout(),
                                      rig->camera_set());
    ASSERT_TRUE(plugin.ok()) << plugin.error().display();
    std::vector<std::unique_ptr<ostrel_render::RenderPlugin>> plugins;
    plugins.push_back(std::move(plugin).value());
    auto captures = rig->run(i == 0 ? "single-pixel" : "sub-pixel", {pole}, std::move(plugins));
    ASSERT_EQ(captures.size(), 1u);
  
    const Capture& c = captures[0];
    const int background = c.median(0, 0, c.width, c.height);
    for (const auto& [px, py] : corners) {
      // Pixels at or above half the star's height over the background,
      // among the four around the corner and the ring around them (the
      // renderer's glow spreads a little light further, far below half).
      const int top = peak_near(c, static_cast<float>(px), static_cast<float>(py), 1);
      const int half = background + (top - background + 1) / 2;
      int lit = 0;
      for (int y = py - 2; y < py + 2; ++y) {
        for (int x = px - 2; x < px + 2; ++x) {
          if (c.max_channel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= half) ++lit;
        }
      }
      footprint[i] += lit;
      peak[i] += top;
    }
    footprint[i] /= static_cast<double>(corners.size());
    peak[i] /= static_cast<double>(corners.size());
    std::printf("%s: background %d, mean footprint %.2f px, mean peak %.1f\n", c.png.c_str(), background,
                footprint[i], peak[i]);
    const std::vector<std::string> warnings = rig->close();
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }
  EXPECT_GE(footprint[0], 0.9);
  EXPECT_LE(footprint[0], 1.2);
  EXPECT_GE(footprint[1], 3.5);
  EXPECT_LE(footprint[1], 4.2);
  EXPECT_GT(peak[0], peak[1] + 20.0);
}

// Construction reads the star file once: a missing one is Io, one that ends
// early (also one with an absurd count) is Serialization, one too large for
// the upload is Render; each failure releases what was built before it
// (validation stays silent). A catalogue of no stars gives the galaxy
// alone. An update writes the current sky's block; a rebuild changes
// nothing.
TEST(StarsDevice, StarFileErrorsAndAnEmptyCatalogue) {
  StarFileAssets assets;
  auto rig = SkyRig::create(320, 180, system_after_checkpoint(kNight), StarPixelation::SubPixel, assets.root());
  ASSERT_TRUE(rig);
  const auto make = [&] {
    return StarsPlugin::create(rig->renderer(), rig->config(), rig->state(), rig->camera_layout(), rig->camera_set());
  };

  {
    auto missing = make();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind().tag(), ClientErrorKind::Tag::Io) << missing.error().display();
  }
  struct Bad {
    uint64_t count;
    size_t records;
  };
  for (const Bad& bad : {Bad{3, 2}, Bad{uint64_t{1} << 60, 1}, Bad{1, 0}}) {
    assets.write(bad.count, bad.records);
    auto r = make();
    ASSERT_FALSE(r.ok()) << bad.count;
    EXPECT_EQ(r.error().kind().tag(), ClientErrorKind::Tag::Serialization) << bad.count;
    EXPECT_EQ(r.error().display(), "io error: failed to fill whole buffer") << bad.count;
  }
  std::ofstream(assets.star_file(), std::ios::binary | std::ios::trunc) << "1234";
  {
    auto r = make();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind().tag(), ClientErrorKind::Tag::Serialization);
  }

  // More stars than the staging buffer (32 MiB) holds: refused by the
  // upload, an error of the construction.
  const size_t too_many = 32 * 1024 * 1024 / sizeof(StarVertex) + 1;
  assets.write(too_many, too_many);
  {
    auto r = make();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind().tag(), ClientErrorKind::Tag::Render) << r.error().display();
  }

  assets.write(0, 0);
  auto empty = make();
  ASSERT_TRUE(empty.ok()) << empty.error().display();
  StarsPlugin& plugin = **empty;
  EXPECT_EQ(plugin.star_count(), 0u);

  // Update: the block of the current sky; rebuild: nothing changes.
  ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
  const ostrel_render::ParamsUBO params_before = params;
  auto updated = plugin.update(params, ostrel_render::TimingStats{});
  ASSERT_TRUE(updated.ok());
  EXPECT_FALSE(*updated);
  EXPECT_EQ(std::memcmp(&params, &params_before, sizeof params), 0);
  const StarsUniforms expected = stars::uniforms_of(rig->state()->orbit.read()->orbit);
  EXPECT_EQ(plugin.mapped_uniforms().stars_rotation, expected.stars_rotation);
  EXPECT_EQ(plugin.mapped_uniforms().galaxy_rotation, expected.galaxy_rotation);
  EXPECT_TRUE(plugin.rebuild(1024, 768).ok());
  EXPECT_EQ(plugin.mapped_uniforms().stars_rotation, expected.stars_rotation);

  const Mat4f galaxy = expected.galaxy_rotation;
  std::vector<std::unique_ptr<ostrel_render::RenderPlugin>> plugins;
  plugins.push_back(std::move(empty).value());
  auto captures = rig->run("no-stars", {{above_horizon(turn(galaxy, kBulge)), kSixtyDegrees}}, std::move(plugins));
  ASSERT_EQ(captures.size(), 1u);
  // The galaxy is there all the same.
  const Capture& c = captures[0];
  EXPECT_GT(c.mean(0, 0, c.width, c.height)[0], 30.0) << c.png;
  const std::vector<std::string> warnings = rig->close();
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

}  // namespace
}  // namespace ostrel_client
