// Start-up's pieces without a window: the renderer values written over the
// configuration, the window asked for, the version text, the five fixed
// lines, the standard streams, quit_on_panic, the set-up error report and
// the first render-parameter record.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

#include "ostrel/base/fatal.hpp"
#include "ostrel/base/text_sink.hpp"
#include "ostrel/client/graphics.hpp"
#include "ostrel/client/quit_on_panic.hpp"
#include "ostrel/client/startup.hpp"
#include "ostrel/client/state/state.hpp"
#include "ostrel/client/threads.hpp"

namespace ostrel_client {
namespace {

// The configuration sets every renderer field, and only the frame cap of 33 outlives
// complete_renderer_config. The app name, version, size and descriptor-pool counts are all
// replaced by the client's own. The dump check then shows that display prints the replaced record.
TEST(Startup, TheClientsRendererValuesReplaceTheConfiguredOnesInTheDumpToo) {
  auto loaded = ClientConfig::from_text(
      "[window]\nwidth = 640\nheight = 360\nfullscreen = true\n"
      "[graphics.renderer]\napp_name = 'mine'\nmajor_version = 7\nminor_version = 7\npatch_version = 7\n"
      "width = 1\nheight = 2\nmax_descriptor_sets = 99\nmax_uniform_buffers = 99\n"
      "max_uniform_texel_buffers = 99\nmax_dynamic_uniform_buffers = 99\nmax_samplers = 99\n"
      "max_sampled_images = 99\nmax_combined_image_samplers = 99\nfps_cap = 33\n");
  ASSERT_TRUE(loaded.ok()) << loaded.error().display();
  ClientConfig config = std::move(loaded).value();
  // complete_renderer_config changes config in place. It takes the size from the [window] section,
  // so the renderer's 1 x 2 becomes 640 x 360.
  complete_renderer_config(config);
  const ostrel_render::Config& r = config.graphics.renderer;
  EXPECT_EQ(r.app_name, "Veshmir (ostrel-client)");
  EXPECT_EQ((std::array{r.major_version, r.minor_version, r.patch_version}), (std::array{0u, 9u, 0u}));
  // Copied from [window] even in fullscreen mode.
  EXPECT_EQ(r.width, 640u);
  EXPECT_EQ(r.height, 360u);
  EXPECT_EQ((std::array{r.max_descriptor_sets, r.max_uniform_buffers, r.max_uniform_texel_buffers,
                        r.max_dynamic_uniform_buffers, r.max_samplers, r.max_sampled_images,
                        r.max_combined_image_samplers}),
            (std::array{13u, 6u, 1u, 1u, 1u, 1u, 17u}));
  EXPECT_EQ(r.fps_cap, 33u);  // not one of the client's values

  // The dump is searched for whole lines, including their four-space indent, so a change to a
  // label or to the indent in display also fails here.
  ostrel::StringSink dump;
  ASSERT_TRUE(config.display(dump).ok());
  // Each expected line ends in a newline, so "width: 640" cannot match the start of a longer
  // number such as 6400.
  for (const char* line : {"    App name: Veshmir (ostrel-client)\n", "    App version: 0.9.0\n", "    width: 640\n",
                           "    height: 360\n", "    Allocated desc sets: 13\n",
                           "    Allocated desc for combined image samplers: 17\n", "    FPS cap: 33\n"}) {
    EXPECT_NE(dump.text().find(line), std::string::npos) << line << " in\n" << dump.text();
  }
}

// window_options turns the window section and a monitor count into the renderer's window request.
// The cases try the fullscreen flag against monitor indices inside and outside the count.
TEST(Startup, WindowOptions) {
  struct Case {
    const char* name;
    WindowConfig window;
    size_t monitors;
    std::optional<std::pair<uint32_t, uint32_t>> size;
    std::optional<uint32_t> monitor;
    bool decorations;
  };
  // The window values read as fullscreen flag, width, height and monitor index. The windowed case
  // asks for monitor 3 when there is only 1, and still gets its 800 x 600 and no monitor, so the
  // index only counts in fullscreen. Index 2 of 2 and index 0 of 0 both fall outside the list.
  const Case cases[] = {
      {"windowed", {false, 800, 600, 3}, 1, std::make_pair(800u, 600u), std::nullopt, true},
      {"fullscreen on the first monitor", {true, 800, 600, 0}, 2, std::nullopt, 0u, false},
      {"fullscreen on the second monitor", {true, 800, 600, 1}, 2, std::nullopt, 1u, false},
      // No such monitor: neither a size nor a monitor, so the library's
      // default size, and still no decorations.
      {"fullscreen past the list", {true, 800, 600, 2}, 2, std::nullopt, std::nullopt, false},
      {"fullscreen without monitors", {true, 800, 600, 0}, 0, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ostrel_render::WindowOptions o = window_options(c.window, c.monitors);
    EXPECT_EQ(o.title, "Ostrel Client");
    EXPECT_EQ(o.max_width, 3840u);
    EXPECT_EQ(o.max_height, 2160u);
    EXPECT_EQ(o.size, c.size);
    EXPECT_EQ(o.fullscreen_monitor, c.monitor);
    EXPECT_EQ(o.decorations, c.decorations);
  }
}

// version_text joins the renderer version 0.9.0 with at most eight characters of the build
// identifier. "0123456789abcdef" is cut to "01234567", while the eight-character "snapshot" is
// kept whole.
TEST(Startup, VersionTextTakesEightCharactersOfTheBuildIdentifier) {
  ClientConfig config;
  complete_renderer_config(config);
  EXPECT_EQ(version_text(config.graphics.renderer, "0123456789abcdef"), "0.9.0-01234567");
  EXPECT_EQ(version_text(config.graphics.renderer, "snapshot"), "0.9.0-snapshot");
}

// An atlas whose only glyph is `c` with the given advance, its font size
// and line height `size`, so that a line of that size measures the advance.
FontAtlas one_glyph(char32_t c, float advance, float size) {
  FontAtlas atlas;
  atlas.font_name = "test";
  atlas.line_height = size;
  atlas.fontsize = size;
  Glyph g;
  g.advance = advance;
  atlas.map.emplace(c, g);
  return atlas;
}

// Giving two fonts a single glyph each makes their measured widths known, so the derived offsets
// can be checked. The chat line's x offset of 52 lies past the prompt's 10 plus its 41.2-pixel
// width. The notice's -150 is about half of its 301 pixels, to the left of its 0.5 anchor.
TEST(Startup, FixedLinesArePlacedByTheirMeasuredWidths) {
  UiText text;
  // The prompt measures 41.2 pixels, the notice 301.
  text.fonts[static_cast<size_t>(Font::InconsolataRegular)] = one_glyph(U'P', 41.2f, 14.0f);
  text.fonts[static_cast<size_t>(Font::NotoSerifLightItalic)] = one_glyph(U'T', 301.0f, 12.0f);
  const auto lines = fixed_lines(text, "0.9.0-abcdefgh");
  using C = TextColour;
  const std::array<TextLine, 5> expected = {{
      {"The Veshmir", 0.0f, 0.0f, 8, 28, 32, C::Palette6, C::Palette4, Font::Planewalker, 127},
      {"0.9.0-abcdefgh", 1.0f, 1.0f, -115, -5, 10, C::Palette3, std::nullopt, Font::GudeaRegular, 192},
      {"Pellimar> ", 0.02f, 0.98f, 10, -10, 14, C::Palette5, std::nullopt, Font::InconsolataRegular, 255},
      {"Chat might go down here somewhere", 0.02f, 0.98f, 52, -10, 14, C::Palette1, C::Palette0,
       Font::InconsolataRegular, 255},
      {"This is a technology demo only.  See https://ostrel.example.org/", 0.5f, 0.0f, -150, 20, 12,
       C::Palette1, std::nullopt, Font::NotoSerifLightItalic, 255},
  }};
  // A failing line is reported by its index, so the message tells which of the five records
  // differs.
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
}

// place_fixed_lines adds the five lines to the shared state's UI text with ids counted from
// next_id. Starting at 16, they take 16 to 20 and leave next_id at 21. The dirty flag keeps its
// earlier value, false here.
TEST(Startup, FixedLinesTakeConsecutiveIdsAndLeaveTheDirtyFlag) {
  ClientConfig config;
  config.graphics.renderer.asset_path = OSTREL_CLIENT_ASSET_DIR;
  auto created = State::create(config);
  ASSERT_TRUE(created.ok()) << created.error().display();
  const std::shared_ptr<State> state = std::move(created).value();
  {
    auto text = state->ui_text.write();
    text->next_id = 16;  // as if the statistics plug-in had taken 0-15
    text->dirty = false;
  }
  place_fixed_lines(*state, "0.9.0-abcdefgh");
  auto text = state->ui_text.read();
  EXPECT_EQ(text->next_id, 21u);
  EXPECT_FALSE(text->dirty);
  ASSERT_EQ(text->lines.size(), 5u);
  EXPECT_EQ(text->lines.at(16).text, "The Veshmir");
  EXPECT_EQ(text->lines.at(17).text, "0.9.0-abcdefgh");
  EXPECT_EQ(text->lines.at(20).text.substr(0, 32), "This is a technology demo only. ");
  // Measured with the real fonts: the chat text follows the prompt.
  EXPECT_GT(text->lines.at(19).offset_x, 10);
  EXPECT_LT(text->lines.at(20).offset_x, 0);
}

// In a child process: closes `fd`, reopens the standard streams, then opens
// a file and reports which descriptor it got and where `fd` now leads.
TEST(Startup, ClosedStandardStreamsAreReopenedOnDevNull) {
  // Each standard stream in turn is closed in a forked child, so the test process keeps its own
  // descriptors.
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The report goes through a descriptor above 2.
      const int report = fcntl(pipe_fds[1], F_DUPFD, 10);
      close(closed);
      reopen_closed_standard_streams();
      // open takes the lowest free descriptor. A result above 2 therefore shows that the closed
      // slot was filled again.
      const int opened = open("/proc/self/exe", O_RDONLY);
      char path[64] = {};
      const std::string link = "/proc/self/fd/" + std::to_string(closed);
      // readlink does not add a terminator and returns -1 on failure, so only a positive count of
      // bytes is used.
      const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
      const std::string out = std::to_string(opened) + " " + std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
      (void)!write(report, out.data(), out.size());
      // _exit ends the child at once, without running exit handlers or the test framework's
      // teardown in the copy.
      _exit(0);
    }
    // The parent closes its write end, so read returns 0 once the child has exited and closed its
    // own copies.
    close(pipe_fds[1]);
    std::string got;
    char buf[128];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // stoi reads the leading descriptor number and stops at the space before the path.
    const int opened = std::stoi(got);
    EXPECT_GT(opened, 2) << got;
    EXPECT_NE(got.find("/dev/null"), std::string::npos) << got;
  }
}

// The test handler is set before install_quit_on_panic, so it is the previous handler the install
// chains to. It records the quit flag as seen on each call.
TEST(QuitOnPanic, RaisesTheQuitFlagThenCallsThePreviousHandlerEveryTime) {
  ClientConfig config;
  config.graphics.renderer.asset_path = OSTREL_CLIENT_ASSET_DIR;
  auto created = State::create(config);
  ASSERT_TRUE(created.ok()) << created.error().display();
  const std::shared_ptr<State> state = std::move(created).value();

  std::vector<std::pair<std::string, bool>> seen;  // message, quit flag at the time
  std::mutex mutex;
  // The handler taken here is put back once the threads are done, so the tests that follow keep
  // it.
  ostrel::FatalHandler before = ostrel::take_fatal_handler();
  ostrel::set_fatal_handler([&](const ostrel::FatalInfo& info) {
    // The handler runs on the worker threads, so appends to seen are guarded.
    std::lock_guard lock(mutex);
    // Recording true on each call shows the quit flag was already raised before the chained
    // handler ran.
    seen.emplace_back(info.message, state->quit->load());
  });
  install_quit_on_panic(state);

  WorkerThread first = WorkerThread::start([] { ostrel::fatal("first"); });
  EXPECT_FALSE(first.join());  // the join tells of the fatal stop
  WorkerThread second = WorkerThread::start([] { ostrel::fatal("second"); });
  EXPECT_FALSE(second.join());
  // A thread that returns normally joins true and does not reach the handler, so seen ends with
  // two entries.
  WorkerThread fine = WorkerThread::start([] {});
  EXPECT_TRUE(fine.join());
  ostrel::set_fatal_handler(std::move(before));

  EXPECT_TRUE(state->quit->load());
  const std::vector<std::pair<std::string, bool>> expected = {{"first", true}, {"second", true}};
  EXPECT_EQ(seen, expected);
}

// Only VK_ERROR_INITIALIZATION_FAILED is wrapped in the fixed message with the original kept as
// cause, whether it comes from the client's own Vulkan kind or from the render library. Other
// codes and non-Vulkan errors come back with their kind unchanged.
TEST(GraphicsSetupError, OnlyAVulkanInitializationFailureIsWrapped) {
  const std::string wrap = "Vulkan initialization (of something) failed. This is fatal.";
  {
    const ClientError e = graphics_setup_error(ClientError::vulkan(VK_ERROR_INITIALIZATION_FAILED));
    // error_report_text writes an "error:" line, then a "caused by:" line for the cause.
    EXPECT_EQ(error_report_text(e), "error: " + wrap + "\ncaused by: VK_ERROR_INITIALIZATION_FAILED\n");
  }
  {
    // The render library's own Vulkan failure reaches the thread as Render.
    const ClientError e =
        graphics_setup_error(ClientError(ostrel_render::RenderError::vulkan(VK_ERROR_INITIALIZATION_FAILED)));
    EXPECT_EQ(e.display(), wrap);
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(e.cause()->display(), ostrel_render::RenderError::vulkan(VK_ERROR_INITIALIZATION_FAILED).display());
  }
  // A null cause, and the kind left as it was, show these results were not wrapped.
  for (VkResult other : {VK_ERROR_DEVICE_LOST, VK_ERROR_OUT_OF_DEVICE_MEMORY}) {
    const ClientError e = graphics_setup_error(ClientError::vulkan(other));
    EXPECT_EQ(e.kind().tag(), ClientErrorKind::Tag::Vulkan);
    EXPECT_EQ(e.cause(), nullptr);
    const ClientError r = graphics_setup_error(ClientError(ostrel_render::RenderError::vulkan(other)));
    EXPECT_EQ(r.kind().tag(), ClientErrorKind::Tag::Render);
  }
  const ClientError io = graphics_setup_error(ClientError(ostrel::IoError::custom("NotFound", "gone")));
  EXPECT_EQ(io.kind().tag(), ClientErrorKind::Tag::Io);
}

// The factory passed to graphics_thread_main records that it was called and fails. The thread then
// has no renderer and must still raise the quit flag.
TEST(GraphicsThread, ASetUpErrorRaisesTheQuitFlag) {
  ClientConfig config;
  config.graphics.renderer.asset_path = OSTREL_CLIENT_ASSET_DIR;
  auto created = State::create(config);
  ASSERT_TRUE(created.ok()) << created.error().display();
  const std::shared_ptr<State> state = std::move(created).value();
  bool built = false;
  graphics_thread_main(std::make_shared<const ClientConfig>(config), state, nullptr, state,
                       [&](auto, auto, auto) -> ClientResult<std::unique_ptr<ostrel_render::Renderer>> {
                         built = true;
                         return ostrel::Err{ClientError::vulkan(VK_ERROR_INITIALIZATION_FAILED)};
                       });
  EXPECT_TRUE(built);
  EXPECT_TRUE(state->quit->load());
}

TEST(FirstRenderParams, SunsToneMapperAndExposure) {
  // The three values are read back as bloom strength, bloom cliff and blur level.
  const RenderTuning tuning{0.61f, 0.35f, 0.02f};
  const auto projection = ostrel_math::Mat4f::translation({1.0f, 2.0f, 3.0f});
  // Forcing exposure fixes the white level at 100 by day and 0.0005 by night, the same values that
  // lighting::exposure gives for these overrides.
  for (auto [force, white] : {std::pair{ForceExposure::Day, 100.0f}, std::pair{ForceExposure::Night, 0.0005f}}) {
    SkyState sky = SkyState::from_builtin_checkpoint(force);
    // A fixed time source makes the sun positions, and so the expected directions and irradiances,
    // repeatable.
    sky.orbit.set_time_source([] { return ostrel_orbit::utc_time(2024, 6, 1, 0, 50, 0); });
    const ostrel_render::ParamsUBO p =
        graphics::first_render_params(sky, tuning, ostrel_render::Tonemapper::Reinhard, projection);
    EXPECT_EQ(p.white_level, white);
    // Reinhard is written into the parameter record as 1.
    EXPECT_EQ(p.tonemapper, 1);
    EXPECT_EQ(p.inv_projection, projection.m);
    EXPECT_EQ(p.bloom_strength, 0.61f);
    EXPECT_EQ(p.bloom_cliff, 0.35f);
    EXPECT_EQ(p.blur_level, 0.02f);
    EXPECT_EQ(p.ambient, lighting::illuminance(sky.orbit));
    for (size_t i = 0; i < 2; ++i) {
      const auto& d = p.dlight_directions[i];
      // Each light direction is a unit vector padded to four floats with a zero fourth component.
      EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0f, 1e-6f);
      EXPECT_EQ(d[3], 0.0f);
      const auto c = sky.orbit.light_color(i);
      const auto v = static_cast<float>(sky.orbit.visible_fraction(i));
      // Each light's irradiance is its colour scaled by its visible fraction, with a zero in the
      // fourth component.
      EXPECT_EQ(p.dlight_irradiances[i], (std::array{c.x * v, c.y * v, c.z * v, 0.0f}));
    }
  }
}

}  // namespace
}  // namespace ostrel_client
