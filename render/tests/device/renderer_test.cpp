// The renderer on the test rig (lavapipe under Xvfb, validation layer on):
// construction, the frame loop with a counting plug-in, a resize and the
// quit flag.
#include "ostrel/render/renderer/renderer.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/render/testing/test_window.hpp"
#include "renderer_test_shaders.hpp"

namespace ostrel_render {
namespace {

// Counts its calls; raises the quit flag after `frames` updates and can
// resize the window part way.
class CountingPlugin final : public RenderPlugin {
 public:
  CountingPlugin(SharedFlag quit, int frames) : quit_(std::move(quit)), frames_(frames) {}
  void record_geometry(VkCommandBuffer) override { ++geometry; }
  void record_transparent(VkCommandBuffer) override { ++transparent; }
  void record_ui(VkCommandBuffer) override { ++ui; }
  RenderResult<bool> update(ParamsUBO&, const TimingStats& stats) override {
    ++updates;
    last_stats = stats;
    if (resize_at == updates && window != nullptr) resize_window();
    if (updates >= frames_) quit_->store(true);
    return updates == rerecord_at;
  }
  RenderResult<void> rebuild(uint32_t w, uint32_t h) override {
    rebuilds.push_back({w, h});
    return {};
  }

  // How the window is resized: through the window library, or from outside
  // with xdotool, the flag then set from the window's resize event as the
  // client's event loop does. (This driver reports a resized window as
  // suboptimal, not out of date, so the out-of-date road is left to the frame
  // loop's own tests.)
  enum class Resize { Library, Xdotool };
  void resize_window() {
    if (how == Resize::Library) {
      SDL_SetWindowSize(window->sdl_window(), 200, 150);
      resize_flag->store(true);
      return;
    }
    const std::string command =
        "xdotool windowsize " + std::to_string(window->native_handles().x11_window) + " 200 150";
    xdotool_status = std::system(command.c_str());
    // The resize event arrives through the event loop; poll until it has.
    bool seen = false;
    for (int i = 0; i < 500 && !seen; ++i) {
      loop->poll([&](const WindowEvent& e) {
        if (e.kind == WindowEvent::Kind::Resized && e.width == 200 && e.height == 150) seen = true;
      });
      if (!seen) SDL_Delay(10);
    }
    resize_flag->store(seen);
  }

  Resize how = Resize::Library;
  EventLoop* loop = nullptr;
  int xdotool_status = 0;
  int geometry = 0, transparent = 0, ui = 0, updates = 0;
  int rerecord_at = -1;
  int resize_at = -1;
  WindowRef window;
  SharedFlag resize_flag;
  std::vector<std::pair<uint32_t, uint32_t>> rebuilds;
  TimingStats last_stats;

 private:
  SharedFlag quit_;
  int frames_;
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowOptions o;
    o.title = "renderer test";
    o.size = std::make_pair(320u, 240u);
    const std::string error = testing::open_window(o, loop_, window_);
    ASSERT_TRUE(error.empty()) << error;
    config_.width = 320;
    config_.height = 240;
    config_.fps_cap = 0;
    config_.vulkan_debug_output = true;
    config_.vulkan_log_level = VulkanLogLevel::Warning;
  }

  void TearDown() override {
    for (const auto& r : capture_.records()) {
      if (r.target == "ostrel_render::renderer::setup" && r.level <= ostrel::log::Level::Warn) {
        ADD_FAILURE() << "validation: " << r.message;
      }
    }
  }

  std::unique_ptr<Renderer> make() {
    auto r = Renderer::create(config_, window_, resize_, quit_);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().display());
    return r.ok() ? std::move(r).value() : nullptr;
  }

  testing::LogCapture capture_;
  std::unique_ptr<EventLoop> loop_;
  WindowRef window_;
  Config config_;
  SharedFlag resize_ = std::make_shared<std::atomic<bool>>(false);
  SharedFlag quit_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(RendererTest, ConstructionMakesEveryObjectAndLogsThePresentMode) {
  auto r = make();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->extent(), (std::pair<uint32_t, uint32_t>{320, 240}));
  EXPECT_EQ(r->viewport().minDepth, 1.0f);
  EXPECT_EQ(r->scissor().extent.width, 320u);
  EXPECT_GE(r->params_buffer().size(),
            params_buffer_size(r->physical_properties().limits.minUniformBufferOffsetAlignment));
  // Every image is flagged for recording; nothing is recorded yet.
  for (bool f : r->commands().rerecord) EXPECT_TRUE(f);
  bool logged = false;
  for (const auto& m : capture_.messages("ostrel_render::renderer")) {
    if (m.rfind("Present mode ", 0) == 0 && m.find(" swapchain images") != std::string::npos) logged = true;
  }
  EXPECT_TRUE(logged);
}

TEST_F(RendererTest, ClientOperationsHandOutWorkingObjects) {
  auto r = make();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->asset_path(), config_.asset_path);

  VkSamplerCreateInfo sampler{};
  sampler.magFilter = VK_FILTER_LINEAR;
  sampler.minFilter = VK_FILTER_LINEAR;
  sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sampler.maxLod = 1.0f;
  auto s = r->create_sampler(sampler);
  ASSERT_TRUE(s.ok()) << s.error().display();
  EXPECT_NE(s.value()->handle(), VK_NULL_HANDLE);

  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
  binding.descriptorCount = 1;
  binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  auto set = r->create_descriptor_set(0, {binding});
  ASSERT_TRUE(set.ok()) << set.error().display();
  EXPECT_NE(set.value().first->handle(), VK_NULL_HANDLE);
  EXPECT_NE(set.value().second, VK_NULL_HANDLE);

  // The parameters land at the start of the mapped parameter buffer.
  ParamsUBO params = ParamsUBO::initial();
  params.bloom_strength = 0.25f;
  params.tonemapper = 3;
  ASSERT_TRUE(r->set_render_params(params).ok());
  const std::byte* mapped = r->params_buffer().block().host_ptr();
  ASSERT_NE(mapped, nullptr);
  ParamsUBO seen{};
  std::memcpy(&seen, mapped, sizeof(seen));
  EXPECT_EQ(seen.bloom_strength, 0.25f);
  EXPECT_EQ(seen.tonemapper, 3);

  // A plug-in's own uniform array, at the usage's stride, and vertex data
  // handed over through the staging buffer.
  auto uniforms =
      Buffer::create_host<ParamsUBO>(r->device(), r->memory(), 4, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true, "lights");
  ASSERT_TRUE(uniforms.ok()) << uniforms.error().display();
  EXPECT_EQ(uniforms->size() % r->memory().aligned_stride(sizeof(ParamsUBO), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT), 0u);
  ASSERT_TRUE(uniforms->block().write(params, 3).ok());
  const std::vector<float> corners = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
  auto vertices = Buffer::new_with_data(r->device(), r->memory(), r->commands(), r->staging_buffer(), corners,
                                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true, "corners");
  ASSERT_TRUE(vertices.ok()) << vertices.error().display();
}

TEST_F(RendererTest, RunRecordsEveryImageUpdatesOncePerFrameAndStopsOnTheQuitFlag) {
  auto r = make();
  ASSERT_TRUE(r);
  const uint32_t images = r->image_count();
  auto plugin = std::make_unique<CountingPlugin>(quit_, 605);
  CountingPlugin& p = *plugin;
  p.rerecord_at = 3;
  r->add_plugin(std::move(plugin));
  auto result = r->run();
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(p.updates, 605);
  // Every image at the start, and every image again, the acquired one
  // included, right after the update that asked for it.
  EXPECT_EQ(p.geometry, static_cast<int>(2 * images));
  EXPECT_EQ(p.transparent, p.geometry);
  EXPECT_EQ(p.ui, p.geometry);
  // Both windows were published with device times (read as 64-bit values;
  // this driver saturates 32-bit ones, which would read 0).
  for (const auto* sums : {&p.last_stats.sums60, &p.last_stats.sums600}) {
    for (TimingValue v : {TimingValue::Frame, TimingValue::Cpu, TimingValue::Render, TimingValue::Geometry,
                          TimingValue::Shading, TimingValue::Blur1, TimingValue::Post}) {
      EXPECT_GT((*sums)[static_cast<size_t>(v)], 0.0f) << static_cast<int>(v);
    }
  }
  // The 600-frame window holds about ten times the 60-frame one.
  EXPECT_GT(p.last_stats.sums600[static_cast<size_t>(TimingValue::Render)],
            p.last_stats.sums60[static_cast<size_t>(TimingValue::Render)]);
  const auto messages = capture_.messages("ostrel_render::renderer");
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Graphics is shutting down...");
}

// Notes whether the window is visible at each update; quits after three.
class VisibilityPlugin final : public RenderPlugin {
 public:
  VisibilityPlugin(WindowRef window, SharedFlag quit) : window_(std::move(window)), quit_(std::move(quit)) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer) override {}
  RenderResult<bool> update(ParamsUBO&, const TimingStats&) override {
    visible.push_back(window_->visible());
    if (visible.size() >= 3) quit_->store(true);
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }
  std::vector<bool> visible;

 private:
  WindowRef window_;
  SharedFlag quit_;
};

// On X11 the window is made hidden; the frame loop shows it before its
// first frame and hides it again once the device is idle at shutdown.
TEST_F(RendererTest, OnX11TheFrameLoopShowsTheWindowAndHidesItAtShutdown) {
  ASSERT_EQ(window_->system(), WindowSystem::X11);
  EXPECT_FALSE(window_->visible());
  auto r = make();
  ASSERT_TRUE(r);
  EXPECT_FALSE(window_->visible());
  auto plugin = std::make_unique<VisibilityPlugin>(window_, quit_);
  VisibilityPlugin& p = *plugin;
  r->add_plugin(std::move(plugin));
  auto result = r->run();
  ASSERT_TRUE(result.ok()) << result.error().display();
  EXPECT_EQ(p.visible, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(window_->visible());
}

// Holds objects it obtained from the renderer, draws with them in every
// pass it records, and fails its update on the given frame, after earlier
// frames were submitted.
class HoldingPlugin final : public RenderPlugin {
 public:
  HoldingPlugin(int fail_at, Pipeline pipeline, Shared<VkSampler> sampler, Shared<VkDescriptorSetLayout> layout,
                VkDescriptorSet set)
      : fail_at_(fail_at),
        pipeline_(std::move(pipeline)),
        sampler_(std::move(sampler)),
        layout_(std::move(layout)),
        set_(set) {}
  void record_geometry(VkCommandBuffer) override {}
  void record_transparent(VkCommandBuffer) override {}
  void record_ui(VkCommandBuffer cmd) override {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_.pipeline->handle());
    vkCmdDraw(cmd, 3, 1, 0, 0);
  }
  RenderResult<bool> update(ParamsUBO&, const TimingStats&) override {
    if (++updates_ == fail_at_) return ostrel::Err{RenderError::from_kind(RenderErrorKind::general("update failed"))};
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

 private:
  int fail_at_;
  int updates_ = 0;
  Pipeline pipeline_;
  Shared<VkSampler> sampler_;
  Shared<VkDescriptorSetLayout> layout_;
  VkDescriptorSet set_;
};

void write_spirv(const std::filesystem::path& path, const std::vector<uint32_t>& words) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
}

// A private asset directory with the test shaders.
class TestShaders {
 public:
  TestShaders()
      : root_(std::filesystem::temp_directory_path() /
              ("ostrel-renderer-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++))) {
    std::filesystem::create_directories(root_ / "shaders");
    write_spirv(root_ / "shaders" / "test_tri.vert.spv", testing::kRendererTestTriVert);
    write_spirv(root_ / "shaders" / "test_gbuffer.frag.spv", testing::kRendererTestGbufferFrag);
    write_spirv(root_ / "shaders" / "test_flat.frag.spv", testing::kRendererTestFlatFrag);
  }
  ~TestShaders() { std::filesystem::remove_all(root_); }
  const std::filesystem::path& root() const { return root_; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path root_;
};

// The frame loop ends with an error while its last frame is still on the
// device, and the renderer is dropped with a plug-in holding objects of its
// own: the release waits for the device, goes plug-ins first and takes every
// object before what it was made from. The validation layer reports any
// object destroyed while in use or after its parent, which fails the test in
// TearDown.
TEST_F(RendererTest, ARendererDroppedMidRunReleasesEverythingInOrder) {
  TestShaders shaders;
  config_.asset_path = shaders.root();
  auto r = make();
  ASSERT_TRUE(r);
  auto pipeline = r->create_pipeline({.vertex_shader = "test_tri.vert",
                                      .fragment_shader = "test_flat.frag",
                                      .front_face = VK_FRONT_FACE_CLOCKWISE,
                                      .blend = {BlendMode::Alpha},
                                      .pass = PluginPass::Ui});
  ASSERT_TRUE(pipeline.ok()) << pipeline.error().display();
  VkSamplerCreateInfo sampler_info{};
  sampler_info.magFilter = sampler_info.minFilter = VK_FILTER_NEAREST;
  sampler_info.maxLod = 1.0f;
  auto sampler = r->create_sampler(sampler_info);
  ASSERT_TRUE(sampler.ok()) << sampler.error().display();
  VkDescriptorSetLayoutBinding binding{};
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  binding.descriptorCount = 1;
  binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  auto set = r->create_descriptor_set(0, {binding});
  ASSERT_TRUE(set.ok()) << set.error().display();
  r->add_plugin(std::make_unique<HoldingPlugin>(3, std::move(pipeline).value(), std::move(sampler).value(),
                                                std::move(set.value().first), set.value().second));
  auto result = r->run();
  ASSERT_TRUE(result.is_err());
  EXPECT_EQ(result.error().kind().tag(), RenderErrorKind::Tag::General);
  r.reset();
}

class RendererResizeTest : public RendererTest, public ::testing::WithParamInterface<CountingPlugin::Resize> {};

TEST_P(RendererResizeTest, AResizeRebuildsOnceAndThePluginsLearnTheNewSize) {
  auto r = make();
  ASSERT_TRUE(r);
  auto plugin = std::make_unique<CountingPlugin>(quit_, 8);
  CountingPlugin& p = *plugin;
  p.resize_at = 3;
  p.window = window_;
  p.resize_flag = resize_;
  p.how = GetParam();
  p.loop = loop_.get();
  r->add_plugin(std::move(plugin));
  auto result = r->run();
  ASSERT_TRUE(result.ok()) << result.error().display();
  ASSERT_EQ(p.rebuilds.size(), 1u);
  EXPECT_EQ(p.rebuilds[0], (std::pair<uint32_t, uint32_t>{200, 150}));
  EXPECT_EQ(r->extent(), (std::pair<uint32_t, uint32_t>{200, 150}));
  EXPECT_EQ(r->viewport().width, 200.0f);
  EXPECT_EQ(r->viewport().minDepth, 1.0f);
  EXPECT_FALSE(resize_->load());
  EXPECT_EQ(p.geometry, static_cast<int>(2 * r->image_count()));
  EXPECT_EQ(p.xdotool_status, 0);
}

INSTANTIATE_TEST_SUITE_P(How, RendererResizeTest,
                         ::testing::Values(CountingPlugin::Resize::Library, CountingPlugin::Resize::Xdotool),
                         [](const auto& info) {
                           return std::string(info.param == CountingPlugin::Resize::Library ? "Library" : "Xdotool");
                         });

// Draws in each of the three plug-in passes: a large lit triangle into the
// g-buffers, a translucent one in the transparency pass, a flat one in the ui
// pass; lights the scene from the viewer's side in its update.
class DrawingPlugin final : public RenderPlugin {
 public:
  DrawingPlugin(Pipeline geometry, Pipeline transparent, Pipeline ui, SharedFlag quit, int frames)
      : geometry_(std::move(geometry)), transparent_(std::move(transparent)), ui_(std::move(ui)),
        quit_(std::move(quit)), frames_(frames) {}
  void record_geometry(VkCommandBuffer cmd) override { draw(cmd, geometry_); }
  void record_transparent(VkCommandBuffer cmd) override { draw(cmd, transparent_); }
  void record_ui(VkCommandBuffer cmd) override { draw(cmd, ui_); }
  RenderResult<bool> update(ParamsUBO& params, const TimingStats&) override {
    ++updates;
    params.dlight_directions[0] = {0.0f, 0.0f, -1.0f, 0.0f};
    params.dlight_irradiances[0] = {0.1f, 0.1f, 0.1f, 0.0f};
    if (updates == screenshot_at) {
      if (const char* path = std::getenv("OSTREL_RENDERER_SCREENSHOT")) {
        const std::string command = "import -window root '" + std::string(path) + "'";
        screenshot_status = std::system(command.c_str());
      }
    }
    if (updates >= frames_) quit_->store(true);
    return false;
  }
  RenderResult<void> rebuild(uint32_t, uint32_t) override { return {}; }

  int updates = 0;
  int screenshot_at = 20;
  int screenshot_status = 0;

 private:
  static void draw(VkCommandBuffer cmd, const Pipeline& p) {
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p.pipeline->handle());
    vkCmdDraw(cmd, 3, 1, 0, 0);
  }
  Pipeline geometry_, transparent_, ui_;
  SharedFlag quit_;
  int frames_;
};

Specialization int_constant(int32_t value) {
  Specialization s;
  s.entries = {VkSpecializationMapEntry{0, 0, sizeof(int32_t)}};
  s.data.resize(sizeof(int32_t));
  std::memcpy(s.data.data(), &value, sizeof(value));
  return s;
}

Specialization colour_constants(float r, float g, float b, float a) {
  Specialization s;
  const float v[4] = {r, g, b, a};
  for (uint32_t i = 0; i < 4; ++i) s.entries.push_back(VkSpecializationMapEntry{i, i * 4, sizeof(float)});
  s.data.resize(sizeof(v));
  std::memcpy(s.data.data(), v, sizeof(v));
  return s;
}

TEST_F(RendererTest, APluginDrawsInTheGeometryTransparencyAndUiPasses) {
  TestShaders shaders;
  const std::filesystem::path& assets = shaders.root();
  config_.asset_path = assets;
  config_.fps_cap = 60;
  {
    auto r = make();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->asset_path(), assets);
    auto geometry = r->create_pipeline({.vertex_shader = "test_tri.vert",
                                        .vertex_specialization = int_constant(0),
                                        .fragment_shader = "test_gbuffer.frag",
                                        .front_face = VK_FRONT_FACE_CLOCKWISE,
                                        .depth = DepthTestWrite{true, true},
                                        .blend = {BlendMode::Off, BlendMode::Off, BlendMode::Off},
                                        .pass = PluginPass::Geometry});
    ASSERT_TRUE(geometry.ok()) << geometry.error().display();
    auto transparent = r->create_pipeline({.vertex_shader = "test_tri.vert",
                                           .vertex_specialization = int_constant(1),
                                           .fragment_shader = "test_flat.frag",
                                           .fragment_specialization = colour_constants(0.2f, 0.6f, 1.0f, 0.5f),
                                           .front_face = VK_FRONT_FACE_CLOCKWISE,
                                           .depth = DepthTestWrite{true, false},
                                           .blend = {BlendMode::Alpha},
                                           .pass = PluginPass::Transparent});
    ASSERT_TRUE(transparent.ok()) << transparent.error().display();
    auto ui = r->create_pipeline({.vertex_shader = "test_tri.vert",
                                  .vertex_specialization = int_constant(2),
                                  .fragment_shader = "test_flat.frag",
                                  .fragment_specialization = colour_constants(0.9f, 0.9f, 0.9f, 1.0f),
                                  .front_face = VK_FRONT_FACE_CLOCKWISE,
                                  .blend = {BlendMode::Alpha},
                                  .pass = PluginPass::Ui});
    ASSERT_TRUE(ui.ok()) << ui.error().display();
    // A shader that does not exist: the Io kind, nothing built.
    auto missing = r->create_pipeline({.vertex_shader = "no_such.vert",
                                       .fragment_shader = "test_flat.frag",
                                       .front_face = VK_FRONT_FACE_CLOCKWISE,
                                       .blend = {BlendMode::Off},
                                       .pass = PluginPass::Ui});
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(missing.error().kind().tag(), RenderErrorKind::Tag::Io);

    auto plugin = std::make_unique<DrawingPlugin>(std::move(geometry).value(), std::move(transparent).value(),
                                                  std::move(ui).value(), quit_, 30);
    DrawingPlugin& p = *plugin;
    r->add_plugin(std::move(plugin));
    auto result = r->run();
    ASSERT_TRUE(result.ok()) << result.error().display();
    EXPECT_EQ(p.updates, 30);
    EXPECT_EQ(p.screenshot_status, 0);
  }
}

}  // namespace
}  // namespace ostrel_render
