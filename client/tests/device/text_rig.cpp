/*
 * Builds and drives the scene for the text overlay's device tests. create opens the window, builds
 * the State from the client config, then builds the Renderer on that window with the State's
 * resized and quit flags. run appends a plug-in that counts frames and raises that quit flag once
 * the hook answers false, which ends the Renderer's loop. The destructor tears down in reverse
 * order of dependency.
 */
#include "text_rig.hpp"

#include <SDL.h>

#include <cmath>

#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "rig_common.hpp"

namespace ostrel_client::text_rig {

namespace fs = std::filesystem;


// ---- the rig ----

namespace {

// Calls the hook after each presented frame; raises the quit flag when it
// answers false.
class DrivingPlugin final : public ostrel_render::RenderPlugin {
 public:
  // Takes the same quit flag the Renderer was created with, so storing true here stops
  // renderer_->run().
  DrivingPlugin(FrameHook hook, ostrel_render::SharedFlag quit) : hook_(std::move(hook)), quit_(std::move(quit)) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) override {
    // frame_ starts at 0 and is incremented before the hook is called, so the first update passes
    // 1, as FrameHook promises.
    ++frame_;
    if (!hook_(frame_)) quit_->store(true);
    return false;
  }
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

 private:
  FrameHook hook_;
  ostrel_render::SharedFlag quit_;
  int frame_ = 0;
};

}  // namespace

std::unique_ptr<Rig> Rig::create(uint32_t width, uint32_t height, std::string& error,
                                 const fs::path& renderer_assets) {
  std::unique_ptr<Rig> rig(new Rig());
  ostrel_render::WindowOptions o;
  o.title = "text overlay test";
  o.size = std::make_pair(width, height);
  // open_window reports failure as a non-empty message; the partly built rig is dropped.
  if (error = device_testing::open_window(o, rig->loop_, rig->window_); !error.empty()) return nullptr;

  ClientConfig config = device_testing::client_config(width, height);
  config.graphics.renderer.fps_cap = 60;
  auto state = State::create(config);
  if (!state.ok()) {
    error = state.error().display();
    return nullptr;
  }
  rig->state_ = std::move(state).value();

  // The State was already built from config, so this override reaches only the Renderer; the State
  // keeps reading the generated assets.
  if (!renderer_assets.empty()) config.graphics.renderer.asset_path = renderer_assets;
  auto r = ostrel_render::Renderer::create(config.graphics.renderer, rig->window_, rig->state_->resized,
                                           rig->state_->quit);
  if (!r.ok()) {
    error = r.error().display();
    return nullptr;
  }
  rig->renderer_ = std::move(r).value();
  return rig;
}

Rig::~Rig() {
  // The plug-ins hold the State; the renderer goes before the window.
  renderer_.reset();
  state_.reset();
  window_.reset();
  // The event loop goes last, after the window it created.
  loop_.reset();
}

std::pair<int32_t, int32_t> Rig::window_origin() const {
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_->sdl_window(), &x, &y);
  return {x, y};
}

void Rig::resize(uint32_t width, uint32_t height) {
  SDL_SetWindowSize(window_->sdl_window(), static_cast<int>(width), static_cast<int>(height));
  // Raising the resized flag, the one handed to the Renderer in create, is what tells the Renderer
  // the size changed.
  state_->resized->store(true);
}

ostrel_render::RenderResult<void> Rig::run(FrameHook hook) {
  renderer_->add_plugin(std::make_unique<DrivingPlugin>(std::move(hook), state_->quit));
  return renderer_->run();
}

}  // namespace ostrel_client::text_rig
