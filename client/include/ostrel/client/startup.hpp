// The pieces of start-up that main assembles: the renderer values the client
// writes over its configuration, the window it asks for, the version text
// and the five fixed text lines of the overlay, and the standard streams.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "ostrel/client/config/config.hpp"
#include "ostrel/client/state/text.hpp"
#include "ostrel/render/config.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_client {

class State;

// The client's own name and version, as the renderer hands them to Vulkan.
inline constexpr std::string_view kClientAppName = "Veshmir (ostrel-client)";
inline constexpr std::array<std::string_view, 3> kClientVersion = {"0", "9", "0"};

// Writes the thirteen renderer values that belong to the client over the
// loaded [graphics.renderer] table: its name and version 0.9.0, the [window]
// size, and the descriptor-pool sizes its plug-ins need (13, 6, 1, 1, 1, 1,
// 17). The configured values of these keys have no effect.
void complete_renderer_config(ClientConfig& config);

// The window main asks for: "Ostrel Client", at most 3840 x 2160, on the
// desktop with its first frame (on X11 hidden until the renderer shows it,
// on Wayland when that frame is presented); the [window] size when not fullscreen; when
// fullscreen, no size, no decorations and the monitor at `screen_number`
// when the list of `monitor_count` monitors has one there (else the window
// library's default size).
ostrel_render::WindowOptions window_options(const WindowConfig& window, size_t monitor_count);

// "<major>.<minor>.<patch>-" and the first eight characters of the build
// identifier.
std::string version_text(const ostrel_render::Config& renderer, std::string_view build_id);

// The demo notice's text (two blanks after "only.").
inline constexpr std::string_view kDemoNotice = "This is a technology demo only.  See https://ostrel.example.org/";

// The five fixed lines in the order title, version, chat prompt, chat text,
// demo notice; the chat text and the notice are placed by the widths the
// fonts give them.
std::array<TextLine, 5> fixed_lines(const UiText& text, const std::string& version);

// Inserts the five lines under one write lock of State::ui_text, with
// consecutive ids from next_id; does not touch the dirty flag.
void place_fixed_lines(const State& state, const std::string& version);

// Reopens a closed standard input, output or error on /dev/null, so that no
// file or socket opened later takes descriptor 0, 1 or 2 (a log record or
// the quit hint would otherwise be written into it). Called before anything
// is opened.
void reopen_closed_standard_streams();

}  // namespace ostrel_client
