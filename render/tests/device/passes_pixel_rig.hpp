// A headless frame of the deferred pipeline for pixel tests: render targets,
// the seven passes, the built-in full-screen pipelines and the render
// parameters on the test device, with off-screen images (transfer source) in
// place of the swapchain. The g-buffer is filled with known values by
// clearing rectangles inside the geometry pass; the post pass's output is
// read back.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/render/image.hpp"
#include "ostrel/render/pipelines/builtin_pipelines.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/params.hpp"
#include "ostrel/render/passes/passes.hpp"
#include "ostrel/render/passes/targets.hpp"
#include "ostrel/render/testing/blur_reference.hpp"
#include "ostrel/render/testing/post_reference.hpp"
#include "ostrel/render/testing/shading_reference.hpp"
#include "ostrel/render/testing/vk_test_device.hpp"

namespace ostrel_render::testing {

// One pixel's g-buffer content, as written (before format conversion).
struct GPixel {
  float depth = 0.5f;
  std::array<float, 3> albedo{0.5f, 0.5f, 0.5f};
  std::array<float, 3> normal_encoded{0.5f, 0.5f, 1.0f};  // (0, 0, 1): towards the eye
  std::array<float, 4> material{0.5f, 0.0f, 1.0f, 1.0f};  // roughness, metallicity, ao, cavity
};

// What the shader reads back from a stored value: the formats' conversions.
inline float unorm10(float v) { return static_cast<float>(static_cast<int>(v * 1023.0f + 0.5f)) / 1023.0f; }
inline float unorm8(float v) { return static_cast<float>(static_cast<int>(v * 255.0f + 0.5f)) / 255.0f; }
inline float half(float v) { return static_cast<float>(static_cast<_Float16>(v)); }

// The shading target a frame leaves before the bloom, computed on the CPU
// from the stored g-buffer values, rounded to the target's 16-bit floats.
reference::RgbImage reference_shading(const ParamsUBO& p, const std::vector<GPixel>& gbuffer, VkExtent2D extent,
                                      bool reversed_depth);
// The whole frame on the CPU: shading, bloom (blur1 stored as 16-bit
// floats, blur2 added onto the 16-bit shading target) and post.
std::vector<std::array<float, 3>> reference_frame(const ParamsUBO& p, const std::vector<GPixel>& gbuffer,
                                                  VkExtent2D extent, bool reversed_depth, bool surface_needs_gamma);

// A camera-like inverse projection: x and y spread over the view, depth
// moves the point along -z.
std::array<float, 16> test_inv_projection();

// An extent-sized g-buffer, row-major: every pixel starts as GPixel{} and
// `fill` sets what it wants of pixel (x, y).
std::vector<GPixel> gbuffer_of(VkExtent2D extent, const std::function<void(uint32_t x, uint32_t y, GPixel&)>& fill);

// The initial parameters over the test projection, lit by the ambient term
// alone, with the bloom off (strength and blur level 0) and the given tone
// mapper.
ParamsUBO ambient_params(float ambient, float white_level, int32_t tonemapper);

// Every pixel of a drawn frame (row-major, extent-sized) has the reference
// colour within `tolerance` plus `relative` times the reference value, and
// alpha 1.
void expect_frame(const std::vector<std::array<float, 4>>& got, const std::vector<std::array<float, 3>>& want,
                  VkExtent2D extent, float tolerance, float relative = 0.0f);

// Off-screen stand-ins for the swapchain images, with a host-visible buffer
// to read one of them back.
class OffscreenImages {
 public:
  static constexpr VkFormat kFormat = VK_FORMAT_R32G32B32A32_SFLOAT;

  OffscreenImages(TestDevice& d, uint32_t count, VkExtent2D extent);
  ~OffscreenImages();
  OffscreenImages(const OffscreenImages&) = delete;
  OffscreenImages& operator=(const OffscreenImages&) = delete;

  SwapchainImages swapchain() const { return {images_, kFormat, extent_}; }
  VkImage image(size_t i) const { return images_[i]; }
  VkBuffer readback() const { return readback_; }
  // RGBA of every pixel, row-major, after a copy into the readback buffer.
  std::vector<std::array<float, 4>> pixels() const;

 private:
  VkDevice dev_;
  VkExtent2D extent_;
  std::vector<VkImage> images_;
  std::vector<VkDeviceMemory> memories_;
  VkBuffer readback_ = VK_NULL_HANDLE;
  VkDeviceMemory readback_memory_ = VK_NULL_HANDLE;
  void* mapped_ = nullptr;
};

class PixelRig {
 public:
  PixelRig(TestDevice& d, VkExtent2D extent, bool surface_needs_gamma, uint32_t image_count = 1,
           bool reversed_depth = true);
  ~PixelRig();
  PixelRig(const PixelRig&) = delete;
  PixelRig& operator=(const PixelRig&) = delete;

  // True when every object was made; `error` tells what failed otherwise.
  bool ready() const { return error.empty(); }
  std::string error;

  void set_params(const ParamsUBO& p) { std::memcpy(params_mapped_, &p, sizeof p); }
  // Records and runs one frame into swapchain image `image_index`, with the
  // g-buffer pixels given row-major (extent-sized), and reads the image back.
  std::vector<std::array<float, 4>> draw(const std::vector<GPixel>& gbuffer, uint32_t image_index = 0);

  // Swapchain rebuild at a new extent: new targets, then the passes, then
  // the full-screen pipelines' views and sets, in the renderer's order.
  bool resize(VkExtent2D extent);

  TestDevice& d;
  VkExtent2D extent;
  std::optional<Memory> memory;
  std::optional<RenderTargets> targets;
  std::unique_ptr<OffscreenImages> offscreen;
  std::optional<GeometryPass> geometry;
  std::optional<ShadingPass> shading;
  std::optional<TransparencyPass> transparency;
  std::optional<Blur1Pass> blur1;
  std::optional<Blur2Pass> blur2;
  std::optional<PostPass> post;
  std::optional<UiPass> ui;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSetLayout params_layout = VK_NULL_HANDLE;
  VkDescriptorSet params_set = VK_NULL_HANDLE;
  std::optional<ShadingPipeline> shading_pipeline;
  std::optional<BlurPipelines> blur_pipelines;
  std::optional<PostPipeline> post_pipeline;

 private:
  void record(VkCommandBuffer cmd, const std::vector<GPixel>& gbuffer, uint32_t image_index);
  uint32_t image_count_;
  VkBuffer params_buffer_ = VK_NULL_HANDLE;
  VkDeviceMemory params_memory_ = VK_NULL_HANDLE;
  void* params_mapped_ = nullptr;
};

}  // namespace ostrel_render::testing
