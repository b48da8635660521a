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

TEST(SamplerInfo, DefaultsAreTrilinearWithoutAnisotropyOnTheBaseLevel) {
  const VkSamplerCreateInfo s = sampler_create_info({});
  expect_shared_fields(s);
  EXPECT_EQ(s.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
  EXPECT_EQ(s.anisotropyEnable, VK_FALSE);
  EXPECT_EQ(s.maxAnisotropy, 1.0f);
  EXPECT_EQ(s.maxLod, 0.0f);
  EXPECT_EQ(s.unnormalizedCoordinates, VK_FALSE);
}

TEST(SamplerInfo, EachSettingReachesItsField) {
  const VkSamplerCreateInfo s = sampler_create_info({.mipmap_mode = VK_SAMPLER_MIPMAP_MODE_NEAREST,
                                                     .max_anisotropy = 16.0f,
                                                     .max_lod = 10.0f,
                                                     .unnormalized_coordinates = true});
  expect_shared_fields(s);
  EXPECT_EQ(s.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
  EXPECT_EQ(s.anisotropyEnable, VK_TRUE);
  EXPECT_EQ(s.maxAnisotropy, 16.0f);
  EXPECT_EQ(s.maxLod, 10.0f);
  EXPECT_EQ(s.unnormalizedCoordinates, VK_TRUE);
}

TEST(SamplerInfo, TheFullScreenSamplerReachesOneLevelPastTheBase) {
  const VkSamplerCreateInfo s = fullscreen_sampler_info();
  expect_shared_fields(s);
  EXPECT_EQ(s.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
  EXPECT_EQ(s.anisotropyEnable, VK_FALSE);
  EXPECT_EQ(s.maxAnisotropy, 1.0f);
  EXPECT_EQ(s.maxLod, 1.0f);
  EXPECT_EQ(s.unnormalizedCoordinates, VK_FALSE);
}

}  // namespace
}  // namespace ostrel_render
