/*
 * Startup helpers for the client. They fill the renderer's config from the client config and the
 * built-in version, choose the window options, build the version string, and place the fixed UI
 * text lines into the shared text table. They also reopen standard descriptors 0 to 2 on /dev/null
 * when those are closed. The version text expects complete_renderer_config to have filled the
 * version numbers first.
 */
#include "ostrel/client/startup.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "ostrel/base/fatal.hpp"
#include "ostrel/client/state/state.hpp"

namespace ostrel_client {

namespace {

// The whole string must be a decimal number that fits in uint32_t. Trailing characters, an empty
// string or an overflow all stop the program through the assert.
uint32_t version_number(std::string_view text) {
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  OSTREL_ASSERT(ec == std::errc() && end == text.data() + text.size(), "the client's version is not a number");
  return value;
}

}  // namespace

void complete_renderer_config(ClientConfig& config) {
  ostrel_render::Config& r = config.graphics.renderer;
  r.app_name = std::string(kClientAppName);
  r.major_version = version_number(kClientVersion[0]);
  r.minor_version = version_number(kClientVersion[1]);
  r.patch_version = version_number(kClientVersion[2]);
  // Copied whether or not the window is fullscreen: the renderer's surface
  // takes the real size anyway.
  r.width = config.window.width;
  r.height = config.window.height;
  r.max_descriptor_sets = 13;
  r.max_uniform_buffers = 6;
  r.max_uniform_texel_buffers = 1;
  r.max_dynamic_uniform_buffers = 1;
  r.max_samplers = 1;
  r.max_sampled_images = 1;
  r.max_combined_image_samplers = 17;
}

ostrel_render::WindowOptions window_options(const WindowConfig& window, size_t monitor_count) {
  ostrel_render::WindowOptions o;
  o.title = "Ostrel Client";
  o.max_width = 3840;
  o.max_height = 2160;
  // Only a windowed window gets decorations and an explicit size. In fullscreen, a screen_number
  // that is not below monitor_count, such as 2 with two monitors, leaves fullscreen_monitor unset.
  o.decorations = !window.fullscreen;
  if (!window.fullscreen) {
    o.size = std::make_pair(window.width, window.height);
  } else if (window.screen_number < monitor_count) {
    o.fullscreen_monitor = static_cast<uint32_t>(window.screen_number);
  }
  return o;
}

// Only the first 8 characters of the build id are kept, and a shorter id is kept whole. Major 1,
// minor 4, patch 0 with id "abcdef1234" gives "1.4.0-abcdef12".
std::string version_text(const ostrel_render::Config& renderer, std::string_view build_id) {
  return std::to_string(renderer.major_version) + "." + std::to_string(renderer.minor_version) + "." +
         std::to_string(renderer.patch_version) + "-" + std::string(build_id.substr(0, 8));
}

std::array<TextLine, 5> fixed_lines(const UiText& text, const std::string& version) {
  using C = TextColour;
  TextLine title{"The Veshmir", 0.0f, 0.0f, 8, 28, 32, C::Palette6, C::Palette4, Font::Planewalker, 127};
  TextLine version_line{version, 1.0f, 1.0f, -115, -5, 10, C::Palette3, std::nullopt, Font::GudeaRegular, 192};
  TextLine prompt{"Pellimar> ", 0.02f, 0.98f, 10, -10, 14, C::Palette5, std::nullopt, Font::InconsolataRegular, 255};
  // The prompt's width is rounded up, so the chat text starts 10 pixels past the end of the prompt
  // at its own x offset.
  const auto prompt_width = static_cast<int32_t>(std::ceil(text.line_width(prompt)));
  TextLine chat{"Chat might go down here somewhere", 0.02f, 0.98f, prompt_width + 10, -10, 14, C::Palette1,
                C::Palette0, Font::InconsolataRegular, 255};
  TextLine notice{std::string(kDemoNotice), 0.5f, 0.0f, 0, 20, 12, C::Palette1, std::nullopt,
                  Font::NotoSerifLightItalic, 255};
  // Centred: half the width to the left, truncated toward zero.
  notice.offset_x = static_cast<int32_t>(text.line_width(notice) * -0.5f);
  return {std::move(title), std::move(version_line), std::move(prompt), std::move(chat), std::move(notice)};
}

void place_fixed_lines(const State& state, const std::string& version) {
  auto text = state.ui_text.write();
  // The lines receive consecutive ids starting at next_id, in array order. insert_or_assign
  // overwrites any line that already holds one of those ids.
  for (TextLine& line : fixed_lines(*text, version)) {
    text->lines.insert_or_assign(text->next_id, std::move(line));
    ++text->next_id;
  }
}

void reopen_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only a descriptor that reports EBADF is reopened; one that is open, or that fails for any
    // other reason, is left alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor: the closed one.
    int got;
    do {
      got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    } while (got < 0 && errno == EINTR);
    // A descriptor other than the closed one is not wanted, so it is closed again.
    if (got >= 0 && got != fd) ::close(got);
  }
}

}  // namespace ostrel_client
