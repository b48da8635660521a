// The ground scene on the test rig (lavapipe under the test display): a
// borderless window in the lower right corner of the display, the shared
// state from the generated assets with the sky pinned to a daytime instant
// through the orbit clock, a renderer with the descriptor pool the client
// starts with, and the camera, grey-box, horizon, terrain and ui plug-ins
// built and added as graphics set-up does (three cubes, the chat panel),
// frames driven by a last plug-in, and screenshots of the display cropped
// to the window. Used by the device tests and the frame-time benchmark; it
// reports failures as text and leaves the verdict to its caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/client/plugins/camera.hpp"
#include "ostrel/client/plugins/graybox.hpp"
#include "ostrel/client/plugins/horizon.hpp"
#include "ostrel/client/plugins/terrain.hpp"
#include "ostrel/client/plugins/ui.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/orbit/time.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/render/window.hpp"
#include "ostrel/render/testing/screenshot.hpp"

namespace ostrel_client::ground_testing {

// The generated asset directory (shaders, meshes, textures, buffers, fonts).
std::filesystem::path asset_dir();

using ostrel_render::testing::Screenshot;

struct RigOptions {
  // A portrait surface: the start pose's 60-degree horizontal field of view
  // then reaches 41 degrees up and down, enough for the red cube floating
  // above the eye and for the ground at the player's feet.
  uint32_t width = 180;
  uint32_t height = 320;
  // false: the renderer alone, with no plug-in but the frame driver.
  bool with_plugins = true;
  // The instant the sky shows (UTC); the default is bright day, sun 0 high
  // and sun 1 below the horizon.
  ostrel_orbit::UtcTime sky_time = ostrel_orbit::utc_time(2024, 6, 1, 0, 50, 0);
  uint32_t fps_cap = 0;
  // Where the renderer loads its assets from, when not from asset_dir()
  // (the state always reads the generated terrain and fonts).
  std::optional<std::filesystem::path> renderer_assets;
};

class GroundRig {
 public:
  // Null with `error` set when anything cannot be made.
  static std::unique_ptr<GroundRig> create(const RigOptions& options, std::string& error);
  ~GroundRig();

  State& state() { return *state_; }
  const std::shared_ptr<State>& shared_state() const { return state_; }
  ostrel_render::Renderer& renderer() { return *renderer_; }
  // The plug-ins, owned by the renderer (null without plug-ins).
  CameraPlugin* camera = nullptr;
  GrayboxPlugin* graybox = nullptr;
  HorizonPlugin* horizon = nullptr;
  TerrainPlugin* terrain = nullptr;
  UiPlugin* ui = nullptr;

  // Puts the player at (x, ground height, z) with the given pitch and yaw,
  // as the input loop would: the motion record (no key held) and the
  // camera's pose.
  void set_pose(float x, float z, float pitch, float yaw);

  // Runs the frame loop for `frames` frames; `each` is called from the last
  // plug-in's update with the frame number (1 on the first run's first
  // frame), after every other plug-in's update of that frame.
  ostrel_render::RenderResult<void> run_frames(int frames, std::function<void(int)> each = {});

  // Resizes the window and raises the resize flag, as the window's resize
  // event does; the next frame rebuilds the swapchain.
  void resize(uint32_t width, uint32_t height);

  // The display as it is now, cropped to the window; also written as
  // <name>.png in the working directory for a person to look at. Null with
  // `error` set when the screenshot cannot be taken or read.
  std::optional<Screenshot> screenshot(const std::string& name, std::string& error);

  // Warnings and errors of the render library so far (validation messages
  // among them).
  std::vector<std::string> render_warnings() const;

 private:
  GroundRig() = default;

  ostrel_render::testing::LogCapture capture_;
  std::unique_ptr<ostrel_render::EventLoop> loop_;
  ostrel_render::WindowRef window_;
  std::shared_ptr<State> state_;
  std::unique_ptr<ostrel_render::Renderer> renderer_;
  class Driver;
  Driver* driver_ = nullptr;
  uint32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;
};

}  // namespace ostrel_client::ground_testing
