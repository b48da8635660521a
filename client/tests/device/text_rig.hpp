// Scene harness of the text overlay's device tests: a window, the shared
// State on the generated assets, a Renderer on the window with the
// statistics and text plug-ins added, the five fixed lines placed as main
// places them, a frame loop driven by a small plug-in (screenshots, a
// resize, the quit flag), and screenshots of the X root window read back
// for region colour means.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/client/state.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_client::text_rig {

// A pixel rectangle.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// An RGB image (8 bits a channel, rows top down).
class Screenshot {
 public:
  // Runs `import -window root` into `png` (kept for looking at), converts it
  // to a binary PPM and reads that. None with a reason when a step fails.
  static std::optional<Screenshot> take(const std::filesystem::path& png, std::string& error);
  // Reads a binary PPM (P6, maximum 255).
  static std::optional<Screenshot> read_ppm(const std::filesystem::path& path, std::string& error);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  std::array<uint8_t, 3> at(int32_t x, int32_t y) const;

  // The part of the image inside `r` (clipped to the image).
  Screenshot crop(Rect r) const;
  // Mean red, green and blue over the rectangle, 0-255.
  std::array<double, 3> mean(Rect r) const;
  // Pixels of the rectangle whose brightest channel is at least `level`.
  size_t count_at_least(Rect r, uint8_t level) const;
  // The rightmost and lowest columns/rows of the rectangle holding such a
  // pixel, none when there is none.
  std::optional<int32_t> rightmost_at_least(Rect r, uint8_t level) const;
  std::optional<int32_t> lowest_at_least(Rect r, uint8_t level) const;

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<uint8_t> rgb_;
};

// The fixed lines main places at start-up (title, version, chat prompt,
// chat text, demo notice), under one write lock, consecutive ids, the table
// not marked dirty.
void place_fixed_lines(const State& state, const std::string& version_text);

// Called from the driving plug-in's update, once per frame, with the frame
// number (1 for the first update). Return false to stop the frame loop.
using FrameHook = std::function<bool(int frame)>;

class Rig {
 public:
  // Opens a width x height window, builds the State on the generated assets
  // and the Renderer (frame cap off, Vulkan debug output at warnings) on
  // `renderer_assets` (the generated assets when empty).
  static std::unique_ptr<Rig> create(uint32_t width, uint32_t height, std::string& error,
                                     const std::filesystem::path& renderer_assets = {});
  ~Rig();

  ostrel_render::Renderer& renderer() { return *renderer_; }
  const std::shared_ptr<State>& state() const { return state_; }
  const ostrel_render::WindowRef& window() const { return window_; }
  ostrel_render::EventLoop& loop() { return *loop_; }

  // The window's top-left corner on the root window.
  std::pair<int32_t, int32_t> window_origin() const;

  // Resizes the window through the window library and raises the resize
  // flag, as the client's event handler does.
  void resize(uint32_t width, uint32_t height);

  // Adds the driving plug-in (after whatever was added before) and runs the
  // frame loop until the hook answers false; the loop's error, if any.
  ostrel_render::RenderResult<void> run(FrameHook hook);

 private:
  Rig() = default;
  std::unique_ptr<ostrel_render::EventLoop> loop_;
  ostrel_render::WindowRef window_;
  std::shared_ptr<State> state_;
  std::unique_ptr<ostrel_render::Renderer> renderer_;
};

}  // namespace ostrel_client::text_rig
