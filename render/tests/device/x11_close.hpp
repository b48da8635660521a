// Asks an X11 window to close the way a window manager's close button does
// (a WM_DELETE_WINDOW client message); xdotool has no such command.
#pragma once

#include <cstdint>

namespace ostrel_render::testing {
// Returns false when the display cannot be opened.
bool send_x11_close_request(uint64_t window);
}  // namespace ostrel_render::testing
