#include "text_rig.hpp"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ostrel/render/plugin.hpp"
#include "ostrel/render/renderer/renderer.hpp"

namespace ostrel_client::text_rig {

namespace fs = std::filesystem;

// ---- screenshots ----

std::optional<Screenshot> Screenshot::take(const fs::path& png, std::string& error) {
  fs::create_directories(png.parent_path());
  const std::string grab = "import -window root '" + png.string() + "'";
  if (std::system(grab.c_str()) != 0) {
    error = "failed: " + grab;
    return std::nullopt;
  }
  fs::path ppm = png;
  ppm.replace_extension(".ppm");
  const std::string convert = "convert '" + png.string() + "' -depth 8 'ppm:" + ppm.string() + "'";
  if (std::system(convert.c_str()) != 0) {
    error = "failed: " + convert;
    return std::nullopt;
  }
  auto shot = read_ppm(ppm, error);
  fs::remove(ppm);
  return shot;
}

std::optional<Screenshot> Screenshot::read_ppm(const fs::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  if (!in || magic != "P6" || max != 255 || w == 0 || h == 0 || w > 16384 || h > 16384) {
    error = "not an 8-bit binary PPM: " + path.string();
    return std::nullopt;
  }
  in.get();  // the one white-space byte before the pixels
  Screenshot s;
  s.width_ = w;
  s.height_ = h;
  s.rgb_.resize(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(s.rgb_.data()), static_cast<std::streamsize>(s.rgb_.size()));
  if (!in) {
    error = "short PPM: " + path.string();
    return std::nullopt;
  }
  return s;
}

std::array<uint8_t, 3> Screenshot::at(int32_t x, int32_t y) const {
  const size_t i = (static_cast<size_t>(y) * width_ + static_cast<size_t>(x)) * 3;
  return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

namespace {
// The rectangle clipped to w x h.
Rect clip(Rect r, uint32_t w, uint32_t h) {
  const int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int32_t x1 = std::min(r.x + r.width, static_cast<int32_t>(w));
  const int32_t y1 = std::min(r.y + r.height, static_cast<int32_t>(h));
  return Rect{x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}
uint8_t brightest(const std::array<uint8_t, 3>& p) { return std::max({p[0], p[1], p[2]}); }
}  // namespace

Screenshot Screenshot::crop(Rect r) const {
  const Rect c = clip(r, width_, height_);
  Screenshot out;
  out.width_ = static_cast<uint32_t>(c.width);
  out.height_ = static_cast<uint32_t>(c.height);
  for (int32_t y = c.y; y < c.y + c.height; ++y) {
    const size_t row = (static_cast<size_t>(y) * width_ + static_cast<size_t>(c.x)) * 3;
    out.rgb_.insert(out.rgb_.end(), rgb_.begin() + static_cast<ptrdiff_t>(row),
                    rgb_.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(c.width) * 3));
  }
  return out;
}

std::array<double, 3> Screenshot::mean(Rect r) const {
  const Rect c = clip(r, width_, height_);
  std::array<double, 3> sum{0, 0, 0};
  for (int32_t y = c.y; y < c.y + c.height; ++y)
    for (int32_t x = c.x; x < c.x + c.width; ++x) {
      const auto p = at(x, y);
      for (int k = 0; k < 3; ++k) sum[k] += p[k];
    }
  const double n = static_cast<double>(c.width) * c.height;
  if (n > 0)
    for (double& v : sum) v /= n;
  return sum;
}

size_t Screenshot::count_at_least(Rect r, uint8_t level) const {
  const Rect c = clip(r, width_, height_);
  size_t n = 0;
  for (int32_t y = c.y; y < c.y + c.height; ++y)
    for (int32_t x = c.x; x < c.x + c.width; ++x) n += brightest(at(x, y)) >= level ? 1 : 0;
  return n;
}

std::optional<int32_t> Screenshot::rightmost_at_least(Rect r, uint8_t level) const {
  const Rect c = clip(r, width_, height_);
  for (int32_t x = c.x + c.width - 1; x >= c.x; --x)
    for (int32_t y = c.y; y < c.y + c.height; ++y)
      if (brightest(at(x, y)) >= level) return x;
  return std::nullopt;
}

std::optional<int32_t> Screenshot::lowest_at_least(Rect r, uint8_t level) const {
  const Rect c = clip(r, width_, height_);
  for (int32_t y = c.y + c.height - 1; y >= c.y; --y)
    for (int32_t x = c.x; x < c.x + c.width; ++x)
      if (brightest(at(x, y)) >= level) return y;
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
  auto loop = ostrel_render::EventLoop::create();
  if (!loop.ok()) {
    error = loop.error().display();
    return nullptr;
  }
  rig->loop_ = std::move(loop).value();
  ostrel_render::WindowOptions o;
  o.title = "text overlay test";
  o.size = std::make_pair(width, height);
  auto w = rig->loop_->create_window(o);
  if (!w.ok()) {
    error = w.error().display();
    return nullptr;
  }
  rig->window_ = std::move(w).value();

  ClientConfig config;
  config.window.width = width;
  config.window.height = height;
  config.graphics.renderer.asset_path = OSTREL_CLIENT_ASSET_DIR;
  config.graphics.renderer.width = width;
  config.graphics.renderer.height = height;
  config.graphics.renderer.fps_cap = 60;
  config.graphics.renderer.vulkan_debug_output = true;
  config.graphics.renderer.vulkan_log_level = ostrel_render::VulkanLogLevel::Warning;
  // The descriptor pool main asks for.
  config.graphics.renderer.max_descriptor_sets = 13;
  config.graphics.renderer.max_uniform_buffers = 6;
  config.graphics.renderer.max_uniform_texel_buffers = 1;
  config.graphics.renderer.max_dynamic_uniform_buffers = 1;
  config.graphics.renderer.max_samplers = 1;
  config.graphics.renderer.max_sampled_images = 1;
  config.graphics.renderer.max_combined_image_samplers = 17;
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
