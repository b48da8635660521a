/*
 * Builds and drives the ground-scene test rig. create opens a borderless window in the display's
 * lower right corner, builds the shared state with the orbit clock pinned to the chosen instant,
 * and creates the renderer; unless told not to, it then builds the plug-ins, writes the first
 * render parameters and hands every plug-in to the renderer, with the Driver added last in every
 * case. run_frames reuses that Driver to end the renderer's loop after a set number of frames by
 * raising the quit flag that the state, the renderer and the Driver share. The stored window
 * rectangle is what screenshot crops to, so resize updates it along with raising the resize flag.
 */
#include "ground_rig.hpp"

#include <SDL.h>

#include <chrono>
#include <tuple>

#include "ostrel/client/graphics.hpp"
#include "ostrel/client/plugins/camera_frame.hpp"
#include "rig_common.hpp"

namespace ostrel_client::ground_testing {

using ostrel_render::RenderResult;

// The path comes from the OSTREL_CLIENT_ASSET_DIR macro, so it is fixed when this file is
// compiled.
std::filesystem::path asset_dir() { return OSTREL_CLIENT_ASSET_DIR; }

// The last plug-in: counts frames, calls the caller's hook, raises the quit
// flag after the last one.
class GroundRig::Driver final : public ostrel_render::RenderPlugin {
 public:
  explicit Driver(ostrel_render::SharedFlag quit) : quit_(std::move(quit)) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  // The frame is counted before the hook runs, so the hook sees 1 on each run's first frame; with
  // frames = 3 the third update raises quit, and with frames of 0 or less quit is raised already
  // in the first update.
  RenderResult<bool> update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) override {
    ++frame;
    if (each) each(frame);
    if (frame >= frames) quit_->store(true);
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  // Reset by run_frames before each run.
  int frame = 0;
  int frames = 0;
  std::function<void(int)> each;

 private:
  ostrel_render::SharedFlag quit_;
};

namespace {

template <class T>
T* add(std::unique_ptr<T> owned, ostrel_render::Renderer& renderer) {
  // The raw pointer is taken before the move, since owned is empty afterwards.
  T* raw = owned.get();
  renderer.add_plugin(std::move(owned));
  return raw;
}

}  // namespace

// Each failure sets error and returns null, and the partly built rig is destroyed on the way out.
std::unique_ptr<GroundRig> GroundRig::create(const RigOptions& options, std::string& error) {
  std::unique_ptr<GroundRig> rig(new GroundRig());
  ostrel_render::WindowOptions window_options;
  window_options.title = "ground scene test";
  window_options.size = std::make_pair(options.width, options.height);
  window_options.decorations = false;
  if (error = device_testing::open_window(window_options, rig->loop_, rig->window_); !error.empty()) return nullptr;
  // The lower right corner of the 1280 x 1024 test display, away from the
  // other tests' windows at the upper left.
  rig->width_ = options.width;
  rig->height_ = options.height;
  // With the default 180 x 320 surface the window goes to (1100, 704).
  rig->x_ = 1280 - options.width;
  rig->y_ = 1024 - options.height;
  SDL_SetWindowPosition(rig->window_->sdl_window(), static_cast<int>(rig->x_), static_cast<int>(rig->y_));

  // The frame cap is not set here, so it is copied in from the options just below.
  ClientConfig config = device_testing::client_config(options.width, options.height);
  ostrel_render::Config& rc = config.graphics.renderer;
  rc.fps_cap = options.fps_cap;
  auto state = State::create(config);
  if (!state.ok()) {
    error = error_report_text(state.error());
    return nullptr;
  }
  rig->state_ = std::move(state).value();
  const ostrel_orbit::UtcTime sky_time = options.sky_time;
  // The lambda holds the instant by value, so the orbit reads the same time on every frame and the
  // sky stays fixed.
  rig->state_->orbit.write()->orbit.set_time_source([sky_time] { return sky_time; });

  // This is set after State::create, so only the renderer reads from the other directory and the
  // state keeps the generated assets.
  if (options.renderer_assets) rc.asset_path = *options.renderer_assets;
  auto renderer = ostrel_render::Renderer::create(rc, rig->window_, rig->state_->resized, rig->state_->quit);
  if (!renderer.ok()) {
    error = renderer.error().display();
    return nullptr;
  }
  rig->renderer_ = std::move(renderer).value();
  ostrel_render::Renderer& r = *rig->renderer_;
  {
    auto camera = rig->state_->camera.write();
    // The camera takes the renderer's actual extent rather than the requested size.
    std::tie(camera->width, camera->height) = r.extent();
  }
  // This needs state_, and it comes before the plug-ins so that the camera plug-in starts from the
  // start pose.
  rig->set_pose(0.0f, 0.0f, 0.0f, 0.0f);

  if (options.with_plugins) {
    auto fail = [&](const ClientError& e) {
      error = error_report_text(e);
      return nullptr;
    };
    // Built in graphics set-up's order, added in its drawing order.
    auto camera = CameraPlugin::create(r, rig->state_);
    if (!camera.ok()) return fail(camera.error());
    const auto camera_layout = camera.value()->layout();
    const VkDescriptorSet camera_set = camera.value()->descriptor_set();
    auto horizon = HorizonPlugin::create(r, camera_layout, camera_set);
    if (!horizon.ok()) return fail(horizon.error());
    auto terrain = TerrainPlugin::create(r, camera_layout, camera_set);
    if (!terrain.ok()) return fail(terrain.error());
    auto graybox = GrayboxPlugin::create(r, rig->state_, camera_layout, camera_set,
                                         static_cast<uint32_t>(graphics::kGrayboxCubes.size()));
    if (!graybox.ok()) return fail(graybox.error());
    for (const graphics::GrayboxCube& cube : graphics::kGrayboxCubes) {
      auto added = graybox.value()->add_mesh(r, cube.colour, cube.material, graphics::model_matrix(cube),
                                             graphics::kGrayboxMesh);
      if (!added.ok()) return fail(added.error());
    }
    auto ui = UiPlugin::create(r);
    if (!ui.ok()) return fail(ui.error());
    const auto& panel = graphics::kChatPanel;
    auto rect = ui.value()->add_rect(r, panel[0], panel[1], panel[2], panel[3]);
    if (!rect.ok()) return fail(rect.error());

    // The first render parameters, as graphics set-up writes them before
    // the first frame.
    ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
    // The record is thrown away; only params is handed to the renderer.
    CameraUniforms record{};
    camera_frame::update(params, record, *rig->state_, std::chrono::steady_clock::now());
    auto set = r.set_render_params(params);
    if (!set.ok()) {
      error = set.error().display();
      return nullptr;
    }

    // Added in the order camera, graybox, horizon, terrain, ui, which differs from the order they
    // were built in.
    rig->camera = add(std::move(camera).value(), r);
    rig->graybox = add(std::move(graybox).value(), r);
    rig->horizon = add(std::move(horizon).value(), r);
    rig->terrain = add(std::move(terrain).value(), r);
    rig->ui = add(std::move(ui).value(), r);
  }
  // The Driver is added even without plug-ins, so run_frames also works on the renderer alone.
  rig->driver_ = add(std::make_unique<Driver>(rig->state_->quit), r);
  return rig;
}

// Members are destroyed in reverse declaration order: the renderer and its plug-ins first, then
// the state, the window and the loop, and the log capture last.
GroundRig::~GroundRig() = default;

void GroundRig::set_pose(float x, float z, float pitch, float yaw) {
  device_testing::place_player(*state_, x, z, pitch, yaw);
}

// Restarts the frame count at 1 and clears the quit flag that the previous run left raised.
RenderResult<void> GroundRig::run_frames(int frames, std::function<void(int)> each) {
  driver_->frame = 0;
  driver_->frames = frames;
  driver_->each = std::move(each);
  state_->quit->store(false);
  return renderer_->run();
}

// x_ and y_ stay unchanged, so after resize(120, 200) the crop is 120 x 200 from (1100, 704).
void GroundRig::resize(uint32_t width, uint32_t height) {
  SDL_SetWindowSize(window_->sdl_window(), static_cast<int>(width), static_cast<int>(height));
  width_ = width;
  height_ = height;
  state_->resized->store(true);
}

std::optional<Screenshot> GroundRig::screenshot(const std::string& name, std::string& error) {
  const ostrel_render::testing::Rect window{static_cast<int32_t>(x_), static_cast<int32_t>(y_),
                                            static_cast<int32_t>(width_), static_cast<int32_t>(height_)};
  return ostrel_render::testing::take_screenshot(name + ".png", error, window);
}

// capture_ is the first member declared, so it is constructed before the window opens and sees
// every record from then on.
std::vector<std::string> GroundRig::render_warnings() const { return device_testing::render_warnings(capture_); }

}  // namespace ostrel_client::ground_testing
