/*
 * Checks the CPU reference bloom against values worked out by hand: the blur weights, the bright
 * pass, and two bloom edge cases.
 */
#include "ostrel/render/testing/blur_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel_render::reference {
namespace {

TEST(BlurReferenceTest, WeightsFollowTheGaussian) {
  float side = 0.0f;
  for (int i = 0; i < 6; ++i) {
    // Weight i is exp(-i²/5.12). For example, i 1 gives exp(-0.1953125), about 0.8226.
    EXPECT_NEAR(kBlurWeights[i], std::exp(-static_cast<float>(i * i) / 5.12f), 4e-7f) << i;
    if (i > 0) side += kBlurWeights[i];
  }
  // The centre weight of 1 plus both five-tap sides gives the full eleven-tap sum, about 4.0087.
  EXPECT_NEAR(1.0f + 2.0f * side, 4.0086905f, 1e-6f);
}

ParamsUBO params(float strength, float cliff, float level) {
  ParamsUBO p = ParamsUBO::initial();
  p.bloom_strength = strength;
  p.bloom_cliff = cliff;
  p.blur_level = level;
  return p;
}

TEST(BlurReferenceTest, BrightPassUsesGreenOnly) {
  // Pure red: the factor is the blur level alone.
  const Rgb red = bright_pass(params(1.0f, 1.0f, 0.25f), {100.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(red[0], 25.0f / 26.0f);
  // With green at zero, the green output stays exactly zero.
  EXPECT_EQ(red[1], 0.0f);
  // Green 6 gives 0.5 before the scaling.
  const Rgb green = bright_pass(params(1.0f, 1.0f, 0.0f), {0.0f, 6.0f, 0.0f});
  EXPECT_FLOAT_EQ(green[1], 3.0f / 4.0f);
  // Blur level 1 passes everything, compressed.
  const Rgb whole = bright_pass(params(0.0f, 1.0f, 1.0f), {1.0f, 3.0f, 0.0f});
  EXPECT_FLOAT_EQ(whole[0], 0.5f);
  EXPECT_FLOAT_EQ(whole[1], 0.75f);
}

TEST(BlurReferenceTest, NoStrengthAndNoLevelAddsNothing) {
  // A uniform 4x3 image has 12 pixels. With no strength and no level, the output must equal the
  // input exactly.
  RgbImage img{4, 3, std::vector<Rgb>(12, Rgb{5.0f, 9.0f, 2.0f})};
  const RgbImage out = bloom(params(0.0f, 1.0f, 0.0f), img);
  EXPECT_EQ(out.pixels, img.pixels);
}

TEST(BlurReferenceTest, CliffZeroKeepsOnlyTheCentre) {
  // A single lit pixel sits between two dark ones.
  RgbImage img{3, 1, {Rgb{0, 0, 0}, Rgb{1.0f, 1.0f, 1.0f}, Rgb{0, 0, 0}}};
  const RgbImage out = bloom(params(0.0f, 0.0f, 1.0f), img);
  // The dark neighbour stays dark, so nothing spread sideways.
  EXPECT_EQ(out.pixels[0], (Rgb{0, 0, 0}));
  EXPECT_FLOAT_EQ(out.pixels[1][0], 1.5f);
}

}  // namespace
}  // namespace ostrel_render::reference
