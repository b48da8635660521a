// The window of a device test: the event loop, then one window on it.
#pragma once

#include <memory>
#include <string>

#include "ostrel/render/window.hpp"

namespace ostrel_render::testing {

// Opens the event loop and a window with `options`; an empty text on
// success, else the reason.
std::string open_window(const WindowOptions& options, std::unique_ptr<EventLoop>& loop, WindowRef& window);

}  // namespace ostrel_render::testing
