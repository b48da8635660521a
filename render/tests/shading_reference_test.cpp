/*
 * Checks the reference shading function on one fixed g-buffer sample: ambient light alone, lights
 * with zero energy or zero direction, metallic surfaces, degenerate GGX inputs, and clamping
 * before the white level.
 */
#include "ostrel/render/testing/shading_reference.hpp"

#include <gtest/gtest.h>

namespace ostrel_render::reference {
namespace {

GSample sample() {
  GSample g{};
  g.depth = 0.5f;
  g.albedo = {0.8f, 0.4f, 0.2f};
  g.normal_encoded = {0.5f, 0.5f, 0.0f};  // n = (0, 0, -1): towards the eye
  g.roughness = 0.5f;
  g.metallicity = 0.0f;
  g.ao = 1.0f;
  g.cavity = 1.0f;
  return g;
}

ParamsUBO params() {
  ParamsUBO p = ParamsUBO::initial();
  p.ambient = 0.5f;
  p.white_level = 1.0f;
  return p;
}

TEST(ShadingReferenceTest, AmbientOnlyWithoutLights) {
  const V3 c = shade(params(), sample(), 0.5f, 0.5f, 0.0f, 1.0f);
  // Ambient 0.5 times albedo (0.8, 0.4, 0.2) with ao 1 gives (0.4, 0.2, 0.1).
  EXPECT_FLOAT_EQ(c.x, 0.4f);
  EXPECT_FLOAT_EQ(c.y, 0.2f);
  EXPECT_FLOAT_EQ(c.z, 0.1f);
}

TEST(ShadingReferenceTest, ZeroIrradianceSkipsTheLightZeroDirectionAddsNothing) {
  ParamsUBO p = params();
  p.dlight_directions[0] = {0, 0, -1, 0};
  const V3 off = shade(p, sample(), 0.5f, 0.5f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(off.x, 0.4f);
  p.dlight_directions[0] = {0, 0, 0, 0};
  p.dlight_irradiances[0] = {1, 1, 1, 0};
  const V3 zero_dir = shade(p, sample(), 0.5f, 0.5f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(zero_dir.x, 0.4f);
}

TEST(ShadingReferenceTest, MetallicRemovesDiffuseAndRoughnessZeroOnHalfVector) {
  GSample g = sample();
  g.metallicity = 1.0f;
  const V3 c = shade(params(), g, 0.5f, 0.5f, 0.0f, 1.0f);
  // A fully metallic surface gets no diffuse term, and with no lights that leaves nothing, not
  // even the ambient share.
  EXPECT_EQ(c.x, 0.0f);
  // Roughness 0 with N on the half vector: denom 0, no infinite highlight.
  EXPECT_EQ(specular_ggx({0, 0, 1}, {0, 0, 1}, {0, 0, 1}, 0.0f, {1, 1, 1}).x, 0.0f);
  // Light exactly opposite the eye: no half vector, no specular.
  EXPECT_EQ(specular_ggx({0, 0, 1}, {0, 0, 1}, {0, 0, -1}, 0.5f, {1, 1, 1}).x, 0.0f);
}

TEST(ShadingReferenceTest, ClampBeforeWhiteLevel) {
  ParamsUBO p = params();
  p.ambient = 1e6f;
  p.white_level = 65504.0f * 4.0f;
  const V3 c = shade(p, sample(), 0.5f, 0.5f, 0.0f, 1.0f);
  // Ambient 1e6 times albedo 0.8 is clamped to 65504 before dividing by the white level 262016,
  // which gives exactly 0.25. The y channel, also over the limit, gives the same.
  EXPECT_FLOAT_EQ(c.x, 0.25f);
  EXPECT_FLOAT_EQ(c.y, 0.25f);
}

}  // namespace
}  // namespace ostrel_render::reference
