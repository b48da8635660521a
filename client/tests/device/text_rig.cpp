#include "text_rig.hpp"

#include <SDL.h>

#include <cmath>

#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "rig_common.hpp"

namespace ostrel_client::text_rig {

namespace fs = std::filesystem;

// ---- screenshots ----

std::optional<int32_t> rightmost_at_least(const Screenshot& image, Rect r, uint8_t level) {
  const Rect c = device_testing::clip(r, image.width, image.height);
  for (int32_t x = c.x + c.width - 1; x >= c.x; --x)
    for (int32_t y = c.y; y < c.y + c.height; ++y)
      if (image.max_channel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= level) return x;
  return std::nullopt;
}

std::optional<int32_t> lowest_at_least(const Screenshot& image, Rect r, uint8_t level) {
  const Rect c = device_testing::clip(r, image.width, image.height);
  for (int32_t y = c.y + c.height - 1; y >= c.y; --y)
    for (int32_t x = c.x; x < c.x + c.width; ++x)
      if (image.max_channel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) >= level) return y;
  return std::nullopt;
}

// ---- the fixed lines ----

void place_fixed_lines(const State& state, const std::string& version_text) {
  auto make = [](std::string text, float ax, float ay, int32_t ox, int32_t oy, uint8_t size, TextColour colour,
                 std::optional<TextColour> second, Font font, uint8_t alpha) {
    TextLine l;
    l.text = std::move(text);
    l.anchor_x = ax;
    l.anchor_y = ay;
    l.offset_x = ox;
    l.offset_y = oy;
    l.size = size;
    l.colour = colour;
    l.second_colour = second;
    l.font = font;
    l.alpha = alpha;
    return l;
  };
  auto table = state.ui_text.write();
  auto insert = [&](TextLine l) {
    table->lines.insert_or_assign(table->next_id, std::move(l));
    table->next_id = table->next_id + 1;
  };
  insert(make("The Veshmir", 0.0f, 0.0f, 8, 28, 32, TextColour::Palette6, TextColour::Palette4, Font::Planewalker,
              127));
  insert(make(version_text, 1.0f, 1.0f, -115, -5, 10, TextColour::Palette3, std::nullopt, Font::GudeaRegular, 192));
  TextLine prompt = make("Pellimar> ", 0.02f, 0.98f, 10, -10, 14, TextColour::Palette5, std::nullopt,
                         Font::InconsolataRegular, 255);
  const auto p = static_cast<int32_t>(std::ceil(table->line_width(prompt)));
  insert(std::move(prompt));
  insert(make("Chat might go down here somewhere", 0.02f, 0.98f, p + 10, -10, 14, TextColour::Palette1,
              TextColour::Palette0, Font::InconsolataRegular, 255));
  TextLine notice = make("This is a technology demo only.  See https://example.invalid/", 0.5f, 0.0f, 0, 20, 12,
                         TextColour::Palette1, std::nullopt, Font::NotoSerifLightItalic, 255);
  notice.offset_x = static_cast<int32_t>(table->line_width(notice) * -0.5f);
  insert(std::move(notice));
}

// ---- the rig ----

namespace {

// Calls the hook after each presented frame; raises the quit flag when it
// answers false.
class DrivingPlugin final : public ostrel_render::RenderPlugin {
 public:
  DrivingPlugin(FrameHook hook, ostrel_render::SharedFlag quit, ostrel_render::SharedFlag resize)
      : hook_(std::move(hook)), quit_(std::move(quit)), resize_(std::move(resize)) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  ostrel_render::RenderResult<bool> update(ostrel_render::ParamsUBO&, const ostrel_render::TimingStats&) override {
    ++frame_;
    if (!hook_(frame_)) quit_->store(true);
    return false;
  }
  ostrel_render::RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

 private:
  FrameHook hook_;
  ostrel_render::SharedFlag quit_;
  ostrel_render::SharedFlag resize_;
  int frame_ = 0;
};

}  // namespace

std::unique_ptr<Rig> Rig::create(uint32_t width, uint32_t height, std::string& error,
                                 const fs::path& renderer_assets) {
  std::unique_ptr<Rig> rig(new Rig());
  ostrel_render::WindowOptions o;
  o.title = "text overlay test";
  o.size = std::make_pair(width, height);
  if (error = device_testing::open_window(o, rig->loop_, rig->window_); !error.empty()) return nullptr;

  ClientConfig config = device_testing::client_config(width, height);
  config.graphics.renderer.fps_cap = 60;
  auto state = State::create(config);
  if (!state.ok()) {
    error = state.error().display();
    return nullptr;
  }
  rig->state_ = std::move(state).value();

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
  loop_.reset();
}

std::pair<int32_t, int32_t> Rig::window_origin() const {
  int x = 0, y = 0;
  SDL_GetWindowPosition(window_->sdl_window(), &x, &y);
  return {x, y};
}

void Rig::resize(uint32_t width, uint32_t height) {
  SDL_SetWindowSize(window_->sdl_window(), static_cast<int>(width), static_cast<int>(height));
  state_->resized->store(true);
}

ostrel_render::RenderResult<void> Rig::run(FrameHook hook) {
  renderer_->add_plugin(std::make_unique<DrivingPlugin>(std::move(hook), state_->quit, state_->resized));
  return renderer_->run();
}

}  // namespace ostrel_client::text_rig
