// The two bloom passes on the device against the C++ reference: the frame
// runs whole, ambient light only (so the shading target is a known picture
// of bright spots and a gradient), with Reinhard keeping the sum in range.
#include <gtest/gtest.h>

#include <cmath>

#include "passes_pixel_rig.hpp"

namespace ostrel_render::testing {
namespace {

constexpr VkExtent2D kExtent{16, 12};

// Ambient 1 and white level 1/8: the shading target is 8 × albedo.
std::vector<GPixel> spots() {
  std::vector<GPixel> g = gbuffer_of(kExtent, [](uint32_t x, uint32_t, GPixel& p) {
    p.material = {0.5f, 0.0f, 1.0f, 1.0f};
    const float fx = static_cast<float>(x) / static_cast<float>(kExtent.width);
    p.albedo = {0.05f + 0.1f * fx, 0.02f, 0.1f};
  });
  auto at = [&](uint32_t x, uint32_t y) -> GPixel& { return g[size_t{y} * kExtent.width + x]; };
  at(7, 5).albedo = {1.0f, 1.0f, 1.0f};    // a white spot in the middle
  at(0, 0).albedo = {0.2f, 0.9f, 0.3f};    // a green one in the corner (edge taps clamp)
  at(12, 9).albedo = {1.0f, 0.0f, 0.0f};   // pure red: bright pass is the blur level alone
  at(3, 10).albedo = {0.0f, 0.0f, 1.0f};   // pure blue, likewise
  return g;
}

struct BlurCase {
  const char* name;
  float bloom_strength;
  float bloom_cliff;
  float blur_level;
};

void PrintTo(const BlurCase& c, std::ostream* os) { *os << c.name; }

class BlurPixelsTest : public VulkanTest, public ::testing::WithParamInterface<BlurCase> {};

TEST_P(BlurPixelsTest, MatchesTheReference) {
  const BlurCase& c = GetParam();
  ParamsUBO p = ambient_params(1.0f, 0.125f, 1);
  p.bloom_strength = c.bloom_strength;
  p.bloom_cliff = c.bloom_cliff;
  p.blur_level = c.blur_level;
  const std::vector<GPixel> g = spots();
  {
    PixelRig rig(vk(), kExtent, false);
    ASSERT_TRUE(rig.ready()) << rig.error;
    rig.set_params(p);
    const auto got = rig.draw(g);
    expect_frame(got, reference_frame(p, g, kExtent, true, false), kExtent, 2e-3f);
  }
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

INSTANTIATE_TEST_SUITE_P(Settings, BlurPixelsTest,
                         ::testing::Values(BlurCase{"CliffZero", 0.65f, 0.0f, 0.0f},
                                           BlurCase{"CliffOne", 0.65f, 1.0f, 0.0f},
                                           BlurCase{"BlurLevelOne", 0.0f, 0.7f, 1.0f},
                                           BlurCase{"DefaultSettings", 0.65f, 0.7f, 0.0f},
                                           BlurCase{"NothingAdded", 0.0f, 1.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<BlurCase>& i) { return std::string(i.param.name); });

class BloomSpreadTest : public VulkanTest {};

// With the bloom off the frame is the plain tone-mapped shading target, and
// with it on the bright spot spreads to its neighbours: the blur really ran.
TEST_F(BloomSpreadTest, BloomSpreadsOnlyWhenSwitchedOn) {
  ParamsUBO p = ambient_params(1.0f, 0.125f, 1);
  const std::vector<GPixel> g = spots();
  {
    PixelRig rig(vk(), kExtent, false);
    ASSERT_TRUE(rig.ready()) << rig.error;
    rig.set_params(p);
    const auto off = rig.draw(g);
    p.blur_level = 1.0f;
    p.bloom_cliff = 1.0f;
    rig.set_params(p);
    const auto on = rig.draw(g);
    const size_t next_to_spot = 5 * kExtent.width + 9;  // two texels right of (7, 5)
    const size_t below_spot = 7 * kExtent.width + 7;    // two texels below
    EXPECT_GT(on[next_to_spot][1], off[next_to_spot][1] + 0.05f);
    EXPECT_GT(on[below_spot][1], off[below_spot][1] + 0.05f);
  }
  EXPECT_TRUE(vk().log->messages().empty());
}

}  // namespace
}  // namespace ostrel_render::testing
