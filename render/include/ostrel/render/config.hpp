// The renderer's configuration record: what the client's [graphics.renderer]
// table fills in, with the defaults of every key, and its text listing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/base/error.hpp"
#include "ostrel/base/result.hpp"
#include "ostrel/base/text_sink.hpp"

namespace ostrel_render {

// The least severe class of graphics-driver debug report delivered; that
// class and every more severe one reach the debug-report callback.
enum class VulkanLogLevel : uint8_t {
  Error = 0,
  Warning = 1,
  PerformanceWarning = 2,
  Information = 3,
  Debug = 4,
};

// The tone-mapping operator; the number is what the post shader receives.
enum class Tonemapper : uint32_t {
  Clamp = 0,
  Reinhard = 1,
  Exposure = 2,
  HybridLogGamma = 3,
  Falsecolor = 4,
};

// "Error", "Warning", "PerformanceWarning", "Information", "Debug".
std::string_view display_name(VulkanLogLevel level);
// "Clamp", "Reinhard", "Exposure", "HybridLogGamma", "Falsecolor".
std::string_view display_name(Tonemapper tonemapper);

// The render library's own version, the engine version given to Vulkan.
inline constexpr uint32_t kRendererVersionMajor = 0;
inline constexpr uint32_t kRendererVersionMinor = 3;
inline constexpr uint32_t kRendererVersionPatch = 0;

struct Config {
  std::string app_name = "Unspecified";
  uint32_t major_version = 0;
  uint32_t minor_version = 1;
  uint32_t patch_version = 0;
  std::filesystem::path asset_path = "assets";
  bool vulkan_debug_output = false;
  VulkanLogLevel vulkan_log_level = VulkanLogLevel::PerformanceWarning;
  std::vector<std::string> vulkan_layers;
  // Frames per second; 0 means no cap.
  uint32_t fps_cap = 120;
  bool reversed_depth_buffer = true;
  // Requested swapchain size when the surface leaves it open.
  uint32_t width = 800;
  uint32_t height = 600;
  // cd/m²; only listed.
  uint32_t display_luminance = 80;
  // Least total size in bytes of a device's device-local heaps.
  uint64_t gpu_memory_required = 9216000;
  // Descriptor pool: maxSets and the pool size of each descriptor type.
  uint32_t max_descriptor_sets = 16;
  uint32_t max_uniform_buffers = 2;
  uint32_t max_uniform_texel_buffers = 2;
  uint32_t max_dynamic_uniform_buffers = 2;
  uint32_t max_samplers = 2;
  uint32_t max_sampled_images = 2;
  uint32_t max_combined_image_samplers = 10;
  // Kept and listed; nothing else reads it.
  bool timing_setup = false;
  Tonemapper tonemapper = Tonemapper::HybridLogGamma;

  // The record with every key at its default (the member initialisers).
  static Config defaults() { return Config{}; }

  // Writes the listing, one line per setting, each ending with "\n"; stops
  // at the first failed write and returns that failure.
  ostrel::Result<void, ostrel::FmtError> display(ostrel::TextSink& out) const;

  bool operator==(const Config&) const = default;
};

}  // namespace ostrel_render
