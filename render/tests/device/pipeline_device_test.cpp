// The pipeline builder on the device, against the passes the plug-ins draw
// in: the validation layer accepts every combination of state it makes.
#include <gtest/gtest.h>

#include "ostrel/render/pipelines/builtin_spirv.hpp"
#include "ostrel/render/passes/pass_description.hpp"
#include "ostrel/render/pipelines/pipeline.hpp"
#include "ostrel/render/testing/vk_test_device.hpp"

namespace ostrel_render::testing {
namespace {

// One parameter set: the plug-in pass kind, its depth state, a blend mode for each of the pass's
// colour attachments in the cases below, and whether depth is reversed; `name` is both the printed
// value and the test-name suffix.
struct BuilderCase {
  const char* name;
  PassKind pass;
  DepthMode depth;
  std::vector<BlendMode> blend;
  bool reversed;
};

// gtest calls PrintTo to show a parameter in failure output; printing only the name keeps that
// output short.
void PrintTo(const BuilderCase& c, std::ostream* os) { *os << c.name; }

class PipelineDeviceTest : public VulkanTest, public ::testing::WithParamInterface<BuilderCase> {};

// The render pass, the vertex module and the pipeline live in an inner block, so every shared
// handle is released before the validation log is checked at the end; any logged message fails the
// test.
TEST_P(PipelineDeviceTest, BuildsAValidPipeline) {
  const BuilderCase& c = GetParam();
  {
    const DeviceRef& device = vk().device;
    VkRenderPass raw = VK_NULL_HANDLE;
    ASSERT_EQ(create_render_pass(device->handle(), describe_pass(c.pass, VK_FORMAT_B8G8R8A8_UNORM, c.reversed), &raw),
              VK_SUCCESS);
    const Shared<VkRenderPass> pass = share(device, raw);

    // The full-screen vertex module stands in for a plug-in's vertex shader.
    VkShaderModuleCreateInfo module_info{};
    module_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    module_info.codeSize = builtin_spirv::fullscreen_vert.size_bytes();
    module_info.pCode = builtin_spirv::fullscreen_vert.words.data();
    VkShaderModule module = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateShaderModule(device->handle(), &module_info, nullptr, &module), VK_SUCCESS);
    const Shared<VkShaderModule> vert = share(device, module);

    PipelineSettings s;
    // Reversed cases set the depth range to 1 then 0, agreeing with s.reversed_depth and with the
    // pass described for the same flag.
    s.viewport = {0.0f, 0.0f, 64.0f, 32.0f, c.reversed ? 1.0f : 0.0f, c.reversed ? 0.0f : 1.0f};
    s.scissor = {{0, 0}, {64, 32}};
    s.reversed_depth = c.reversed;
    s.render_pass = pass->handle();
    s.vertex_module = vert->handle();
    s.cull_mode = VK_CULL_MODE_BACK_BIT;
    s.front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    s.depth = c.depth;
    s.blend = c.blend;
    auto p = Pipeline::create(device, s);
    ASSERT_TRUE(p.ok()) << p.error().display();
    EXPECT_NE(p.value().pipeline->handle(), VK_NULL_HANDLE);
    EXPECT_NE(p.value().layout->handle(), VK_NULL_HANDLE);
  }
  // The streamed message is evaluated only when the expectation fails, so front() is read only
  // from a non-empty log.
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

// The last argument turns each case's name into the generated test name.
INSTANTIATE_TEST_SUITE_P(
    PluginPasses, PipelineDeviceTest,
    ::testing::Values(
        BuilderCase{"GeometryThreeGBuffers", PassKind::Geometry, DepthTestWrite{true, true},
                    {BlendMode::Off, BlendMode::Off, BlendMode::Off}, true},
        BuilderCase{"GeometryForwardDepth", PassKind::Geometry, DepthTestWrite{true, true},
                    {BlendMode::Off, BlendMode::Off, BlendMode::Off}, false},
        BuilderCase{"TransparencyTestOnly", PassKind::Transparency, DepthTestWrite{true, false}, {BlendMode::Alpha},
                    true},
        BuilderCase{"TransparencyAdditive", PassKind::Transparency, DepthTestWrite{true, false},
                    {BlendMode::Additive}, true},
        BuilderCase{"UiPremultiplied", PassKind::Ui, std::nullopt, {BlendMode::PremultipliedAlpha}, true}),
    [](const ::testing::TestParamInfo<BuilderCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace ostrel_render::testing
