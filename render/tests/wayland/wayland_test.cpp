// The Wayland path, inside a nested weston (x11 back end) that the test rig
// starts: SDL forced to Wayland, a Wayland surface, and a swapchain whose
// extent is the window's, at creation and after a resize (the Wayland
// surface leaves the extent to us).
#include <SDL.h>
#include <gtest/gtest.h>

#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/setup/physical.hpp"
#include "ostrel/render/setup/surface.hpp"
#include "ostrel/render/setup/swapchain.hpp"
#include "ostrel/render/window.hpp"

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

}  // namespace
}  // namespace ostrel_render
