#include "ground_rig.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <tuple>

#include "ostrel/client/plugins/camera_frame.hpp"

namespace ostrel_client::ground_testing {

using ostrel_render::RenderResult;

std::filesystem::path asset_dir() { return OSTREL_CLIENT_ASSET_DIR; }

const std::array<GrayboxCube, 3> kCubes = {{
    {{0.085f, 0.08f, 0.09f, 0.0f}, {0.5f, 0.95f, 1.0f, 1.0f}, {10.0f, 10.0f, 0.0f}},
    {{0.255f, 0.24f, 0.27f, 0.0f}, {0.5f, 0.95f, 1.0f, 1.0f}, {0.0f, 14.1f, 0.0f}},
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.95f, 1.0f, 1.0f}, {0.0f, 14.2f, 10.0f}},
}};

Rgb Screenshot::mean(double fx0, double fy0, double fx1, double fy1) const {
  const auto x0 = static_cast<uint32_t>(fx0 * width), x1 = static_cast<uint32_t>(fx1 * width);
  const auto y0 = static_cast<uint32_t>(fy0 * height), y1 = static_cast<uint32_t>(fy1 * height);
  Rgb sum;
  size_t n = 0;
  for (uint32_t y = y0; y < y1 && y < height; ++y) {
    for (uint32_t x = x0; x < x1 && x < width; ++x) {
      const uint8_t* p = &rgb[(size_t{y} * width + x) * 3];
      sum.r += p[0];
      sum.g += p[1];
      sum.b += p[2];
      ++n;
    }
  }
  if (n == 0) return sum;
  return Rgb{sum.r / static_cast<double>(n), sum.g / static_cast<double>(n), sum.b / static_cast<double>(n)};
}

// The last plug-in: counts frames, calls the caller's hook, raises the quit
// flag after the last one.
class GroundRig::Driver final : public ostrel_render::RenderPlugin {
 public:
  explicit Driver(ostrel_render::SharedFlag quit) : quit_(std::move(quit)) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  RenderResult<bool> update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) override {
    ++frame;
    if (each) each(frame);
    if (frame >= frames) quit_->store(true);
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  int frame = 0;
  int frames = 0;
  std::function<void(int)> each;

 private:
  ostrel_render::SharedFlag quit_;
};

namespace {

template <class T>
T* add(std::unique_ptr<T> owned, ostrel_render::Renderer& renderer) {
  T* raw = owned.get();
  renderer.add_plugin(std::move(owned));
  return raw;
}

}  // namespace

std::unique_ptr<GroundRig> GroundRig::create(const RigOptions& options, std::string& error) {
  std::unique_ptr<GroundRig> rig(new GroundRig());
  auto loop = ostrel_render::EventLoop::create();
  if (!loop.ok()) {
    error = loop.error().display();
    return nullptr;
  }
  rig->loop_ = std::move(loop).value();
  ostrel_render::WindowOptions window_options;
  window_options.title = "ground scene test";
  window_options.size = std::make_pair(options.width, options.height);
  window_options.decorations = false;
  auto window = rig->loop_->create_window(window_options);
  if (!window.ok()) {
    error = window.error().display();
    return nullptr;
  }
  rig->window_ = std::move(window).value();
  // The lower right corner of the 1280 x 1024 test display, away from the
  // other tests' windows at the upper left.
  rig->width_ = options.width;
  rig->height_ = options.height;
  rig->x_ = 1280 - options.width;
  rig->y_ = 1024 - options.height;
  SDL_SetWindowPosition(rig->window_->sdl_window(), static_cast<int>(rig->x_), static_cast<int>(rig->y_));

  ClientConfig config;
  config.window.width = options.width;
  config.window.height = options.height;
  ostrel_render::Config& rc = config.graphics.renderer;
  rc.asset_path = asset_dir();
  rc.width = options.width;
  rc.height = options.height;
  rc.fps_cap = options.fps_cap;
  rc.vulkan_debug_output = true;
  rc.vulkan_log_level = ostrel_render::VulkanLogLevel::Warning;
  // The descriptor pool the client starts with: room for the built-in
  // pipelines and all nine plug-ins.
  rc.max_descriptor_sets = 13;
  rc.max_uniform_buffers = 6;
  rc.max_uniform_texel_buffers = 1;
  rc.max_dynamic_uniform_buffers = 1;
  rc.max_combined_image_samplers = 17;
  auto state = State::create(config);
  if (!state.ok()) {
    error = error_report_text(state.error());
    return nullptr;
  }
  rig->state_ = std::move(state).value();
  const ostrel_orbit::UtcTime sky_time = options.sky_time;
  rig->state_->orbit.write()->orbit.set_time_source([sky_time] { return sky_time; });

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
    std::tie(camera->width, camera->height) = r.extent();
  }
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
    auto graybox = GrayboxPlugin::create(r, rig->state_, camera_layout, camera_set, 3);
    if (!graybox.ok()) return fail(graybox.error());
    for (const GrayboxCube& cube : kCubes) {
      std::array<float, 16> model = Mat4f::identity().m;
      model[12] = cube.translation[0];
      model[13] = cube.translation[1];
      model[14] = cube.translation[2];
      auto added = graybox.value()->add_mesh(r, cube.colour, cube.material, model, "cube_graybox");
      if (!added.ok()) return fail(added.error());
    }
    auto ui = UiPlugin::create(r);
    if (!ui.ok()) return fail(ui.error());
    auto rect = ui.value()->add_rect(r, kPanel[0], kPanel[1], kPanel[2], kPanel[3]);
    if (!rect.ok()) return fail(rect.error());

    // The first render parameters, as graphics set-up writes them before
    // the first frame.
    ostrel_render::ParamsUBO params = ostrel_render::ParamsUBO::initial();
    CameraUniforms record{};
    camera_frame::update(params, record, *rig->state_, std::chrono::steady_clock::now());
    auto set = r.set_render_params(params);
    if (!set.ok()) {
      error = set.error().display();
      return nullptr;
    }

    rig->camera = add(std::move(camera).value(), r);
    rig->graybox = add(std::move(graybox).value(), r);
    rig->horizon = add(std::move(horizon).value(), r);
    rig->terrain = add(std::move(terrain).value(), r);
    rig->ui = add(std::move(ui).value(), r);
  }
  rig->driver_ = add(std::make_unique<Driver>(rig->state_->quit), r);
  return rig;
}

GroundRig::~GroundRig() = default;

void GroundRig::set_pose(float x, float z, float pitch, float yaw) {
  const Pose pose{x, state_->terrain.height(x, z), z, pitch, yaw};
  {
    auto motion = state_->motion.write();
    motion->last_update = std::chrono::steady_clock::now();
    motion->x = pose.x;
    motion->y = pose.y;
    motion->z = pose.z;
    motion->pitch = pose.pitch;
    motion->yaw = pose.yaw;
    motion->keys = 0;
  }
  state_->camera.write()->set_pose(pose);
}

RenderResult<void> GroundRig::run_frames(int frames, std::function<void(int)> each) {
  driver_->frame = 0;
  driver_->frames = frames;
  driver_->each = std::move(each);
  state_->quit->store(false);
  return renderer_->run();
}

void GroundRig::resize(uint32_t width, uint32_t height) {
  SDL_SetWindowSize(window_->sdl_window(), static_cast<int>(width), static_cast<int>(height));
  width_ = width;
  height_ = height;
  state_->resized->store(true);
}

std::optional<Screenshot> GroundRig::screenshot(const std::string& name, std::string& error) {
  const std::string ppm = name + ".ppm";
  const std::string crop = std::to_string(width_) + "x" + std::to_string(height_) + "+" + std::to_string(x_) + "+" +
                           std::to_string(y_);
  const std::string command = "import -window root -depth 8 -crop " + crop + " +repage '" + ppm +
                              "' && convert '" + ppm + "' '" + name + ".png'";
  if (std::system(command.c_str()) != 0) {
    error = "screenshot failed: " + command;
    return std::nullopt;
  }
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || max != 255 || w != width_ || h != height_) {
    error = "unexpected screenshot " + magic + " " + std::to_string(w) + "x" + std::to_string(h);
    return std::nullopt;
  }
  Screenshot shot{w, h, std::vector<uint8_t>(size_t{w} * h * 3)};
  in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
  const bool complete = static_cast<bool>(in);
  in.close();
  std::filesystem::remove(ppm);
  if (!complete) {
    error = "short screenshot " + ppm;
    return std::nullopt;
  }
  return shot;
}

std::vector<std::string> GroundRig::render_warnings() const {
  std::vector<std::string> out;
  for (const auto& r : capture_.records()) {
    if (r.target.rfind("ostrel_render", 0) == 0 && r.level <= ostrel::log::Level::Warn) out.push_back(r.message);
  }
  return out;
}

}  // namespace ostrel_client::ground_testing
