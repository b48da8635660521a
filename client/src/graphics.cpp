#include "ostrel/client/graphics.hpp"

#include <utility>
#include <vector>

#include "ostrel/client/state/state.hpp"

#include "ostrel/client/plugins/camera.hpp"
#include "ostrel/client/plugins/graybox.hpp"
#include "ostrel/client/plugins/horizon.hpp"
#include "ostrel/client/plugins/stars.hpp"
#include "ostrel/client/plugins/stats.hpp"
#include "ostrel/client/plugins/suns.hpp"
#include "ostrel/client/plugins/terrain.hpp"
#include "ostrel/client/plugins/text.hpp"
#include "ostrel/client/plugins/ui.hpp"

namespace ostrel_client::graphics {

const std::array<GrayboxCube, 3> kGrayboxCubes = {{
    {{0.085f, 0.08f, 0.09f, 0.0f}, {0.5f, 0.95f, 1.0f, 1.0f}, {10.0f, 10.0f, 0.0f}},
    {{0.255f, 0.24f, 0.27f, 0.0f}, {0.5f, 0.95f, 1.0f, 1.0f}, {0.0f, 14.1f, 0.0f}},
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.95f, 1.0f, 1.0f}, {0.0f, 14.2f, 10.0f}},
}};

std::array<float, 16> model_matrix(const GrayboxCube& cube) {
  return ostrel_math::Mat4f::translation({cube.translation[0], cube.translation[1], cube.translation[2]}).m;
}

ostrel_render::ParamsUBO first_render_params(const SkyState& sky, const RenderTuning& tuning,
                                             ostrel_render::Tonemapper tonemapper,
                                             const ostrel_math::Mat4f& inverse_projection) {
  ostrel_render::ParamsUBO p{};
  p.inv_projection = inverse_projection.m;
  for (size_t i = 0; i < 2; ++i) {
    const ostrel_math::Vec3f d = sky.orbit.sky_position(i).to_f32();
    const ostrel_math::Vec3f c = sky.orbit.light_color(i);
    const auto visible = static_cast<float>(sky.orbit.visible_fraction(i));
    const ostrel_math::Vec3f unit = d.normalized();
    p.dlight_directions[i] = {unit.x, unit.y, unit.z, 0.0f};
    p.dlight_irradiances[i] = {c.x * visible, c.y * visible, c.z * visible, 0.0f};
  }
  p.bloom_strength = tuning.bloom_strength;
  p.bloom_cliff = tuning.bloom_cliff;
  p.blur_level = tuning.blur_level;
  p.ambient = lighting::illuminance(sky.orbit);
  p.white_level = lighting::exposure(sky);
  p.tonemapper = static_cast<int32_t>(tonemapper);
  return p;
}

ClientResult<std::unique_ptr<ostrel_render::Renderer>> build_renderer(std::shared_ptr<const ClientConfig> config,
                                                                      std::shared_ptr<State> state,
                                                                      ostrel_render::WindowRef window) {
  // 1-2. The renderer on a copy of the renderer table.
  ostrel_render::Config renderer_config = config->graphics.renderer;
  std::unique_ptr<ostrel_render::Renderer> renderer = OSTREL_TRY(ostrel_render::Renderer::create(
      std::move(renderer_config), std::move(window), state->resized, state->quit));
  OSTREL_TRY(add_scene(*renderer, *config, state));
  return renderer;
}

ClientResult<void> add_scene(ostrel_render::Renderer& r, const ClientConfig& config,
                             const std::shared_ptr<State>& state) {
  // 3. The real surface size replaces the [window] size; the pose stays as
  // the input loop wrote it.
  {
    const auto [width, height] = r.extent();
    auto camera = state->camera.write();
    camera->width = width;
    camera->height = height;
  }

  // 4-12. The plug-ins, in the order each needs the ones before. Should one
  // fail, those built so far are released with this scope, before the
  // renderer.
  ostrel_math::Mat4f inverse_projection = ostrel_math::Mat4f::identity();
  std::unique_ptr<StatsPlugin> stats = StatsPlugin::create(state);
  std::unique_ptr<CameraPlugin> camera = OSTREL_TRY(CameraPlugin::create(r, state));
  const auto camera_layout = camera->layout();
  const VkDescriptorSet camera_set = camera->descriptor_set();
  std::unique_ptr<StarsPlugin> stars = OSTREL_TRY(StarsPlugin::create(r, config, state, camera_layout, camera_set));
  std::unique_ptr<SunsPlugin> suns = OSTREL_TRY(SunsPlugin::create(r, state, camera_layout, camera_set));
  std::unique_ptr<HorizonPlugin> horizon = OSTREL_TRY(HorizonPlugin::create(r, camera_layout, camera_set));
  std::unique_ptr<TerrainPlugin> terrain = OSTREL_TRY(TerrainPlugin::create(r, camera_layout, camera_set));
  std::unique_ptr<GrayboxPlugin> graybox = OSTREL_TRY(
      GrayboxPlugin::create(r, state, camera_layout, camera_set, static_cast<uint32_t>(kGrayboxCubes.size())));
  for (const GrayboxCube& cube : kGrayboxCubes) {
    OSTREL_TRY(graybox->add_mesh(r, cube.colour, cube.material, model_matrix(cube), kGrayboxMesh));
  }
  std::unique_ptr<UiPlugin> ui = OSTREL_TRY(UiPlugin::create(r));
  OSTREL_TRY(ui->add_rect(r, kChatPanel[0], kChatPanel[1], kChatPanel[2], kChatPanel[3]));
  if (auto inverse = camera->inverse_projection()) inverse_projection = *inverse;
  std::unique_ptr<TextPlugin> text = OSTREL_TRY(TextPlugin::create(r, state));

  // 13. The record the first frame is drawn with; the camera plug-in
  // rewrites it from its first update on (all but the tone mapper). The sky
  // and the tuning are read one after the other, each under its own lock:
  // this thread never holds two parts of the State at once.
  const SkyState sky = *state->orbit.read();
  const RenderTuning tuning = *state->effects.read();
  const ostrel_render::ParamsUBO params =
      first_render_params(sky, tuning, config.graphics.renderer.tonemapper, inverse_projection);
  OSTREL_TRY(r.set_render_params(params));

  // 14. Drawing order.
  r.add_plugin(std::move(stats));
  r.add_plugin(std::move(camera));
  r.add_plugin(std::move(graybox));
  r.add_plugin(std::move(horizon));
  r.add_plugin(std::move(terrain));
  r.add_plugin(std::move(stars));
  r.add_plugin(std::move(suns));
  r.add_plugin(std::move(ui));
  r.add_plugin(std::move(text));
  return {};
}

}  // namespace ostrel_client::graphics
