/*
 * Tests the renderer Config. It checks the default field values, the fixed numbers and storage
 * sizes of the two enums, and the listing text for defaults and for changed values. It also checks
 * the display names and that display stops at the first write that fails. The listing's exact text
 * is checked: lines indented by four spaces and the asset path quoted with its quotes and
 * backslashes escaped.
 */
#include "ostrel/render/config.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/render/testing/config_listing.hpp"

namespace ostrel_render {
namespace {

using ostrel_render::testing::FailingSink;
using ostrel_render::testing::kDefaultConfigListing;
using ostrel_render::testing::listing_of;

TEST(RendererConfig, DefaultsAreTheDocumentedValues) {
  const Config c = Config::defaults();
  EXPECT_EQ(c.app_name, "Unspecified");
  EXPECT_EQ(c.major_version, 0u);
  EXPECT_EQ(c.minor_version, 1u);
  EXPECT_EQ(c.patch_version, 0u);
  EXPECT_EQ(c.asset_path, std::filesystem::path("assets"));
  EXPECT_FALSE(c.vulkan_debug_output);
  EXPECT_EQ(c.vulkan_log_level, VulkanLogLevel::PerformanceWarning);
  EXPECT_TRUE(c.vulkan_layers.empty());
  EXPECT_EQ(c.fps_cap, 120u);
  EXPECT_TRUE(c.reversed_depth_buffer);
  EXPECT_EQ(c.width, 800u);
  EXPECT_EQ(c.height, 600u);
  EXPECT_EQ(c.display_luminance, 80u);
  EXPECT_EQ(c.gpu_memory_required, 9216000u);
  EXPECT_EQ(c.max_descriptor_sets, 16u);
  EXPECT_EQ(c.max_uniform_buffers, 2u);
  EXPECT_EQ(c.max_uniform_texel_buffers, 2u);
  EXPECT_EQ(c.max_dynamic_uniform_buffers, 2u);
  EXPECT_EQ(c.max_samplers, 2u);
  EXPECT_EQ(c.max_sampled_images, 2u);
  EXPECT_EQ(c.max_combined_image_samplers, 10u);
  EXPECT_FALSE(c.timing_setup);
  EXPECT_EQ(c.tonemapper, Tonemapper::HybridLogGamma);
}

TEST(RendererConfig, EnumerationNumbersAreFixed) {
  EXPECT_EQ(static_cast<int>(VulkanLogLevel::Error), 0);
  EXPECT_EQ(static_cast<int>(VulkanLogLevel::Debug), 4);
  EXPECT_EQ(static_cast<int>(Tonemapper::Clamp), 0);
  EXPECT_EQ(static_cast<int>(Tonemapper::HybridLogGamma), 3);
  EXPECT_EQ(static_cast<int>(Tonemapper::Falsecolor), 4);
  // The sizes pin the storage: one byte for VulkanLogLevel and four for Tonemapper.
  EXPECT_EQ(sizeof(VulkanLogLevel), 1u);
  EXPECT_EQ(sizeof(Tonemapper), 4u);
}

// Compares the whole default listing with the stored expected text.
TEST(RendererConfig, DefaultListing) { EXPECT_EQ(listing_of(Config::defaults()), kDefaultConfigListing); }

TEST(RendererConfig, ListingOfChangedValues) {
  Config c = Config::defaults();
  c.app_name = "Veshmir (ostrel-client)";
  c.major_version = 0;
  c.minor_version = 9;
  c.asset_path = "my \"assets\"\\dir";
  c.vulkan_debug_output = true;
  c.vulkan_log_level = VulkanLogLevel::Information;
  c.vulkan_layers = {"A", "B"};
  // A zero cap is listed as plain 0.
  c.fps_cap = 0;
  c.reversed_depth_buffer = false;
  // 5000000000 is above 4294967295, so this checks the value is shown without 32-bit truncation.
  c.gpu_memory_required = 5000000000ull;
  c.timing_setup = true;
  c.tonemapper = Tonemapper::Falsecolor;
  const std::string text = listing_of(c);
  // Major 0, minor 9 and the default patch 0 give the version 0.9.0; the renderer version line is
  // fixed text.
  EXPECT_NE(text.find("    App name: Veshmir (ostrel-client)\n    App version: 0.9.0\n    Renderer version: 0.3.0\n"),
            std::string::npos);
  EXPECT_NE(text.find("    Asset path: \"my \\\"assets\\\"\\\\dir\"\n"), std::string::npos);
  EXPECT_NE(text.find("    Vulkan debug output: true\n    Vulkan log level: Information\n"
                      "    Vulkan log layers:\n      A\n      B\n    Reversed depth buffer: false\n"
                      "    FPS cap: 0\n"),
            std::string::npos);
  // The line's wording is matched exactly as the listing writes it.
  EXPECT_NE(text.find("    have a least: 5000000000 memory\n"), std::string::npos);
  EXPECT_NE(text.find("    Timing Setup: true\n    Tone mapper: Falsecolor\n"), std::string::npos);
}

TEST(RendererConfig, DisplayNames) {
  const std::pair<VulkanLogLevel, const char*> levels[] = {
      {VulkanLogLevel::Error, "Error"},
      {VulkanLogLevel::Warning, "Warning"},
      {VulkanLogLevel::PerformanceWarning, "PerformanceWarning"},
      {VulkanLogLevel::Information, "Information"},
      {VulkanLogLevel::Debug, "Debug"},
  };
  // Checks the name for each of the five levels.
  for (const auto& [level, name] : levels) EXPECT_EQ(display_name(level), name);
  const std::pair<Tonemapper, const char*> tonemappers[] = {
      {Tonemapper::Clamp, "Clamp"},
      {Tonemapper::Reinhard, "Reinhard"},
      {Tonemapper::Exposure, "Exposure"},
      {Tonemapper::HybridLogGamma, "HybridLogGamma"},
      {Tonemapper::Falsecolor, "Falsecolor"},
  };
  for (const auto& [t, name] : tonemappers) EXPECT_EQ(display_name(t), name);
}

TEST(RendererConfig, FailedWriteStopsTheListingAtThatLine) {
  // The sink is built with 3, and the expected text is exactly the first three lines, so nothing
  // after the failing write appears.
  FailingSink sink(3);
  auto r = Config::defaults().display(sink);
  // display reports the failed write as an error result.
  EXPECT_TRUE(r.is_err());
  EXPECT_EQ(sink.text(), "    App name: Unspecified\n    App version: 0.1.0\n    Renderer version: 0.3.0\n");
}

}  // namespace
}  // namespace ostrel_render
