// The shading pass on the device against the C++ reference of its
// formulas. The frame runs whole, with the bloom off (strength and level 0,
// so blur2 adds exactly nothing) and the clamp tone mapper without gamma,
// so the output is the shading target limited to [0, 1].
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "passes_pixel_rig.hpp"

namespace ostrel_render::testing {
namespace {

constexpr VkExtent2D kExtent{6, 4};

// A g-buffer with a different surface at every pixel.
std::vector<GPixel> varied_gbuffer() {
  return gbuffer_of(kExtent, [](uint32_t x, uint32_t y, GPixel& p) {
    const float fx = static_cast<float>(x) / static_cast<float>(kExtent.width - 1);
    const float fy = static_cast<float>(y) / static_cast<float>(kExtent.height - 1);
    p.depth = 0.1f + 0.8f * fx;
    p.albedo = {0.9f - 0.5f * fx, 0.3f + 0.6f * fy, 0.5f};
    // Normals tilted over the image, all facing the eye.
    const float nx = -0.5f + fx, ny = 0.4f - 0.8f * fy;
    const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
    p.normal_encoded = {nx * 0.5f + 0.5f, ny * 0.5f + 0.5f, nz * 0.5f + 0.5f};
    p.material = {0.15f + 0.8f * fy, x == 0 ? 1.0f : 0.3f * fx, 1.0f - 0.5f * fy, 0.6f + 0.4f * fx};
  });
}

ParamsUBO base_params() {
  ParamsUBO p = ambient_params(0.2f, 1.0f, 0);
  p.bloom_cliff = 1.0f;
  return p;
}

std::array<float, 4> direction(float x, float y, float z) {
  const float l = std::sqrt(x * x + y * y + z * z);
  return {x / l, y / l, z / l, 0.0f};
}

struct ShadingCase {
  const char* name;
  std::function<void(ParamsUBO&)> params;
  std::function<void(std::vector<GPixel>&)> gbuffer;
};

void PrintTo(const ShadingCase& c, std::ostream* os) { *os << c.name; }

class ShadingPixelsTest : public VulkanTest, public ::testing::WithParamInterface<ShadingCase> {};

TEST_P(ShadingPixelsTest, MatchesTheReference) {
  const ShadingCase& c = GetParam();
  ParamsUBO p = base_params();
  if (c.params) c.params(p);
  std::vector<GPixel> g = varied_gbuffer();
  if (c.gbuffer) c.gbuffer(g);
  {
    PixelRig rig(vk(), kExtent, false);
    ASSERT_TRUE(rig.ready()) << rig.error;
    rig.set_params(p);
    const auto got = rig.draw(g);
    expect_frame(got, reference_frame(p, g, kExtent, true, false), kExtent, 2e-3f, 2e-3f);
  }
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

INSTANTIATE_TEST_SUITE_P(
    Lights, ShadingPixelsTest,
    ::testing::Values(
        ShadingCase{"NoLight", nullptr, nullptr},
        ShadingCase{"AmbientTerm",
                    [](ParamsUBO& p) {
                      p.ambient = 0.9f;
                      p.white_level = 1.5f;
                    },
                    nullptr},
        ShadingCase{"OneLight",
                    [](ParamsUBO& p) {
                      p.dlight_directions[0] = direction(0.3f, -0.5f, 0.8f);
                      p.dlight_irradiances[0] = {0.9f, 0.8f, 0.6f, 0.0f};
                      p.white_level = 2.0f;
                    },
                    nullptr},
        ShadingCase{"TwoLights",
                    [](ParamsUBO& p) {
                      p.dlight_directions[0] = direction(0.3f, -0.5f, 0.8f);
                      p.dlight_irradiances[0] = {0.9f, 0.8f, 0.6f, 0.0f};
                      p.dlight_directions[1] = direction(-0.6f, 0.1f, 0.4f);
                      p.dlight_irradiances[1] = {0.2f, 0.3f, 0.7f, 0.0f};
                      p.white_level = 3.0f;
                    },
                    nullptr},
        // The second light is off (irradiance exactly zero) whatever its direction.
        ShadingCase{"ZeroIrradianceSkipped",
                    [](ParamsUBO& p) {
                      p.dlight_directions[0] = direction(0.0f, 0.0f, 1.0f);
                      p.dlight_irradiances[0] = {0.0f, 0.0f, 0.0f, 0.0f};
                      p.dlight_directions[1] = direction(0.2f, 0.2f, 0.9f);
                      p.dlight_irradiances[1] = {0.5f, 0.5f, 0.5f, 0.0f};
                      p.white_level = 2.0f;
                    },
                    nullptr},
        // Ambient far beyond the 16-bit range: limited to 65504 before the
        // division by the white level.
        ShadingCase{"ClampAt65504",
                    [](ParamsUBO& p) {
                      p.ambient = 1.0e6f;
                      p.white_level = 65504.0f * 2.0f;
                    },
                    [](std::vector<GPixel>& g) {
                      for (size_t i = 0; i < g.size(); ++i) {
                        g[i].material[1] = 0.0f;  // no metals: every pixel has a diffuse term
                        g[i].albedo = {1.0f, i % 2 == 0 ? 0.01f : 1.0f, 0.5f};
                      }
                    }}),
    [](const ::testing::TestParamInfo<ShadingCase>& i) { return std::string(i.param.name); });

class ShadingClampTest : public VulkanTest {};

TEST_F(ShadingClampTest, SaturatedChannelsStopAt65504) {
  // The reference of the clamp case: saturated channels give exactly 0.5.
  ParamsUBO p = base_params();
  p.ambient = 1.0e6f;
  p.white_level = 65504.0f * 2.0f;
  std::vector<GPixel> g(size_t{kExtent.width} * kExtent.height);
  for (GPixel& px : g) {
    px.material = {0.5f, 0.0f, 1.0f, 1.0f};
    px.albedo = {1.0f, 1.0f, 1.0f};
  }
  PixelRig rig(vk(), kExtent, false);
  ASSERT_TRUE(rig.ready()) << rig.error;
  rig.set_params(p);
  const auto got = rig.draw(g);
  for (const auto& px : got) EXPECT_NEAR(px[0], 0.5f, 1e-3f);
  EXPECT_TRUE(vk().log->messages().empty());
}

}  // namespace
}  // namespace ostrel_render::testing
