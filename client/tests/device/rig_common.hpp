// Set-up shared by the device-test rigs: the client configuration they
// start from, their window, the player's pose, and the render library's
// warnings caught by a log capture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/client/config/config.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/render/testing/test_window.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_client::device_testing {

// A width x height window and surface, the generated assets, Vulkan debug
// output on at warnings (so that validation messages reach the log), and
// the descriptor pool the client starts with: room for the built-in
// pipelines and all nine plug-ins. The frame cap is left to the caller.
ClientConfig client_config(uint32_t width, uint32_t height);

// Opens the event loop and a window with `options`; an empty text on
// success, else the reason.
using ostrel_render::testing::open_window;

// Puts the player at (x, ground height, z) with the given pitch and yaw, as
// the input loop would: the motion record (no key held, updated now) and the
// camera's pose.
void place_player(State& state, float x, float z, float pitch, float yaw);

// Warnings and errors of the render library among the captured records
// (validation messages among them).
std::vector<std::string> render_warnings(const ostrel_render::testing::LogCapture& capture);

}  // namespace ostrel_client::device_testing
