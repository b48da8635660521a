// Graphics set-up: the first thing the graphics thread does. It creates the
// Renderer on the window, builds the nine render plug-ins (each depends on
// what was built before it), writes the first render-parameter record and
// adds the plug-ins in drawing order:
//
//   built:  stats, camera, stars, suns, horizon, terrain, grey-box, ui, text
//   drawn:  stats, camera, grey-box, horizon, terrain, stars, suns, ui, text
//
// so that the statistics overlay rewrites its lines before the text plug-in
// lays them out, and the text is drawn over the ui panel. The scene's built-in
// contents (three grey-box cubes, one ui panel) are placed here.
#pragma once

#include <array>
#include <memory>

#include "ostrel/client/config/config.hpp"
#include "ostrel/client/error.hpp"
#include "ostrel/client/state/lighting.hpp"
#include "ostrel/client/input/render_tuning.hpp"
#include "ostrel/math/mat4.hpp"
#include "ostrel/render/params.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_client {

class State;

namespace graphics {

// One grey-box cube of the scene: colour and material of its uniform record,
// and where it stands (world y points down, so y is a depth below the origin).
struct GrayboxCube {
  std::array<float, 4> colour;
  std::array<float, 4> material;
  std::array<float, 3> translation;
};
// The three cubes, all of the mesh "cube_graybox", in the order added.
extern const std::array<GrayboxCube, 3> kGrayboxCubes;
inline constexpr const char* kGrayboxMesh = "cube_graybox";
// The model matrix of a cube: the identity with its translation.
std::array<float, 16> model_matrix(const GrayboxCube& cube);

// The ui panel behind the chat lines, as fractions of the surface
// (x0, y0, x1, y1; 0 left and top).
inline constexpr std::array<float, 4> kChatPanel = {0.02f, 0.8f, 0.4f, 0.98f};

// The record the first frame is drawn with: the suns' sky-frame directions
// (unit length) and their light times their visible fractions, the
// illuminance and exposure of the sky, the three tuning values and the
// configured tone mapper.
ostrel_render::ParamsUBO first_render_params(const SkyState& sky, const RenderTuning& tuning,
                                             ostrel_render::Tonemapper tonemapper,
                                             const ostrel_math::Mat4f& inverse_projection);

// Builds the renderer with its nine plug-ins, or returns the first error
// (a render library failure as kind Render, a plug-in's error unchanged)
// after releasing everything built so far. Runs on the graphics thread.
ClientResult<std::unique_ptr<ostrel_render::Renderer>> build_renderer(std::shared_ptr<const ClientConfig> config,
                                                                      std::shared_ptr<State> state,
                                                                      ostrel_render::WindowRef window);

// The part of build_renderer after the renderer exists: the camera's size
// from the surface, the nine plug-ins, the first render parameters and the
// plug-ins added in drawing order. On an error the plug-ins built so far are
// released and `r` has none of them. (Also used by the full-scene frame-time
// benchmark, so that it draws exactly what the program draws.)
ClientResult<void> add_scene(ostrel_render::Renderer& r, const ClientConfig& config,
                             const std::shared_ptr<State>& state);

}  // namespace graphics
}  // namespace ostrel_client
