/*
 * Helpers shared by the device rigs. client_config starts from the renderer configuration the
 * program writes at start-up and points it at the generated assets with Vulkan messages logged at
 * warnings. place_player writes one pose into both the motion record and the camera.
 * render_warnings filters a log capture down to the render library's warnings and errors.
 */
#include "rig_common.hpp"

#include <chrono>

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

void place_player(State& state, float x, float z, float pitch, float yaw) {
  // The height comes from the terrain at (x, z), so the eye sits on the ground.
  const Pose pose{x, state.terrain.height(x, z), z, pitch, yaw};
  {
    auto motion = state.motion.write();
    motion->last_update = std::chrono::steady_clock::now();
    motion->x = pose.x;
    motion->y = pose.y;
    motion->z = pose.z;
    motion->pitch = pose.pitch;
    motion->yaw = pose.yaw;
    motion->keys = 0;
  }
  // The motion lock is released when its scope ends, so the two write guards are never held
  // together.
  state.camera.write()->set_pose(pose);
}

std::vector<std::string> render_warnings(const ostrel_render::testing::LogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& r : capture.records()) {
    // rfind with position 0 is a starts-with test on the target; the level test keeps Warn and the
    // levels ordered below it.
    if (r.target.rfind("ostrel_render", 0) == 0 && r.level <= ostrel::log::Level::Warn) out.push_back(r.message);
  }
  return out;
}

}  // namespace ostrel_client::device_testing
