// Scene harness of the sky plug-ins' device tests: a window on the test
// display, a Renderer on it with the generated assets, the shared State with
// its orbit pinned at a chosen instant through the orbit clock seam, and a
// stand-in for the camera plug-in (the camera block every scene pipeline
// binds as set 0, 228 bytes, one uniform binding for the vertex and fragment
// stages), which also takes the screenshots.
//
// A run draws a list of shots, each a camera setting held for a few frames
// and captured at its last frame with `import -window root`, cropped to the
// window; the captures are saved as PNG files (to look at) and kept as RGB
// pixels for region statistics.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/client/config/config.hpp"
#include "ostrel/client/plugins/camera_uniforms.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/math/mat4.hpp"
#include "ostrel/math/vec3.hpp"
#include "ostrel/orbit/system.hpp"
#include "ostrel/orbit/time.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/render/window.hpp"
#include "ostrel/render/testing/screenshot.hpp"

namespace ostrel_client::sky_testing {

using ostrel_math::Mat4f;
using ostrel_math::Vec3f;

// World to camera for a camera at the origin looking along `forward` (scene
// frame, y down), +x of the camera to the right, +y down.
Mat4f look_along(Vec3f forward);
// Where a scene direction lands on the surface (pixels, x right, y down), or
// none behind the camera.
std::optional<std::pair<float, float>> project(const CameraUniforms& camera, Vec3f direction);

// The built-in system stepped to `offset` after the instant its checkpoint
// was due, its clock then pinned there.
ostrel_orbit::OrbitalSystem system_after_checkpoint(std::chrono::minutes offset);

// A night and a day of that system: at the night instant both suns stand
// more than 75 degrees below the horizon, at the day instant sun 0 stands
// 43 degrees and sun 1 33 degrees above it.
inline constexpr std::chrono::minutes kNight{25 * 60 + 12};
inline constexpr std::chrono::minutes kDay{26 * 60};

struct Shot {
  Vec3f forward;
  float fov;
};

// A capture of the window (see ostrel_render::testing::Screenshot), with the sky
// tests' statistics; rectangles here are given by their corners,
// [x0, x1) x [y0, y1).
struct Capture : ostrel_render::testing::Screenshot {
  using Screenshot::count_at_least;
  using Screenshot::mean;
  // Mean of each channel over [x0, x1) x [y0, y1).
  std::array<double, 3> mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
  // Pixels in the rectangle whose brightest channel is at least `level`.
  size_t count_at_least(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t level) const;
  // Median of the brightest channel over the rectangle.
  uint8_t median(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
  // The star points in the rectangle (see StarPoints).
  struct StarPoints stars(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t rise) const;
};

// Star points of a capture: local peaks of the brightest channel standing at
// least `rise` above the rectangle's median; the footprint of a peak is the
// number of pixels of its 5 x 5 neighbourhood at or above half its height
// over that median.
struct StarPoints {
  size_t count = 0;
  double mean_footprint = 0.0;
  double mean_peak = 0.0;
  uint8_t background = 0;
};

class SkyRig {
 public:
  // A window of width x height, the renderer on it (validation output on)
  // reading `asset_path`, with a reversed depth buffer or not, the State
  // with its orbit replaced by `system`, the camera set. On failure a gtest
  // failure is added and null returned.
  static std::unique_ptr<SkyRig> create(uint32_t width, uint32_t height, ostrel_orbit::OrbitalSystem system,
                                        StarPixelation pixelation,
                                        const std::filesystem::path& asset_path = OSTREL_CLIENT_ASSET_DIR,
                                        bool reversed_depth = true);
  ~SkyRig();

  ostrel_render::Renderer& renderer() { return *renderer_; }
  const ClientConfig& config() const { return config_; }
  std::shared_ptr<const State> state() const { return state_; }
  const ostrel_render::Shared<VkDescriptorSetLayout>& camera_layout() const { return camera_layout_; }
  VkDescriptorSet camera_set() const { return camera_set_; }

  // The camera record of a shot, with the exposure and illuminance of the
  // pinned sky.
  CameraUniforms camera_for(const Shot& shot) const;

  // Adds the camera stand-in (first) and `plugins` after it, runs the frame
  // loop through every shot and returns one capture per shot, saved as
  // <name>-<index>.png in the test output folder. Call once.
  std::vector<Capture> run(const std::string& name, const std::vector<Shot>& shots,
                           std::vector<std::unique_ptr<ostrel_render::RenderPlugin>> plugins);

  // Validation-layer and renderer warnings or errors so far.
  std::vector<std::string> warnings() const;
  // Releases the renderer and with it the device (where the validation
  // layer reports objects left alive), then returns warnings().
  std::vector<std::string> close();

 private:
  SkyRig() = default;
  // What run() hands to the camera stand-in.
  struct Pending;

  ostrel_render::testing::LogCapture capture_;
  ClientConfig config_;
  std::unique_ptr<ostrel_render::EventLoop> loop_;
  ostrel_render::WindowRef window_;
  std::shared_ptr<State> state_;
  std::unique_ptr<ostrel_render::Renderer> renderer_;
  ostrel_render::Shared<VkDescriptorSetLayout> camera_layout_;
  VkDescriptorSet camera_set_ = VK_NULL_HANDLE;
  std::unique_ptr<Pending> pending_;
};

// Where the captures go: $OSTREL_SKY_SHOTS when set, else a folder below the
// system's temporary directory.
std::filesystem::path shots_folder();

}  // namespace ostrel_client::sky_testing
