// The post reference's own checks against the curves' known values; the
// device comparison lives in post_pixels_test.cpp.
#include "ostrel/render/testing/post_reference.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ostrel_render::reference {
namespace {

TEST(PostReferenceTest, OutOfRangeOperatorsFallBackToReinhard) {
  const std::array<float, 3> c = {0.5f, 3.0f, 0.0f};
  for (int32_t t : {5, -1, 1000, INT32_MIN}) {
    EXPECT_EQ(tonemap(t, c), tonemap(1, c)) << t;
  }
  EXPECT_FLOAT_EQ(tonemap(1, c)[1], 0.75f);
}

TEST(PostReferenceTest, ClampReinhardExposureEnds) {
  const auto cl = tonemap(0, {-0.5f, 0.25f, 7.0f});
  EXPECT_EQ(cl, (std::array<float, 3>{0.0f, 0.25f, 1.0f}));
  EXPECT_EQ(tonemap(1, {0, 0, 0})[0], 0.0f);
  EXPECT_EQ(tonemap(2, {0, 0, 0})[0], 0.0f);
  EXPECT_GT(tonemap(1, {1e6f, 0, 0})[0], 0.999f);
  EXPECT_GT(tonemap(2, {20.0f, 0, 0})[0], 0.999f);
}

TEST(PostReferenceTest, HybridLogGammaKnownPoints) {
  // Scene 1.0 gives the signal 0.5, which decodes to about 0.2140.
  EXPECT_NEAR(hlg(1.0f), 0.2140f, 1e-4f);
  EXPECT_NEAR(srgb_gamma(hlg(1.0f)), 0.5f, 1e-5f);
  // Capped at the signal 1.0 from about 12 on.
  EXPECT_NEAR(hlg(12.0f), 1.0f, 1e-4f);
  EXPECT_EQ(hlg(100.0f), 1.0f);
  EXPECT_EQ(hlg(0.0f), 0.0f);
}

TEST(PostReferenceTest, FalseColourBands) {
  struct Case {
    float lum;
    int index;
  };
  const Case cases[] = {{0.18f, 0}, {0.5f, 1}, {1.0f, 2}, {2.0f, 3}, {4.0f, 4}, {8.0f, 5}, {16.0f, 0},
                        {0.06f, 5}, {0.03f, 4}, {0.1f, 0}};
  for (const Case& c : cases) EXPECT_EQ(falsecolor_index(c.lum), c.index) << c.lum;
  // A grey pixel's luminance is its value (the weights sum to 1).
  EXPECT_EQ(tonemap(4, {1.0f, 1.0f, 1.0f}), (std::array<float, 3>{0, 1, 0}));
}

TEST(PostReferenceTest, GammaEncodingAtTheKnee) {
  EXPECT_NEAR(srgb_gamma(0.0031308f), 0.04045f, 1e-5f);
  EXPECT_NEAR(srgb_gamma(1.0f), 1.0f, 1e-6f);
  EXPECT_EQ(post(0, false, {0.0031308f, 0, 0})[0], 0.0031308f);
}

}  // namespace
}  // namespace ostrel_render::reference
