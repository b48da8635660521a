/*
 * Checks the VkSamplerCreateInfo built from sampler settings and the full-screen sampler's info. A
 * helper asserts the fields that no setting touches, and a table of cases pairs each built info
 * with the values expected in the fields that can vary.
 */
#include "ostrel/render/sampler_info.hpp"

#include <gtest/gtest.h>

#include "ostrel/render/pipelines/builtin_pipelines.hpp"

namespace ostrel_render {
namespace {

// The fields every sampler shares, whatever the settings.
void expect_shared_fields(const VkSamplerCreateInfo& s) {
  EXPECT_EQ(s.sType, VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
  EXPECT_EQ(s.pNext, nullptr);
  EXPECT_EQ(s.flags, 0u);
  EXPECT_EQ(s.magFilter, VK_FILTER_LINEAR);
  EXPECT_EQ(s.minFilter, VK_FILTER_LINEAR);
  EXPECT_EQ(s.addressModeU, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
  EXPECT_EQ(s.addressModeV, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
  EXPECT_EQ(s.addressModeW, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
  EXPECT_EQ(s.mipLodBias, 0.0f);
  EXPECT_EQ(s.compareEnable, VK_FALSE);
  EXPECT_EQ(s.compareOp, VK_COMPARE_OP_NEVER);
  EXPECT_EQ(s.minLod, 0.0f);
  EXPECT_EQ(s.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE);
}

// The fields that vary: the settings' own, and the full-screen sampler's.
TEST(SamplerInfo, SettingsReachTheirFieldsAndTheRestKeepTheDefaults) {
  // One row per sampler: the built info and the expected value of each varying field, with what
  // labelling the row in failure output.
  struct Case {
    const char* what;
    VkSamplerCreateInfo info;
    VkSamplerMipmapMode mipmap_mode;
    VkBool32 anisotropy_enable;
    float max_anisotropy;
    float max_lod;
    VkBool32 unnormalized_coordinates;
  };
  // Defaults give linear mipmaps, anisotropy off at 1.0 and maxLod 0. Setting max_anisotropy to 16
  // also turns anisotropyEnable on, and the bool true reaches its field as VK_TRUE. The
  // full-screen info differs from the defaults only in maxLod 1.0.
  const Case cases[] = {
      {"defaults", sampler_create_info({}), VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_FALSE, 1.0f, 0.0f, VK_FALSE},
      {"every setting",
       sampler_create_info({.mipmap_mode = VK_SAMPLER_MIPMAP_MODE_NEAREST,
                            .max_anisotropy = 16.0f,
                            .max_lod = 10.0f,
                            .unnormalized_coordinates = true}),
       VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_TRUE, 16.0f, 10.0f, VK_TRUE},
      {"full-screen", fullscreen_sampler_info(), VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_FALSE, 1.0f, 1.0f, VK_FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_shared_fields(c.info);
    EXPECT_EQ(c.info.mipmapMode, c.mipmap_mode);
    EXPECT_EQ(c.info.anisotropyEnable, c.anisotropy_enable);
    EXPECT_EQ(c.info.maxAnisotropy, c.max_anisotropy);
    EXPECT_EQ(c.info.maxLod, c.max_lod);
    EXPECT_EQ(c.info.unnormalizedCoordinates, c.unnormalized_coordinates);
  }
}

}  // namespace
}  // namespace ostrel_render
