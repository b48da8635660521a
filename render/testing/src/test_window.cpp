/*
 * Opens an event loop and then one window for a test, returning empty text on success or the error
 * text. The loop is assigned before the window is made, so after a window failure the caller still
 * holds it.
 */
#include "ostrel/render/testing/test_window.hpp"

#include <utility>

namespace ostrel_render::testing {

std::string open_window(const WindowOptions& options, std::unique_ptr<EventLoop>& loop, WindowRef& window) {
  auto made_loop = EventLoop::create();
  if (!made_loop.ok()) return made_loop.error().display();
  loop = std::move(made_loop).value();
  auto made_window = loop->create_window(options);
  if (!made_window.ok()) return made_window.error().display();
  window = std::move(made_window).value();
  return {};
}

}  // namespace ostrel_render::testing
