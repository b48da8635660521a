#include "sky_rig.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ostrel/client/state/lighting.hpp"
#include "ostrel/render/buffer.hpp"
#include "ostrel/render/plugin.hpp"
#include "rig_common.hpp"

namespace ostrel_client::sky_testing {

namespace fs = std::filesystem;
using ostrel_render::Buffer;
using ostrel_render::RenderPlugin;
using ostrel_render::RenderResult;

// The rotation's three rows are the camera's right, down and forward axes (m is read column-major,
// so m[r], m[4+r], m[8+r] form row r), so multiplying a world direction gives its components along
// those axes.
Mat4f look_along(Vec3f forward) {
  const Vec3f f = forward.normalized();
  // Right is down x forward, down is forward x right; the world's down is +y.
  Vec3f right = Vec3f::cross({0.0f, 1.0f, 0.0f}, f);
  // A forward parallel to the y axis makes the cross product vanish; +x is then taken as right,
  // e.g. forward (0,-1,0) gives right (1,0,0) and down (0,0,1).
  if (right.magnitude() < 1e-6f) right = {1.0f, 0.0f, 0.0f};
  right = right.normalized();
  // forward and right are unit length and perpendicular, so their cross product is already a unit
  // vector.
  const Vec3f down = Vec3f::cross(f, right);
  Mat4f m = Mat4f::identity();
  const Vec3f rows[3] = {right, down, f};
  for (int r = 0; r < 3; ++r) {
    m.m[static_cast<size_t>(r)] = rows[r].x;
    m.m[static_cast<size_t>(4 + r)] = rows[r].y;
    m.m[static_cast<size_t>(8 + r)] = rows[r].z;
  }
  return m;
}

// Only the 3x3 rotation of the view is applied, since the camera sits at the origin.
std::optional<std::pair<float, float>> project(const CameraUniforms& camera, Vec3f d) {
  const Mat4f& v = camera.view;
  const Vec3f c{v.m[0] * d.x + v.m[4] * d.y + v.m[8] * d.z, v.m[1] * d.x + v.m[5] * d.y + v.m[9] * d.z,
                v.m[2] * d.x + v.m[6] * d.y + v.m[10] * d.z};
  // Points at or behind the camera plane have no projection; this also keeps the division below
  // away from zero.
  if (c.z <= 0.0f) return std::nullopt;
  const float ndc_x = camera.projection.m[0] * c.x / c.z;
  const float ndc_y = camera.projection.m[5] * c.y / c.z;
  // NDC in [-1, 1] maps to [0, width] and [0, height]; a direction straight ahead (c = (0,0,1))
  // lands at the centre, (320, 180) on a 640 x 360 surface.
  return std::make_pair((ndc_x * 0.5f + 0.5f) * static_cast<float>(camera.width),
                        (ndc_y * 0.5f + 0.5f) * static_cast<float>(camera.height));
}

ostrel_orbit::OrbitalSystem system_after_checkpoint(std::chrono::minutes offset) {
  ostrel_orbit::OrbitalSystem s = ostrel_orbit::OrbitalSystem::from_builtin_checkpoint();
  // The instant the next step after the checkpoint is due, plus the offset; the clock then returns
  // that instant on every call.
  const ostrel_orbit::UtcTime t = *s.due_time(s.step_count) + offset;
  s.set_time_source([t] { return t; });
  // Repeats catch_up while it returns zero, so the system is only returned after a call that
  // reported a non-zero result.
  while (s.catch_up() == 0) {
  }
  return s;
}

namespace {

// Converts corner form to origin and size, e.g. (10, 20, 50, 60) becomes {10, 20, 40, 40}.
ostrel_render::testing::Rect corners(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  const auto left = static_cast<int32_t>(x0), top = static_cast<int32_t>(y0);
  return ostrel_render::testing::Rect{left, top, static_cast<int32_t>(x1) - left, static_cast<int32_t>(y1) - top};
}

}  // namespace

std::array<double, 3> Capture::mean(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
  return mean(corners(x0, y0, x1, y1));
}

size_t Capture::count_at_least(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t level) const {
  return count_at_least(corners(x0, y0, x1, y1), level);
}

uint8_t Capture::median(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const {
  std::vector<uint8_t> values;
  for (uint32_t y = y0; y < y1 && y < height; ++y) {
    for (uint32_t x = x0; x < x1 && x < width; ++x) values.push_back(max_channel(x, y));
  }
  // A rectangle that lies wholly outside the capture has no pixels and yields 0.
  if (values.empty()) return 0;
  // For an even count this picks the upper of the two middle values: {1, 2, 3, 4} gives index 2,
  // value 3.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

StarPoints Capture::stars(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t rise) const {
  StarPoints out;
  // median clips the rectangle itself, so it is given the unclipped corners.
  out.background = median(x0, y0, x1, y1);
  x1 = std::min(x1, width);
  y1 = std::min(y1, height);
  double footprints = 0.0;
  double peaks = 0.0;
  // Peaks away from the border, so that each has its whole neighbourhood.
  for (uint32_t y = y0 + 2; y + 2 < y1; ++y) {
    for (uint32_t x = x0 + 2; x + 2 < x1; ++x) {
      const int v = max_channel(x, y);
      // v is an int and the uint8_t sum promotes to int, so background + rise cannot wrap.
      if (v < out.background + rise) continue;
      bool peak = true;
      for (int dy = -1; dy <= 1 && peak; ++dy) {
        for (int dx = -1; dx <= 1 && peak; ++dx) {
          if (dx == 0 && dy == 0) continue;
          const int n = max_channel(static_cast<uint32_t>(static_cast<int>(x) + dx),
                                   static_cast<uint32_t>(static_cast<int>(y) + dy));
          // Of two equal neighbours the first in reading order is the peak.
          const bool before = dy < 0 || (dy == 0 && dx < 0);
          // Of two equal adjacent pixels only the earlier in reading order survives: the later one
          // sees an equal neighbour before it, so a flat pair or 2 x 2 plateau counts once.
          if (n > v || (n == v && before)) peak = false;
        }
      }
      if (!peak) continue;
      // Half the peak's height over the background, rounded up: background 20 and peak 101 give 20
      // + 41 = 61.
      const int half = out.background + (v - out.background + 1) / 2;
      size_t footprint = 0;
      // The 5 x 5 window includes the peak itself, so a footprint is between 1 and 25.
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          if (max_channel(static_cast<uint32_t>(static_cast<int>(x) + dx),
                          static_cast<uint32_t>(static_cast<int>(y) + dy)) >= half) {
            ++footprint;
          }
        }
      }
      ++out.count;
      footprints += static_cast<double>(footprint);
      peaks += v;
    }
  }
  // With no peaks the means keep their zero defaults.
  if (out.count > 0) {
    out.mean_footprint = footprints / static_cast<double>(out.count);
    out.mean_peak = peaks / static_cast<double>(out.count);
  }
  return out;
}

fs::path shots_folder() {
  if (const char* dir = std::getenv("OSTREL_SKY_SHOTS")) return dir;
  // The user id in the name keeps users who share the temporary directory from writing into one
  // folder.
  return fs::temp_directory_path() / ("ostrel-sky-shots-" + std::to_string(::getuid()));
}

namespace {

// Takes the window's part of the screen into `png` and reads it back. On
// failure a gtest failure is added and the capture is black, of the
// window's size.
Capture take_capture(const ostrel_render::Window& window, const fs::path& png) {
  int x = 0, y = 0;
  // The screenshot is of the whole screen, so the crop needs the window's position in screen
  // coordinates.
  SDL_GetWindowPosition(window.sdl_window(), &x, &y);
  const auto [w, h] = window.size_in_pixels();
  Capture c;
  std::string error;
  auto shot = ostrel_render::testing::take_screenshot(
      png, error, ostrel_render::testing::Rect{x, y, static_cast<int32_t>(w), static_cast<int32_t>(h)});
  if (shot) {
    // Assigns only the Screenshot base of the capture.
    static_cast<ostrel_render::testing::Screenshot&>(c) = std::move(*shot);
    return c;
  }
  ADD_FAILURE() << error;
  c.width = w;
  c.height = h;
  // A black image of the window's size keeps the region statistics working on the expected
  // dimensions after a failed screenshot.
  c.rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  c.png = png;
  return c;
}

// The camera plug-in's stand-in: writes the camera block of the current
// shot and the lighting values of the render parameters; after the last
// frame of each shot it takes the capture, then moves on to the next shot,
// and raises the quit flag after the last.
class CameraStandIn final : public RenderPlugin {
 public:
  // Shot k is captured at frame 4(k + 1); the frames before let the new camera block take effect.
  static constexpr int kFramesPerShot = 4;

  CameraStandIn(const SkyRig& rig, Buffer buffer, std::vector<Shot> shots, ostrel_render::WindowRef window,
                ostrel_render::SharedFlag quit, std::string name, std::vector<Capture>& captures)
      : rig_(rig), buffer_(std::move(buffer)), shots_(std::move(shots)), window_(std::move(window)),
        quit_(std::move(quit)), name_(std::move(name)), captures_(captures) {
    // Writes shot 0 at construction so the first frame already uses it.
    write(0);
  }

  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}

  RenderResult<bool> update(ostrel_render::ParamsUBO& params, const ostrel_render::TimingStats&) override {
    ++frames_;
    const CameraUniforms camera = rig_.camera_for(shots_[shot_]);
    params.ambient = camera.illuminance;
    params.white_level = camera.exposure;
    // With two shots: frame 4 captures shot 0 and writes shot 1, frame 8 captures shot 1 and
    // raises quit.
    if (frames_ % kFramesPerShot == 0) {
      captures_.push_back(take_capture(*window_, shots_folder() / (name_ + "-" + std::to_string(shot_) + ".png")));
      if (shot_ + 1 < shots_.size()) {
        write(++shot_);
      } else {
        quit_->store(true);
      }
    }
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

 private:
  void write(size_t shot) {
    const CameraUniforms block = rig_.camera_for(shots_[shot]);
    // ASSERT_TRUE in a void member: on failure it records a fatal failure and returns from write
    // only.
    ASSERT_TRUE(buffer_.block().write(block, 0).ok());
  }

  const SkyRig& rig_;
  Buffer buffer_;
  std::vector<Shot> shots_;
  ostrel_render::WindowRef window_;
  ostrel_render::SharedFlag quit_;
  std::string name_;
  // Refers to the vector local to SkyRig::run, which returns it once the frame loop ends.
  std::vector<Capture>& captures_;
  size_t shot_ = 0;
  int frames_ = 0;
};

}  // namespace

struct SkyRig::Pending {
  std::optional<Buffer> camera_buffer;
};

std::unique_ptr<SkyRig> SkyRig::create(uint32_t width, uint32_t height, ostrel_orbit::OrbitalSystem system,
                                       StarPixelation pixelation, const fs::path& asset_path,
                                       bool reversed_depth) {
  // The constructor is private, so make_unique cannot be used.
  std::unique_ptr<SkyRig> rig(new SkyRig());
  rig->pending_ = std::make_unique<Pending>();
  ClientConfig& config = rig->config_;
  config = device_testing::client_config(width, height);
  config.graphics.star_pixelation = pixelation;
  config.graphics.renderer.asset_path = asset_path;
  config.graphics.renderer.reversed_depth_buffer = reversed_depth;
  config.graphics.renderer.fps_cap = 0;

  // The State reads its terrain and fonts from the generated assets.
  ClientConfig state_config = config;
  state_config.graphics.renderer.asset_path = OSTREL_CLIENT_ASSET_DIR;
  auto state = State::create(state_config);
  if (!state.ok()) {
    ADD_FAILURE() << "State: " << state.error().display();
    return nullptr;
  }
  rig->state_ = std::move(state).value();
  rig->state_->orbit.write()->orbit = std::move(system);

  ostrel_render::WindowOptions o;
  o.title = "sky test";
  o.size = std::make_pair(width, height);
  if (const std::string error = device_testing::open_window(o, rig->loop_, rig->window_); !error.empty()) {
    ADD_FAILURE() << error;
    return nullptr;
  }

  auto renderer = ostrel_render::Renderer::create(config.graphics.renderer, rig->window_, rig->state_->resized,
                                                  rig->state_->quit);
  if (!renderer.ok()) {
    ADD_FAILURE() << "Renderer: " << renderer.error().display();
    return nullptr;
  }
  rig->renderer_ = std::move(renderer).value();
  ostrel_render::Renderer& r = *rig->renderer_;

  auto buffer = Buffer::create_host<CameraUniforms>(r.device(), r.memory(), 1, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true,
                                                 "Camera Uniforms");
  if (!buffer.ok()) {
    ADD_FAILURE() << buffer.error().display();
    return nullptr;
  }
  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  binding.descriptorCount = 1;
  binding.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
  // Set 0 with one uniform buffer at binding 0, seen by the vertex and fragment stages.
  auto set = r.create_descriptor_set(0, {binding});
  if (!set.ok()) {
    ADD_FAILURE() << set.error().display();
    return nullptr;
  }
  rig->camera_layout_ = set.value().first;
  rig->camera_set_ = set.value().second;
  VkDescriptorBufferInfo info{buffer->handle(), 0, sizeof(CameraUniforms)};
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = rig->camera_set_;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write.pBufferInfo = &info;
  vkUpdateDescriptorSets(r.device()->handle(), 1, &write, 0, nullptr);
  // The buffer is moved in last, only once every step that can fail has succeeded.
  rig->pending_->camera_buffer.emplace(std::move(buffer).value());

  // The first render parameters, as graphics set-up writes them.
  ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
  params.tonemapper = static_cast<int32_t>(config.graphics.renderer.tonemapper);
  {
    // The braces limit the orbit read lock to these two reads.
    auto sky = rig->state_->orbit.read();
    params.ambient = lighting::illuminance(sky->orbit);
    params.white_level = lighting::exposure(*sky);
  }
  if (auto p = r.set_render_params(params); !p.ok()) {
    ADD_FAILURE() << p.error().display();
    return nullptr;
  }
  return rig;
}

SkyRig::~SkyRig() {
  // Plug-ins and the camera buffer go with the renderer, before the window.
  pending_.reset();
  renderer_.reset();
}

CameraUniforms SkyRig::camera_for(const Shot& shot) const {
  CameraUniforms c{};
  // The projection uses the renderer's current extent, so the width and height stored below match
  // it.
  const auto [w, h] = renderer_->extent();
  c.view = look_along(shot.forward);
  c.projection = camera_math::projection(shot.fov, w, h);
  c.view_projection = c.projection * c.view;
  c.eye_position = {0.0f, 0.0f, 0.0f, 1.0f};
  {
    // Read on every call, so illuminance and exposure follow the pinned orbit held by the State.
    auto sky = state_->orbit.read();
    c.illuminance = lighting::illuminance(sky->orbit);
    c.exposure = lighting::exposure(*sky);
  }
  c.width = w;
  c.height = h;
  c.fov = shot.fov;
  return c;
}

std::vector<Capture> SkyRig::run(const std::string& name, const std::vector<Shot>& shots,
                                 std::vector<std::unique_ptr<RenderPlugin>> plugins) {
  std::vector<Capture> captures;
  // After a first run the buffer has been moved out and reset, so a second call fails here.
  if (!pending_ || !pending_->camera_buffer || shots.empty()) {
    ADD_FAILURE() << "SkyRig::run: nothing to run";
    return captures;
  }
  fs::create_directories(shots_folder());
  renderer_->add_plugin(std::make_unique<CameraStandIn>(*this, std::move(*pending_->camera_buffer), shots, window_,
                                                        state_->quit, name, captures));
  // Clears the now moved-from optional so the check above catches a second call.
  pending_->camera_buffer.reset();
  for (auto& p : plugins) renderer_->add_plugin(std::move(p));
  auto result = renderer_->run();
  if (!result.ok()) ADD_FAILURE() << "frame loop: " << result.error().display();
  EXPECT_EQ(captures.size(), shots.size());
  return captures;
}

std::vector<std::string> SkyRig::close() {
  // Pending first, then the renderer, as in the destructor, so the device is gone before the
  // warnings are read.
  pending_.reset();
  renderer_.reset();
  return warnings();
}

// capture_ is the first member, so it is destroyed last and the warnings gathered while the
// renderer is released stay readable.
std::vector<std::string> SkyRig::warnings() const { return device_testing::render_warnings(capture_); }

}  // namespace ostrel_client::sky_testing
