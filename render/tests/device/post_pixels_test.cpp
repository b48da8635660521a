// The post pass on the device against the C++ reference, for every tone
// mapper, values outside 0 to 4, and with and without the shader's own sRGB
// encoding. The shading target holds grey levels and colours chosen away
// from the false-colour band edges; the bloom is off.
#include <gtest/gtest.h>

#include <cmath>

#include "passes_pixel_rig.hpp"

namespace ostrel_render::testing {
namespace {

constexpr VkExtent2D kExtent{8, 3};

// Ambient 1 and white level 1/16: the shading target is 16 × albedo.
std::vector<GPixel> scene() {
  const float greys[8] = {0.02f, 0.06f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 15.0f};
  std::vector<GPixel> g(size_t{kExtent.width} * kExtent.height);
  for (uint32_t x = 0; x < kExtent.width; ++x) {
    const float v = greys[x] / 16.0f;
    g[x].albedo = {v, v, v};
    g[kExtent.width + x].albedo = {v, 0.5f * v, 0.05f};
    g[2 * kExtent.width + x].albedo = {0.0f, v, 1.0f - v};
  }
  for (GPixel& p : g) p.material = {0.5f, 0.0f, 1.0f, 1.0f};
  return g;
}

// The parameters the scene is made for (ambient 1, white level 1/16), the
// bloom off, and the tone mapper.
ParamsUBO scene_params(int32_t tonemapper) { return ambient_params(1.0f, 1.0f / 16.0f, tonemapper); }

struct PostCase {
  int32_t tonemapper;
  bool surface_needs_gamma;
};

void PrintTo(const PostCase& c, std::ostream* os) {
  *os << "tonemapper " << c.tonemapper << (c.surface_needs_gamma ? " with gamma" : " without gamma");
}

class PostPixelsTest : public VulkanTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(PostPixelsTest, MatchesTheReference) {
  const PostCase& c = GetParam();
  const ParamsUBO p = scene_params(c.tonemapper);
  const std::vector<GPixel> g = scene();
  {
    PixelRig rig(vk(), kExtent, c.surface_needs_gamma);
    ASSERT_TRUE(rig.ready()) << rig.error;
    rig.set_params(p);
    const auto got = rig.draw(g);
    expect_frame(got, reference_frame(p, g, kExtent, true, c.surface_needs_gamma), kExtent, 1e-3f);
  }
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

std::vector<PostCase> all_cases() {
  std::vector<PostCase> cases;
  // The five operators, then values outside 0 to 4 (Reinhard).
  for (int32_t t : {0, 1, 2, 3, 4, 5, -1})
    for (bool gamma : {false, true}) cases.push_back({t, gamma});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Operators, PostPixelsTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<PostCase>& i) {
                           const int32_t t = i.param.tonemapper;
                           return (t < 0 ? "Minus" + std::to_string(-t) : std::to_string(t)) +
                                  (i.param.surface_needs_gamma ? "_Gamma" : "_Linear");
                         });

class FalseColourPixelsTest : public VulkanTest {};

// The false-colour picture: a grey level's band, read off the palette.
TEST_F(FalseColourPixelsTest, FalseColourBandsOfGreyLevels) {
  const ParamsUBO p = scene_params(4);
  {
    PixelRig rig(vk(), kExtent, false);
    ASSERT_TRUE(rig.ready()) << rig.error;
    rig.set_params(p);
    const auto got = rig.draw(scene());
    // Grey 0.25 blue, 0.5 cyan, 1.0 green, 2.0 yellow, 4.0 red, 0.06 magenta.
    const std::pair<size_t, std::array<float, 3>> expected[] = {
        {2, {0, 0, 1}}, {3, {0, 1, 1}}, {4, {0, 1, 0}}, {5, {1, 1, 0}}, {6, {1, 0, 0}}, {1, {1, 0, 1}}};
    for (const auto& [x, colour] : expected) {
      EXPECT_EQ(got[x][0], colour[0]) << x;
      EXPECT_EQ(got[x][1], colour[1]) << x;
      EXPECT_EQ(got[x][2], colour[2]) << x;
    }
  }
  EXPECT_TRUE(vk().log->messages().empty());
}

}  // namespace
}  // namespace ostrel_render::testing
