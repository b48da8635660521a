#include "rig_common.hpp"

#include "ostrel/client/startup.hpp"

namespace ostrel_client::device_testing {

ClientConfig client_config(uint32_t width, uint32_t height) {
  ClientConfig config;
  config.window.width = width;
  config.window.height = height;
  // The renderer values the program writes at start-up (surface size,
  // descriptor pool, application name and version).
  complete_renderer_config(config);
  ostrel_render::Config& rc = config.graphics.renderer;
  rc.asset_path = OSTREL_CLIENT_ASSET_DIR;
  rc.vulkan_debug_output = true;
  rc.vulkan_log_level = ostrel_render::VulkanLogLevel::Warning;
  return config;
}

std::vector<std::string> render_warnings(const ostrel_render::testing::LogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& r : capture.records()) {
    if (r.target.rfind("ostrel_render", 0) == 0 && r.level <= ostrel::log::Level::Warn) out.push_back(r.message);
  }
  return out;
}

}  // namespace ostrel_client::device_testing
