// Scene harness of the text overlay's device tests: a window, the shared
// State on the generated assets, a Renderer on the window with the
// statistics and text plug-ins added, the five fixed lines placed as main
// places them, a frame loop driven by a small plug-in (screenshots, a
// resize, the quit flag), and where the text stands in a screenshot (taken
// with the shared screenshot helper).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/client/state/state.hpp"
#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/window.hpp"
#include "ostrel/render/testing/screenshot.hpp"

namespace ostrel_client::text_rig {

using ostrel_render::testing::Rect;
using ostrel_render::testing::Screenshot;

using ostrel_render::testing::lowest_at_least;
using ostrel_render::testing::rightmost_at_least;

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
