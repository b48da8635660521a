/*
 * Gives readable names to the Vulkan log level and tonemapper enums, and prints a Config as an
 * indented listing for diagnostics. display builds each line with cat and writes it to the
 * TextSink as a separate call. At the first failed write it stops and returns the sink's error
 * through OSTREL_TRY, so a partial listing always ends on a whole line. Enum fields go through the
 * display_name helpers, the asset path is quoted, and the layer list is nested one level deeper
 * than the other fields.
 */
#include "ostrel/render/config.hpp"

#include <string>

#include "ostrel/base/text.hpp"

namespace ostrel_render {

// Each enumerator maps to its own spelling.
std::string_view display_name(VulkanLogLevel level) {
  switch (level) {
    case VulkanLogLevel::Error: return "Error";
    case VulkanLogLevel::Warning: return "Warning";
    case VulkanLogLevel::PerformanceWarning: return "PerformanceWarning";
    case VulkanLogLevel::Information: return "Information";
    case VulkanLogLevel::Debug: return "Debug";
  }
  // Reached only for a value outside the listed enumerators, for example an integer cast to the
  // enum; every listed case returns earlier.
  return "?";
}

std::string_view display_name(Tonemapper tonemapper) {
  switch (tonemapper) {
    case Tonemapper::Clamp: return "Clamp";
    case Tonemapper::Reinhard: return "Reinhard";
    case Tonemapper::Exposure: return "Exposure";
    case Tonemapper::HybridLogGamma: return "HybridLogGamma";
    case Tonemapper::Falsecolor: return "Falsecolor";
  }
  // Same fallback as for log levels: a tonemapper value outside the listed cases prints as "?".
  return "?";
}

ostrel::Result<void, ostrel::FmtError> Config::display(ostrel::TextSink& out) const {
  using ostrel::cat;
  // One write per line, so that a failing sink ends the listing at a line.
  auto line = [&out](const std::string& text) { return out.write(text); };

  OSTREL_TRY(line(cat("    App name: ", app_name, "\n")));
  OSTREL_TRY(line(cat("    App version: ", major_version, ".", minor_version, ".", patch_version, "\n")));
  OSTREL_TRY(line(cat("    Renderer version: ", kRendererVersionMajor, ".", kRendererVersionMinor, ".",
                      kRendererVersionPatch, "\n")));
  // The path goes through debug_quote, so spaces or unusual characters in it are visible in the
  // listing.
  OSTREL_TRY(line(cat("    Asset path: ", ostrel::debug_quote(asset_path.native()), "\n")));
  OSTREL_TRY(line(cat("    Vulkan debug output: ", vulkan_debug_output, "\n")));
  OSTREL_TRY(line(cat("    Vulkan log level: ", display_name(vulkan_log_level), "\n")));
  // The header is always written; each layer then gets its own line with deeper indentation, so an
  // empty layer list prints only the header.
  OSTREL_TRY(line("    Vulkan log layers:\n"));
  for (const auto& layer : vulkan_layers) OSTREL_TRY(line(cat("      ", layer, "\n")));
  OSTREL_TRY(line(cat("    Reversed depth buffer: ", reversed_depth_buffer, "\n")));
  OSTREL_TRY(line(cat("    FPS cap: ", fps_cap, "\n")));
  OSTREL_TRY(line(cat("    width: ", width, "\n")));
  OSTREL_TRY(line(cat("    height: ", height, "\n")));
  OSTREL_TRY(line(cat("    display luminance (max): ", display_luminance, " cd/m\u00b2\n")));
  // The value is printed exactly as stored, with no unit conversion.
  OSTREL_TRY(line(cat("    have a least: ", gpu_memory_required, " memory\n")));
  OSTREL_TRY(line(cat("    Allocated desc sets: ", max_descriptor_sets, "\n")));
  OSTREL_TRY(line(cat("    Allocated desc for uniform buffers: ", max_uniform_buffers, "\n")));
  OSTREL_TRY(line(cat("    Allocated desc for uniform texel buffers: ", max_uniform_texel_buffers, "\n")));
  OSTREL_TRY(line(cat("    Allocated desc for dynamic uniform buffers: ", max_dynamic_uniform_buffers, "\n")));
  OSTREL_TRY(line(cat("    Allocated desc for samplers: ", max_samplers, "\n")));
  OSTREL_TRY(line(cat("    Allocated desc for sampled images: ", max_sampled_images, "\n")));
  OSTREL_TRY(line(cat("    Allocated desc for combined image samplers: ", max_combined_image_samplers, "\n")));
  OSTREL_TRY(line(cat("    Timing Setup: ", timing_setup, "\n")));
  OSTREL_TRY(line(cat("    Tone mapper: ", display_name(tonemapper), "\n")));
  // Reached only when every line has been written.
  return {};
}

}  // namespace ostrel_render
