// The suns plug-in on the real renderer (lavapipe under Xvfb, validation
// layer on): a day of the pinned sky, judged by region statistics of the
// screenshot around the point where the sun's direction projects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/client/plugins/stars.hpp"
#include "ostrel/client/plugins/suns.hpp"
#include "sky_rig.hpp"

namespace ostrel_client {
namespace {

using namespace sky_testing;

// Saturated pixels (every channel at least 250) in [x0, x1) x [y0, y1).
size_t saturated(const Capture& c, int x0, int y0, int x1, int y1) {
  size_t n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, static_cast<int>(c.height)); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, static_cast<int>(c.width)); ++x) {
      const auto p = c.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      if (p[0] >= 250 && p[1] >= 250 && p[2] >= 250) ++n;
    }
  }
  return n;
}

// A day with sun 0 well above the horizon: looking a little beside it, the
// frame shows a saturated disc of the sun's angular size exactly where its
// direction projects, and nothing else saturated; looking away from both
// suns, nothing is saturated.
TEST(SunsDevice, DayFrameShowsASaturatedSunDiscWhereItsDirectionProjects) {
  auto rig = SkyRig::create(640, 360, system_after_checkpoint(kDay), StarPixelation::SubPixel);
  ASSERT_TRUE(rig);
  Vec3f sun[2];
  float tan_radius[2];
  {
    auto sky = rig->state()->orbit.read();
    for (size_t i = 0; i < 2; ++i) {
      sun[i] = sky->orbit.sky_position(i).to_f32().normalized();
      tan_radius[i] = static_cast<float>(std::tan(sky->orbit.angular_radius(i)));
    }
  }
  // Up is -y in the scene: both suns are up.
  ASSERT_LT(sun[0].y, -0.5f);
  ASSERT_LT(sun[1].y, -0.3f);

  // An 8-degree view turned about a degree to the side of sun 0, so that
  // the disc lands off the centre of the frame, large enough to measure.
  const float fov = 8.0f * std::numbers::pi_v<float> / 180.0f;
  const Vec3f side = Vec3f::cross(sun[0], {0.0f, 1.0f, 0.0f}).normalized();
  const Shot beside{(sun[0] + side * 0.02f + Vec3f{0.0f, 0.008f, 0.0f}).normalized(), fov};
  // Away from both suns: straight up from the opposite side of the sky.
  const Shot away{(Vec3f{0.0f, -1.0f, 0.0f} - (sun[0] + sun[1]) * 0.5f).normalized(), 1.0471976f};

  std::vector<std::unique_ptr<ostrel_render::RenderPlugin>> plugins;
  auto stars = StarsPlugin::create(rig->renderer(), rig->config(), rig->state(), rig->camera_layout(),
                                   rig->camera_set());
  ASSERT_TRUE(stars.ok()) << stars.error().display();
  plugins.push_back(std::move(stars).value());
  auto suns = SunsPlugin::create(rig->renderer(), rig->state(), rig->camera_layout(), rig->camera_set());
  ASSERT_TRUE(suns.ok()) << suns.error().display();
  plugins.push_back(std::move(suns).value());

  const CameraUniforms camera = rig->camera_for(beside);
  const CameraUniforms camera_away = rig->camera_for(away);
  auto captures = rig->run("day", {beside, away}, std::move(plugins));
  ASSERT_EQ(captures.size(), 2u);

  const Capture& c = captures[0];
  const auto at = project(camera, sun[0]);
  ASSERT_TRUE(at);
  const int x = static_cast<int>(std::lround(at->first));
  const int y = static_cast<int>(std::lround(at->second));
  // The sun lands off the centre, well inside the frame.
  EXPECT_GT(std::abs(x - static_cast<int>(c.width) / 2), 60);
  ASSERT_GT(x, 40);
  ASSERT_LT(x, static_cast<int>(c.width) - 40);
  ASSERT_GT(y, 40);
  ASSERT_LT(y, static_cast<int>(c.height) - 40);

  // Disc radius in pixels: tangent units over one pixel's tangent width.
  const float pixel = 2.0f * std::tan(fov * 0.5f) / static_cast<float>(c.width);
  const double radius = tan_radius[0] / pixel;
  const double area = std::numbers::pi * radius * radius;
  const int box = static_cast<int>(std::ceil(radius)) + 3;
  const size_t disc = saturated(c, x - box, y - box, x + box + 1, y + box + 1);
  std::printf("%s: sun 0 at (%d, %d), radius %.1f px, %zu saturated pixels (disc area %.1f), whole frame %zu\n",
              c.png.c_str(), x, y, radius, disc, area, saturated(c, 0, 0, c.width, c.height));
  ASSERT_GT(radius, 4.0);
  // The centre of the disc is saturated, and the disc has the sun's size.
  EXPECT_EQ(saturated(c, x - 2, y - 2, x + 3, y + 3), 25u);
  EXPECT_GT(static_cast<double>(disc), 0.7 * area);
  EXPECT_LT(static_cast<double>(disc), 1.3 * area);

  // Nothing else in the frame is saturated, except sun 1 if it is in view.
  size_t elsewhere = saturated(c, 0, 0, c.width, c.height) - disc;
  if (const auto other = project(camera, sun[1])) {
    const int ox = static_cast<int>(std::lround(other->first));
    const int oy = static_cast<int>(std::lround(other->second));
    const int obox = static_cast<int>(std::ceil(tan_radius[1] / pixel)) + 3;
    if (std::abs(ox - x) > box + obox || std::abs(oy - y) > box + obox) {
      elsewhere -= saturated(c, ox - obox, oy - obox, ox + obox + 1, oy + obox + 1);
    }
  }
  EXPECT_EQ(elsewhere, 0u);

  // Away from the suns the day sky has no saturated pixel; neither sun
  // projects into that view.
  const Capture& a = captures[1];
  for (const Vec3f& s : sun) {
    if (const auto p = project(camera_away, s)) {
      EXPECT_TRUE(p->first < -20.0f || p->first > a.width + 20.0f || p->second < -20.0f ||
                  p->second > a.height + 20.0f);
    }
  }
  EXPECT_EQ(saturated(a, 0, 0, a.width, a.height), 0u) << a.png;
  const auto mean = a.mean(0, 0, a.width, a.height);
  std::printf("%s: mean %.1f %.1f %.1f\n", a.png.c_str(), mean[0], mean[1], mean[2]);
  const std::vector<std::string> warnings = rig->close();
  EXPECT_TRUE(warnings.empty()) << warnings.front();
}

}  // namespace
}  // namespace ostrel_client
