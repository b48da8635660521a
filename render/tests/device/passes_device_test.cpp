// Targets, passes and full-screen pipelines on the device: creation, a
// swapchain of several images, and a resize that remakes the targets, views
// and framebuffers while the render passes and pipelines stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ostrel/base/fatal.hpp"
#include "passes_pixel_rig.hpp"

namespace ostrel_render::testing {
namespace {

class PassesDeviceTest : public VulkanTest {};

// Albedo red rises with x and green with y, each in [0, 1), and blue stays 0.25; in an 8 x 4
// image, pixel (4, 2) gets (0.5, 0.5, 0.25). The material is the same at every pixel.
std::vector<GPixel> gradient(VkExtent2D e) {
  return gbuffer_of(e, [&](uint32_t x, uint32_t y, GPixel& p) {
    p.albedo = {static_cast<float>(x) / static_cast<float>(e.width),
                static_cast<float>(y) / static_cast<float>(e.height), 0.25f};
    p.material = {0.5f, 0.0f, 1.0f, 1.0f};
  });
}

TEST_F(PassesDeviceTest, TargetsHaveTheirFormatsExtentAndOwnMemory) {
  {
    // Memory is made inside the block so it and the targets are destroyed before the log is
    // checked below.
    Memory memory = Memory::for_device(vk().device, vk().memory_properties, vk().properties);
    auto t = RenderTargets::create(vk().device, memory, *vk().commands, 20, 10);
    ASSERT_TRUE(t.ok()) << t.error().display();
    const RenderTargets& targets = t.value();
    EXPECT_EQ(targets.extent().width, 20u);
    EXPECT_EQ(targets.extent().height, 10u);
    for (Target target : kAllTargets) {
      const Image& image = targets.image(target);
      EXPECT_EQ(image.format(), target_format(target));
      EXPECT_EQ(image.extent().width, 20u);
      EXPECT_EQ(image.extent().height, 10u);
      EXPECT_EQ(image.mip_levels(), 1u);
      // Every target has solo memory, never a pool block.
      EXPECT_TRUE(image.solo_memory() != nullptr) << target_debug_name(target);
      EXPECT_FALSE(image.block().has_value());
      // Each image has at least all the usage bits target_usage asks for.
      EXPECT_EQ(image.usage() & target_usage(target), target_usage(target));
    }
    // Listed in the memory report under their names, in creation order.
    std::vector<std::string> names;
    for (const SoloRecord& r : memory.solo_records()) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Depth Buffer", "Diffuse g-buffer", "Normals g-buffer",
                                               "Materials g-buffer", "Shading Target", "Blur Target"}));
  }
  EXPECT_TRUE(vk().log->messages().empty());
}

TEST_F(PassesDeviceTest, RecreateAtTheSameExtentMakesANewSet) {
  {
    Memory memory = Memory::for_device(vk().device, vk().memory_properties, vk().properties);
    auto t = RenderTargets::create(vk().device, memory, *vk().commands, 8, 8);
    ASSERT_TRUE(t.ok());
    RenderTargets targets = std::move(t).value();
    std::vector<Shared<VkImage>> old;
    // shared_image returns a shared reference, which keeps each old image alive after the recreate
    // below.
    for (Target target : kAllTargets) old.push_back(targets.image(target).shared_image());
    ASSERT_TRUE(targets.recreate(vk().device, memory, *vk().commands, 8, 8).ok());
    for (size_t i = 0; i < kAllTargets.size(); ++i) {
      EXPECT_NE(targets.image(kAllTargets[i]).handle(), old[i]->handle());
      // Only this test still holds the old images: the set released them.
      EXPECT_EQ(old[i].use_count(), 1);
    }
    // 12 records: six from the first create and six from the recreate, so records of released
    // images stay listed.
    EXPECT_EQ(memory.solo_records().size(), 12u);
  }
  EXPECT_TRUE(vk().log->messages().empty());
}

TEST_F(PassesDeviceTest, GeometryDepthClearFollowsTheDepthDirection) {
  for (bool reversed : {true, false}) {
    PixelRig rig(vk(), {4, 4}, false, 1, reversed);
    ASSERT_TRUE(rig.ready()) << rig.error;
    // Reversed depth clears to 0, otherwise to 1.
    EXPECT_EQ(rig.geometry->depth_clear().depthStencil.depth, reversed ? 0.0f : 1.0f);
    // The shading pass reads the depth the geometry pass left.
    ParamsUBO p = ambient_params(1.0f, 1.0f, 0);
    rig.set_params(p);
    const auto g = gradient(rig.extent);
    // Every pixel must match the reference frame to within 2e-3.
    expect_frame(rig.draw(g), reference_frame(p, g, rig.extent, reversed, false), rig.extent, 2e-3f);
  }
  EXPECT_TRUE(vk().log->messages().empty());
}

TEST_F(PassesDeviceTest, EverySwapchainImageHasItsFramebuffer) {
  {
    PixelRig rig(vk(), {6, 4}, false, 3);
    ASSERT_TRUE(rig.ready()) << rig.error;
    // Three swapchain images give three framebuffers in each of the post and UI passes, with
    // distinct handles.
    EXPECT_EQ(rig.post->framebuffer_count(), 3u);
    EXPECT_EQ(rig.ui->framebuffer_count(), 3u);
    EXPECT_NE(rig.post->framebuffer(0), rig.post->framebuffer(2));
    ParamsUBO p = ambient_params(1.0f, 1.0f, 0);
    rig.set_params(p);
    const auto g = gradient(rig.extent);
    // Recording image 2 draws into image 2 (the one read back).
    expect_frame(rig.draw(g, 2), reference_frame(p, g, rig.extent, true, false), rig.extent, 2e-3f);
  }
  EXPECT_TRUE(vk().log->messages().empty());
}

TEST_F(PassesDeviceTest, ResizeRemakesTargetsAndFramebuffersButKeepsPassesAndPipelines) {
  {
    PixelRig rig(vk(), {8, 4}, true, 2);
    ASSERT_TRUE(rig.ready()) << rig.error;
    ParamsUBO p = ambient_params(1.0f, 1.0f, 0);
    p.tonemapper = 3;
    rig.set_params(p);
    const auto first = gradient(rig.extent);
    expect_frame(rig.draw(first, 1), reference_frame(p, first, rig.extent, true, true), rig.extent, 2e-3f);

    // Render pass and pipeline handles are captured before the resize so they can be compared with
    // the handles afterward.
    const std::array<VkRenderPass, 7> passes = {
        rig.geometry->render_pass(), rig.shading->render_pass(), rig.transparency->render_pass(),
        rig.blur1->render_pass(),    rig.blur2->render_pass(),   rig.post->render_pass(),
        rig.ui->render_pass()};
    const std::array<VkPipeline, 4> pipelines = {
        rig.shading_pipeline->pipeline().pipeline->handle(), rig.blur_pipelines->blur1().pipeline->handle(),
        rig.blur_pipelines->blur2().pipeline->handle(), rig.post_pipeline->pipeline().pipeline->handle()};
    const VkFramebuffer old_framebuffer = rig.shading->framebuffer();

    ASSERT_TRUE(rig.resize({5, 7})) << rig.error;
    EXPECT_EQ(rig.targets->extent().width, 5u);
    EXPECT_EQ(rig.targets->extent().height, 7u);
    // Every pass takes on the new extent of 5 x 7.
    for (VkExtent2D e : {rig.geometry->extent(), rig.shading->extent(), rig.transparency->extent(),
                         rig.blur1->extent(), rig.blur2->extent(), rig.post->extent(), rig.ui->extent()}) {
      EXPECT_EQ(e.width, 5u);
      EXPECT_EQ(e.height, 7u);
    }
    // The shading pass has a new framebuffer, while the passes and pipelines keep the same
    // handles.
    EXPECT_NE(rig.shading->framebuffer(), old_framebuffer);
    EXPECT_EQ(passes, (std::array<VkRenderPass, 7>{rig.geometry->render_pass(), rig.shading->render_pass(),
                                                   rig.transparency->render_pass(), rig.blur1->render_pass(),
                                                   rig.blur2->render_pass(), rig.post->render_pass(),
                                                   rig.ui->render_pass()}));
    EXPECT_EQ(pipelines, (std::array<VkPipeline, 4>{rig.shading_pipeline->pipeline().pipeline->handle(),
                                                    rig.blur_pipelines->blur1().pipeline->handle(),
                                                    rig.blur_pipelines->blur2().pipeline->handle(),
                                                    rig.post_pipeline->pipeline().pipeline->handle()}));

    // The same pipelines now sample the new targets at the new size.
    const auto second = gradient(rig.extent);
    expect_frame(rig.draw(second, 0), reference_frame(p, second, rig.extent, true, true), rig.extent, 2e-3f);
  }
  // The streamed message is evaluated only when the check fails, so front() is reached only when
  // at least one message is logged.
  EXPECT_TRUE(vk().log->messages().empty()) << vk().log->messages().front().text;
}

TEST_F(PassesDeviceTest, BeginningAPassBeyondTheSwapchainIsFatal) {
  PixelRig rig(vk(), {4, 4}, false, 2);
  ASSERT_TRUE(rig.ready()) << rig.error;
  // Any command buffer will do, as nothing is expected to be recorded into it.
  const VkCommandBuffer cmd = vk().commands->command_buffers.at(0);
  // The index comes from image acquisition: beyond the framebuffers it is a
  // broken invariant, which stops the thread before anything is recorded.
  EXPECT_FALSE(ostrel::run_thread_guarded([&] { rig.post->begin(cmd, 2); }));
  EXPECT_FALSE(ostrel::run_thread_guarded([&] { rig.ui->begin(cmd, 7); }));
  // A swapchain always has an image.
  EXPECT_FALSE(ostrel::run_thread_guarded([&] { (void)UiPass::create(vk().device, SwapchainImages{}); }));
  EXPECT_FALSE(
      ostrel::run_thread_guarded([&] { (void)PostPass::create(vk().device, *rig.targets, SwapchainImages{}); }));
}

}  // namespace
}  // namespace ostrel_render::testing
