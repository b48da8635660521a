/*
 * Builds the shared client State. Every piece is first made in a Parts value, and any failing step
 * returns its error before a State exists. The constructor then moves each part into its member,
 * giving most of them a name string. Members held as optionals in Parts are dereferenced
 * unchecked, so create must fill all of them.
 */
#include "ostrel/client/state/state.hpp"

#include <atomic>
#include <optional>

#include "ostrel/client/state/fonts.hpp"

namespace ostrel_client {

// Everything State::create builds before the State itself exists.
struct State::Parts {
  std::chrono::steady_clock::time_point start_time;
  ostrel_render::SharedFlag quit;
  ostrel_net::RandomHandle random;
  std::optional<PacketQueue> packet_queue;
  ostrel_render::SharedFlag resized;
  Movement motion;
  CameraState camera;
  std::optional<SkyState> orbit;
  std::optional<Terrain> terrain;
  RenderTuning effects;
  std::optional<UiText> ui_text;
  StatusValues status;
};

State::State(Parts&& p)
    : start_time(p.start_time),
      quit(std::move(p.quit)),
      random(std::move(p.random)),
      packet_queue(std::move(*p.packet_queue)),
      resized(std::move(p.resized)),
      motion("State::motion", p.motion),
      camera("State::camera", std::move(p.camera)),
      orbit("State::orbit", std::move(*p.orbit)),
      terrain(std::move(*p.terrain)),
      effects("State::effects", p.effects),
      ui_text("State::ui_text", std::move(*p.ui_text)),
      status("State::status", p.status) {}

ClientResult<std::shared_ptr<State>> State::create(const ClientConfig& config) {
  Parts p;
  p.start_time = std::chrono::steady_clock::now();
  // quit and resized are separate shared atomic flags that start false.
  p.quit = std::make_shared<std::atomic<bool>>(false);
  p.random = ostrel_net::system_random();
  p.packet_queue = OSTREL_TRY(PacketQueue::create());
  p.resized = std::make_shared<std::atomic<bool>>(false);

  p.motion.last_update = std::chrono::steady_clock::now();

  // The view matrix comes from a default Pose, and the inverse view starts as the same matrix.
  const Mat4f view = Camera::view_matrix(Pose{});
  // The field of view is in radians; 1.0471976 is pi/3, or 60 degrees.
  p.camera.fov = 1.0471976f;
  p.camera.width = config.window.width;
  p.camera.height = config.window.height;
  p.camera.view = view;
  p.camera.inverse_view = view;
  // Every frustum plane starts as (0, 0, 1, 0).
  p.camera.frustum.fill(FrustumPlane{0.0f, 0.0f, 1.0f, 0.0f});

  // Creating the sky also prints its maximum ambient line.
  p.orbit = SkyState::create(config);

  const std::filesystem::path& assets = config.graphics.renderer.asset_path;
  p.terrain = OSTREL_TRY(Terrain::load(assets, "sample_terrain"));
  p.effects = RenderTuning{0.6f, 0.35f, 0.0f};
  // The terrain and the font atlases both load from the renderer's asset path, and either failure
  // ends create.
  p.ui_text = OSTREL_TRY(fonts::load_atlases(assets));
  p.status = StatusValues{0.0f, 0.0f, 999999, ostrel_orbit::AlbednaDate{}};

  return std::shared_ptr<State>(new State(std::move(p)));
}

}  // namespace ostrel_client
