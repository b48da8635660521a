// The Wayland path, inside a nested weston (x11 back end) that the test rig
// starts: SDL forced to Wayland, a Wayland surface, a swapchain whose
// extent is the window's, at creation and after a resize (the Wayland
// surface leaves the extent to us), and the renderer's frames on the
// compositor's desktop, read back from the X display weston runs in.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/render/renderer/renderer.hpp"
#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/render/testing/screenshot.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/setup/physical.hpp"
#include "ostrel/render/setup/surface.hpp"
#include "ostrel/render/setup/swapchain.hpp"
#include "ostrel/render/window.hpp"
#include "renderer_test_shaders.hpp"

namespace ostrel_render {
namespace {

TEST(WaylandWindow, SurfaceAndSwapchainTakeTheWindowsSize) {
  testing::LogCapture capture;
  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.ok()) << loop.error().display();
  ASSERT_EQ(loop.value()->system(), WindowSystem::Wayland);

  WindowOptions o;
  o.title = "wayland test";
  o.size = std::make_pair(640u, 480u);
  auto window = loop.value()->create_window(o);
  ASSERT_TRUE(window.ok()) << window.error().display();
  WindowRef w = window.value();
  EXPECT_EQ(w->system(), WindowSystem::Wayland);
  auto ext = w->required_extensions();
  ASSERT_TRUE(ext.ok());
  EXPECT_EQ(ext.value(), (std::vector<ExtensionRequirement>{{"VK_KHR_surface", 25}, {"VK_KHR_wayland_surface", 5}}));
  NativeHandles h = w->native_handles();
  EXPECT_EQ(h.system, WindowSystem::Wayland);
  EXPECT_NE(h.display, nullptr);
  EXPECT_NE(h.wayland_surface, nullptr);

  Config config;
  config.vulkan_debug_output = true;
  config.vulkan_log_level = VulkanLogLevel::Warning;
  auto instance = setup::create_instance(config, *w);
  ASSERT_TRUE(instance.ok()) << instance.error().display();
  auto debug = setup::create_debug_callback(config, instance.value());
  ASSERT_TRUE(debug.ok());
  auto surface = setup::create_surface(*w, instance.value());
  ASSERT_TRUE(surface.ok()) << surface.error().display();
  auto choice = physical::choose_physical_device(config, instance.value(), surface.value()->handle());
  ASSERT_TRUE(choice.ok()) << choice.error().display();
  auto device = setup::create_device(instance.value(), choice->physical_device, choice->extensions, choice->families);
  ASSERT_TRUE(device.ok()) << device.error().display();

  auto size = [&] {
    auto [sw, sh] = w->size_in_pixels();
    return VkExtent2D{sw, sh};
  };
  auto swapchain = Swapchain::create(choice->physical_device, device.value(), surface.value(), choice->families, size());
  ASSERT_TRUE(swapchain.ok()) << swapchain.error().display();
  Swapchain& s = swapchain.value();
  EXPECT_EQ(s.surface_data().capabilities.currentExtent.width, 0xFFFFFFFFu);
  EXPECT_EQ(s.extent().width, 640u);
  EXPECT_EQ(s.extent().height, 480u);
  EXPECT_GE(s.images().size(), 3u);

  SDL_SetWindowSize(w->sdl_window(), 800, 500);
  for (int i = 0; i < 500 && (size().width != 800 || size().height != 500); ++i) {
    loop.value()->poll([](const WindowEvent&) {});
    SDL_Delay(10);
  }
  ASSERT_EQ(vkDeviceWaitIdle(device.value()->handle()), VK_SUCCESS);
  auto rebuilt = s.recreate(choice->physical_device, size());
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error().display();
  EXPECT_EQ(s.extent().width, 800u);
  EXPECT_EQ(s.extent().height, 500u);

  for (const auto& r : capture.records())
    if (r.target == "ostrel_render::renderer::setup") ADD_FAILURE() << "validation: " << r.message;
}

// Where the pixels within `tolerance` of `colour` (per channel) lie: their
// number and bounding box (x0, y0 inclusive; x1, y1 exclusive).
struct ColourArea {
  size_t count = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
ColourArea find_colour(const testing::Screenshot& shot, std::array<uint8_t, 3> colour, int tolerance) {
  ColourArea a;
  a.x0 = static_cast<int32_t>(shot.width);
  a.y0 = static_cast<int32_t>(shot.height);
  for (uint32_t y = 0; y < shot.height; ++y) {
    for (uint32_t x = 0; x < shot.width; ++x) {
      const auto p = shot.at(x, y);
      bool near = true;
      for (size_t k = 0; k < 3; ++k) near = near && std::abs(int(p[k]) - int(colour[k])) <= tolerance;
      if (!near) continue;
      ++a.count;
      a.x0 = std::min(a.x0, static_cast<int32_t>(x));
      a.y0 = std::min(a.y0, static_cast<int32_t>(y));
      a.x1 = std::max(a.x1, static_cast<int32_t>(x) + 1);
      a.y1 = std::max(a.y1, static_cast<int32_t>(y) + 1);
    }
  }
  if (a.count == 0) a = ColourArea{};
  return a;
}

// Draws one flat green triangle in the ui pass (the middle of the window,
// 60 % of its width and height); takes a picture of the desktop after
// `shot_at` frames and raises the quit flag after `frames`.
class GreenTrianglePlugin final : public RenderPlugin {
 public:
  GreenTrianglePlugin(Pipeline pipeline, SharedFlag quit, int shot_at, int frames, std::filesystem::path png)
      : pipeline_(std::move(pipeline)), quit_(std::move(quit)), shot_at_(shot_at), frames_(frames),
        png_(std::move(png)) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer cmd) override {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline->handle());
    vkCmdDraw(cmd, 3, 1, 0, 0);
  }
  RenderResult<bool> update(ParamsUBO&, const TimingStats&) override {
    if (++updates == shot_at_) shot = testing::take_screenshot(png_, shot_error);
    if (updates >= frames_) quit_->store(true);
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  int updates = 0;
  std::optional<testing::Screenshot> shot;
  std::string shot_error;

 private:
  Pipeline pipeline_;
  SharedFlag quit_;
  int shot_at_;
  int frames_;
  std::filesystem::path png_;
};

void write_spirv(const std::filesystem::path& path, const std::vector<uint32_t>& words) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
}

Specialization green_constants() {
  Specialization s;
  const float v[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  for (uint32_t i = 0; i < 4; ++i) s.entries.push_back(VkSpecializationMapEntry{i, i * 4, sizeof(float)});
  s.data.resize(sizeof(v));
  std::memcpy(s.data.data(), v, sizeof(v));
  return s;
}

// A Wayland surface shows nothing until a frame is presented into it, and
// the frame loop neither shows nor hides a Wayland window: the window must
// come up shown, so that the presented frames reach the desktop.
TEST(WaylandWindow, ShownAtCreationAndItsPresentedFramesReachTheDesktop) {
  testing::LogCapture capture;
  const std::filesystem::path folder =
      std::filesystem::current_path() / "wayland-shots" / std::to_string(::getpid());
  std::cout << "screenshots in " << folder.string() << "\n";
  std::string error;
  const auto bare = testing::take_screenshot(folder / "bare.png", error);
  ASSERT_TRUE(bare) << error;
  constexpr std::array<uint8_t, 3> kGreen{0, 255, 0};
  ASSERT_EQ(find_colour(*bare, kGreen, 8).count, 0u) << "the bare desktop has the triangle's colour";

  auto loop = EventLoop::create();
  ASSERT_TRUE(loop.ok()) << loop.error().display();
  ASSERT_EQ(loop.value()->system(), WindowSystem::Wayland);
  constexpr uint32_t kWidth = 320, kHeight = 240;
  WindowOptions o;
  o.title = "wayland frames";
  o.size = std::make_pair(kWidth, kHeight);
  auto window = loop.value()->create_window(o);
  ASSERT_TRUE(window.ok()) << window.error().display();
  EXPECT_TRUE(window.value()->visible());

  const std::filesystem::path assets = folder / "assets";
  std::filesystem::create_directories(assets / "shaders");
  write_spirv(assets / "shaders" / "test_tri.vert.spv", testing::kRendererTestTriVert);
  write_spirv(assets / "shaders" / "test_flat.frag.spv", testing::kRendererTestFlatFrag);
  Config config;
  config.asset_path = assets;
  config.width = kWidth;
  config.height = kHeight;
  config.fps_cap = 30;
  config.vulkan_debug_output = true;
  config.vulkan_log_level = VulkanLogLevel::Warning;
  const SharedFlag resized = std::make_shared<std::atomic<bool>>(false);
  const SharedFlag quit = std::make_shared<std::atomic<bool>>(false);
  auto made = Renderer::create(config, window.value(), resized, quit);
  ASSERT_TRUE(made.ok()) << made.error().display();
  std::unique_ptr<Renderer> renderer = std::move(made).value();
  auto pipeline = renderer->create_pipeline({.vertex_shader = "test_tri.vert",
                                             .fragment_shader = "test_flat.frag",
                                             .fragment_specialization = green_constants(),
                                             .front_face = VK_FRONT_FACE_CLOCKWISE,
                                             .blend = {BlendMode::Alpha},
                                             .pass = PluginPass::Ui});
  ASSERT_TRUE(pipeline.ok()) << pipeline.error().display();
  auto plugin = std::make_unique<GreenTrianglePlugin>(std::move(pipeline).value(), quit, 20, 22,
                                                      folder / "frames.png");
  GreenTrianglePlugin& p = *plugin;
  renderer->add_plugin(std::move(plugin));
  auto ran = renderer->run();
  ASSERT_TRUE(ran.ok()) << ran.error().display();
  EXPECT_EQ(p.updates, 22);
  // Still shown: the frame loop leaves a Wayland window as it is.
  EXPECT_TRUE(window.value()->visible());
  const std::optional<testing::Screenshot> shot = std::move(p.shot);
  const std::string shot_error = p.shot_error;
  renderer.reset();

  ASSERT_TRUE(shot) << shot_error;
  // The triangle stands on the desktop at the window's scale: its box is 60 %
  // of the window's width and height, and it fills half of that box.
  const ColourArea green = find_colour(*shot, kGreen, 8);
  EXPECT_NEAR(green.x1 - green.x0, 0.6 * kWidth, 3.0);
  EXPECT_NEAR(green.y1 - green.y0, 0.6 * kHeight, 3.0);
  EXPECT_NEAR(static_cast<double>(green.count), 0.5 * 0.36 * kWidth * kHeight, 0.05 * 0.18 * kWidth * kHeight);

  for (const auto& r : capture.records())
    if (r.target == "ostrel_render::renderer::setup") ADD_FAILURE() << "validation: " << r.message;
}

}  // namespace
}  // namespace ostrel_render
