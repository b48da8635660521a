// Device bring-up on the software rasteriser under Xvfb: the instance, the
// debug report, the surface of a real X11 window, the device choice (with and
// without our queue layer), the logical device and its objects, and the
// swapchain with its rebuild.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/render/testing/test_window.hpp"
#include "ostrel/render/command_context.hpp"
#include "ostrel/render/setup/device.hpp"
#include "ostrel/render/setup/instance.hpp"
#include "ostrel/render/setup/physical.hpp"
#include "ostrel/render/setup/surface.hpp"
#include "ostrel/render/setup/swapchain.hpp"
#include "ostrel/render/window.hpp"

namespace ostrel_render {
namespace {

// Log targets the tests filter on; records under kSetup come from the debug report, and TearDown
// fails the test on any of them.
constexpr const char* kPhysical = "ostrel_render::renderer::setup::physical";
constexpr const char* kSetup = "ostrel_render::renderer::setup";
constexpr const char* kSurfaceData = "ostrel_render::renderer::surface_data";

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied into a string at once, since setenv may invalidate the pointer getenv
  // returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // A variable that was unset before the test is unset again rather than left empty.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals are passed
  // here.
  const char* name_;
  std::optional<std::string> old_;
};

// The renderer's steps 1 to 4 on a hidden 800 x 600 window. The debug report
// is on at Warning, so every validation warning or error reaches the log.
class DeviceSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions o;
    o.title = "device test";
    o.size = std::make_pair(800u, 600u);
    // A failed window open ends the test in SetUp, before any Vulkan object is made.
    const std::string error = testing::open_window(o, loop_, window_);
    ASSERT_TRUE(error.empty()) << error;
    config_.vulkan_debug_output = true;
    config_.vulkan_log_level = VulkanLogLevel::Warning;
  }

  void TearDown() override {
    // Nothing the validation layer complained about, on any path.
    for (const auto& r : capture_.records())
      if (r.target == kSetup) ADD_FAILURE() << "validation: " << r.message;
  }

  // Instance, debug report and surface.
  void bring_up() {
    // The order matters: the debug callback and the surface are both made from the instance
    // created first.
    auto instance = setup::create_instance(config_, *window_);
    ASSERT_TRUE(instance.ok()) << instance.error().display();
    instance_ = std::move(instance).value();
    auto debug = setup::create_debug_callback(config_, instance_);
    ASSERT_TRUE(debug.ok()) << debug.error().display();
    debug_ = std::move(debug).value();
    // With debug output on, a callback must exist; NoDebugOutputMeansNoCallback checks the off
    // case.
    ASSERT_NE(debug_, nullptr);
    auto surface = setup::create_surface(*window_, instance_);
    ASSERT_TRUE(surface.ok()) << surface.error().display();
    surface_ = std::move(surface).value();
  }

  // The window's pixel size becomes the requested swapchain extent and also tells when a resize
  // has landed.
  VkExtent2D window_extent() const {
    auto [w, h] = window_->size_in_pixels();
    return {w, h};
  }

  testing::LogCapture capture_;
  Config config_;
  std::unique_ptr<EventLoop> loop_;
  WindowRef window_;
  InstanceRef instance_;
  std::shared_ptr<DebugRegistration> debug_;
  SurfaceRef surface_;
};

TEST_F(DeviceSetupTest, WithoutTheQueueLayerTheOneQueueDeviceIsRejected) {
  // Listing only the validation layer leaves the queue layer out, so the software device has too
  // few queues for two graphics queues, and the rejection reason is logged at Info.
  ScopedEnv layers("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
  bring_up();
  auto choice = physical::choose_physical_device(config_, instance_, surface_->handle());
  ASSERT_FALSE(choice.ok());
  EXPECT_EQ(choice.error().kind().tag(), RenderErrorKind::Tag::NoSuitableDevice);
  bool seen = false;
  for (const auto& r : capture_.records())
    if (r.target == kPhysical && r.level == ostrel::log::Level::Info &&
        r.message == "Device not suitable: 'Not enough queues for two graphics queues'")
      seen = true;
  EXPECT_TRUE(seen);
}

TEST_F(DeviceSetupTest, WithTheQueueLayerTheDeviceIsChosenAndReported) {
  bring_up();
  auto choice = physical::choose_physical_device(config_, instance_, surface_->handle());
  ASSERT_TRUE(choice.ok()) << choice.error().display();
  // All three queues come from family 0; the report line below shows graphics and present on queue
  // 1 and transfer on queue 0.
  EXPECT_EQ(choice->families, (QueueFamilies{{0, 0}, {0, 1}, {0, 1}}));
  EXPECT_EQ(choice->extensions, std::vector<std::string>{"VK_KHR_swapchain"});
  auto lines = capture_.messages(kPhysical);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Using Graphics device: llvmpipe", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "Graphics Queues: Graphics(0[1]), Present(0[1]), Transfer(0[0])");
  EXPECT_EQ(lines[2].rfind("Heap type 0 = ", 0), 0u) << lines[2];
  // The logged lines and report_lines must agree exactly, so the log is built from that function.
  EXPECT_EQ(lines, physical::report_lines(*choice));
}

TEST_F(DeviceSetupTest, SwapchainIsSrgbMailboxWithThreeImagesAndFollowsAResize) {
  bring_up();
  auto choice = physical::choose_physical_device(config_, instance_, surface_->handle());
  ASSERT_TRUE(choice.ok()) << choice.error().display();
  auto device = setup::create_device(instance_, choice->physical_device, choice->extensions, choice->families);
  ASSERT_TRUE(device.ok()) << device.error().display();

  auto swapchain =
      Swapchain::create(choice->physical_device, device.value(), surface_, choice->families, window_extent());
  ASSERT_TRUE(swapchain.ok()) << swapchain.error().display();
  Swapchain& s = swapchain.value();
  // An sRGB format means the surface applies the gamma itself, hence surface_needs_gamma is false.
  EXPECT_EQ(s.format(), VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_EQ(s.surface_data().format().colorSpace, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR);
  EXPECT_FALSE(s.surface_data().surface_needs_gamma);
  EXPECT_EQ(s.surface_data().present_mode, VK_PRESENT_MODE_MAILBOX_KHR);
  // Three images asked for; the driver may make more (Mesa's X11 path adds
  // two in mailbox mode), and every one of them gets a command buffer.
  EXPECT_EQ(s.surface_data().image_count, 3u);
  EXPECT_GE(s.images().size(), 3u);
  // Kept to check that the command context and the rebuilt swapchain match the count the driver
  // actually made.
  const size_t image_total = s.images().size();
  EXPECT_EQ(s.extent().width, 800u);
  EXPECT_EQ(s.extent().height, 600u);
  EXPECT_EQ(s.sharing_mode(), VK_SHARING_MODE_EXCLUSIVE);
  EXPECT_EQ(capture_.messages(kSurfaceData),
            (std::vector<std::string>{"Surface format: B8G8R8A8_SRGB", "Surface color space: SRGB_NONLINEAR"}));

  auto commands = CommandContext::create(device.value(), choice->families, static_cast<uint32_t>(s.images().size()));
  ASSERT_TRUE(commands.ok()) << commands.error().display();
  EXPECT_EQ(commands->command_buffers.size(), image_total);
  // Every buffer starts flagged, since none has been recorded yet.
  EXPECT_EQ(commands->rerecord, std::vector<bool>(image_total, true));
  EXPECT_NE(commands->transfer_buffer, VK_NULL_HANDLE);

  // A new size: the X server tells the surface's extent.
  SDL_SetWindowSize(window_->sdl_window(), 640, 400);
  // Up to 500 polls 10 ms apart, about five seconds, until the window reports 640 x 400; a rebuild
  // before then would take the old extent.
  for (int i = 0; i < 500 && (window_extent().width != 640 || window_extent().height != 400); ++i) {
    loop_->poll([](const WindowEvent&) {});
    SDL_Delay(10);
  }
  VkSwapchainKHR old = s.handle();
  // The device must be idle before recreate, so no work still uses the old swapchain's images.
  ASSERT_TRUE(vkDeviceWaitIdle(device.value()->handle()) == VK_SUCCESS);
  auto rebuilt = s.recreate(choice->physical_device, window_extent());
  ASSERT_TRUE(rebuilt.ok()) << rebuilt.error().display();
  // A new handle with the same image count, format and present mode shows a rebuild that only
  // changes the size.
  EXPECT_NE(s.handle(), old);
  EXPECT_EQ(s.extent().width, 640u);
  EXPECT_EQ(s.extent().height, 400u);
  EXPECT_EQ(s.images().size(), image_total);
  EXPECT_EQ(s.format(), VK_FORMAT_B8G8R8A8_SRGB);
  EXPECT_EQ(s.surface_data().present_mode, VK_PRESENT_MODE_MAILBOX_KHR);
}

TEST_F(DeviceSetupTest, DeviceObjectsAreMadeAsAsked) {
  bring_up();
  auto choice = physical::choose_physical_device(config_, instance_, surface_->handle());
  ASSERT_TRUE(choice.ok()) << choice.error().display();
  auto device = setup::create_device(instance_, choice->physical_device, choice->extensions, choice->families);
  ASSERT_TRUE(device.ok()) << device.error().display();
  const DeviceRef& d = device.value();

  auto pool = setup::create_descriptor_pool(d, config_);
  ASSERT_TRUE(pool.ok()) << pool.error().display();
  EXPECT_NE(pool->handle(), VK_NULL_HANDLE);

  auto semaphores = setup::create_semaphores(d);
  ASSERT_TRUE(semaphores.ok());
  EXPECT_NE(semaphores.value()[0].handle(), VK_NULL_HANDLE);
  // The two semaphores must be distinct objects, since one wait and one signal cannot share a
  // handle.
  EXPECT_NE(semaphores.value()[0].handle(), semaphores.value()[1].handle());

  // The frame fence starts unsignalled; a signalled one when asked.
  auto fence = setup::create_fence(d, 0);
  ASSERT_TRUE(fence.ok());
  // VK_NOT_READY from vkGetFenceStatus means unsignalled; VK_SUCCESS means signalled.
  EXPECT_EQ(vkGetFenceStatus(d->handle(), fence->handle()), VK_NOT_READY);
  auto signalled = setup::create_fence(d, VK_FENCE_CREATE_SIGNALED_BIT);
  ASSERT_TRUE(signalled.ok());
  EXPECT_EQ(vkGetFenceStatus(d->handle(), signalled->handle()), VK_SUCCESS);
}

TEST_F(DeviceSetupTest, AnUnknownLayerFailsInstanceCreation) {
  config_.vulkan_layers = {"VK_LAYER_OSTREL_no_such_layer"};
  // Instance creation fails for the unknown layer, surfacing the Vulkan result
  // VK_ERROR_LAYER_NOT_PRESENT inside the VulkanEarly kind.
  auto instance = setup::create_instance(config_, *window_);
  ASSERT_FALSE(instance.ok());
  ASSERT_EQ(instance.error().kind().tag(), RenderErrorKind::Tag::VulkanEarly);
  EXPECT_EQ(instance.error().kind().vulkan_early_error()->result(), VK_ERROR_LAYER_NOT_PRESENT);
}

TEST_F(DeviceSetupTest, NoDebugOutputMeansNoCallback) {
  config_.vulkan_debug_output = false;
  auto instance = setup::create_instance(config_, *window_);
  ASSERT_TRUE(instance.ok()) << instance.error().display();
  auto debug = setup::create_debug_callback(config_, instance.value());
  // With debug output off the call still succeeds, but hands back no registration.
  ASSERT_TRUE(debug.ok());
  EXPECT_EQ(debug.value(), nullptr);
}

TEST_F(DeviceSetupTest, TheX11WindowAsksForTheXlibSurface) {
  EXPECT_EQ(window_->system(), WindowSystem::X11);
  auto ext = window_->required_extensions();
  ASSERT_TRUE(ext.ok());
  // The X11 window asks for the generic surface extension and the Xlib one, each with the number
  // the window reports.
  EXPECT_EQ(ext.value(), (std::vector<ExtensionRequirement>{{"VK_KHR_surface", 25}, {"VK_KHR_xlib_surface", 6}}));
  NativeHandles h = window_->native_handles();
  EXPECT_EQ(h.system, WindowSystem::X11);
  EXPECT_NE(h.display, nullptr);
  // A real display connection and a nonzero window id are what the Xlib surface and xdotool need.
  EXPECT_NE(h.x11_window, 0u);
}

}  // namespace
}  // namespace ostrel_render
