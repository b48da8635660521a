/*
 * Builds and drives a headless frame of the deferred renderer for pixel tests, together with the
 * CPU-side helpers that give the expected colours. PixelRig's constructor makes memory, render
 * targets, the off-screen images, each pass, the descriptor pool and parameter set, and the three
 * full-screen pipeline objects in dependency order; a failed create step stores its message in
 * `error` and returns. draw records one frame, submits it, waits on a fence and returns the
 * read-back pixels, and resize rebuilds targets, images, passes and pipeline views at a new
 * extent. The reference functions repeat shading, the two blur stages and post on the CPU,
 * rounding wherever the device stores 16-bit floats, so expect_frame can compare the two within a
 * small tolerance.
 */
#include "passes_pixel_rig.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>

// Mesa's software rasteriser (lavapipe) loses its compiled fragment-shader
// variants after a draw: memory allocated inside the driver that no handle
// of ours reaches, reported by the leak checker of the sanitizer build. Only
// leaks whose allocation lies in the driver are ignored; ours still count.
// (The hook is read by the leak checker when present; other builds ignore it.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libvulkan_lvp.so\n"; }

namespace ostrel_render::testing {
namespace {

// Picks a memory type among `type_bits` that is both host-visible and host-coherent, so writes
// through a mapping reach the device without explicit flushes; when none matches, index 0 is used.
uint32_t host_memory_type(TestDevice& d, uint32_t type_bits) {
  const auto t = memory::choose_memory_type(
      d.memory_properties, type_bits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  return t.value_or(0);
}

// Creates an exclusive buffer of `size` bytes, backs it with host-visible coherent memory of the
// size the driver asks for, binds it at offset 0 and maps the whole allocation into *mapped. It
// returns the first non-success result; handles made before a failing step stay in *buffer and
// *memory.
VkResult make_host_buffer(TestDevice& d, VkDeviceSize size, VkBufferUsageFlags usage, VkBuffer* buffer,
                          VkDeviceMemory* memory, void** mapped) {
  const VkDevice dev = d.vk_device();
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkResult r = vkCreateBuffer(dev, &info, nullptr, buffer);
  if (r != VK_SUCCESS) return r;
  VkMemoryRequirements req;
  vkGetBufferMemoryRequirements(dev, *buffer, &req);
  VkMemoryAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  // req.size rather than `size`, because the driver's requirement may be larger than the requested
  // buffer size.
  alloc.allocationSize = req.size;
  alloc.memoryTypeIndex = host_memory_type(d, req.memoryTypeBits);
  r = vkAllocateMemory(dev, &alloc, nullptr, memory);
  if (r != VK_SUCCESS) return r;
  r = vkBindBufferMemory(dev, *buffer, *memory, 0);
  if (r != VK_SUCCESS) return r;
  // Mapped once and left mapped for the buffer's lifetime; the pointer is what set_params and
  // pixels() use.
  return vkMapMemory(dev, *memory, 0, VK_WHOLE_SIZE, 0, mapped);
}

// The one level and layer of an off-screen image.
constexpr VkImageSubresourceRange kColourRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

}  // namespace

// The device parameters (through ambient_params) and the CPU reference read this same array, so
// both sides unproject with identical values; the diagonal scales x by 0.8 and y by 0.6.
std::array<float, 16> test_inv_projection() {
  return {0.8f, 0.0f, 0.0f,  0.0f,   //
          0.0f, 0.6f, 0.0f,  0.0f,   //
          0.0f, 0.0f, -1.0f, 0.0f,   //
          0.0f, 0.0f, -1.0f, 1.0f};
}

// Index y·width + x gives the row-major layout that record and reference_shading also read: at
// extent 8×3, pixel (2, 1) is element 10. Pixels that `fill` leaves alone keep GPixel's defaults.
std::vector<GPixel> gbuffer_of(VkExtent2D extent, const std::function<void(uint32_t x, uint32_t y, GPixel&)>& fill) {
  std::vector<GPixel> g(size_t{extent.width} * extent.height);
  for (uint32_t y = 0; y < extent.height; ++y)
    for (uint32_t x = 0; x < extent.width; ++x) fill(x, y, g[size_t{y} * extent.width + x]);
  return g;
}

// Starts from ParamsUBO::initial(), so every field not set here keeps its initial value; the test
// inverse projection is the one reference_shading's callers also pass.
ParamsUBO ambient_params(float ambient, float white_level, int32_t tonemapper) {
  ParamsUBO p = ParamsUBO::initial();
  p.inv_projection = test_inv_projection();
  p.ambient = ambient;
  p.white_level = white_level;
  p.bloom_strength = 0.0f;
  p.blur_level = 0.0f;
  p.tonemapper = tonemapper;
  return p;
}

// A failing ASSERT_EQ on the sizes returns from this helper only, not from the calling test. Each
// colour channel may differ by tolerance + relative·|want|: with tolerance 1e-3 and relative 0.01,
// a reference of 2.0 allows 0.021. Alpha must equal 1 exactly.
void expect_frame(const std::vector<std::array<float, 4>>& got, const std::vector<std::array<float, 3>>& want,
                  VkExtent2D extent, float tolerance, float relative) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // x and y serve only to label failure messages.
    const size_t x = i % extent.width, y = i / extent.width;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got[i][c], want[i][c], tolerance + relative * std::fabs(want[i][c]))
          << "pixel " << x << "," << y << " channel " << c;
    }
    EXPECT_EQ(got[i][3], 1.0f) << "pixel " << x << "," << y;
  }
}

// Turns each GPixel into what the shader reads back (albedo and normal through 10-bit unorm
// rounding, material through 8-bit), shades it at the pixel centre in normalised coordinates, and
// rounds each channel to a half float. The depth range handed to the reference is 1 to 0 when
// reversed, the same range the rig's constructor gives its viewport.
reference::RgbImage reference_shading(const ParamsUBO& p, const std::vector<GPixel>& gbuffer, VkExtent2D extent,
                                      bool reversed_depth) {
  reference::RgbImage img{extent.width, extent.height, std::vector<reference::Rgb>(gbuffer.size())};
  for (uint32_t y = 0; y < extent.height; ++y) {
    for (uint32_t x = 0; x < extent.width; ++x) {
      const size_t i = size_t{y} * extent.width + x;
      const GPixel& g = gbuffer[i];
      reference::GSample s{};
      s.depth = g.depth;
      s.albedo = {unorm10(g.albedo[0]), unorm10(g.albedo[1]), unorm10(g.albedo[2])};
      s.normal_encoded = {unorm10(g.normal_encoded[0]), unorm10(g.normal_encoded[1]), unorm10(g.normal_encoded[2])};
      s.roughness = unorm8(g.material[0]);
      s.metallicity = unorm8(g.material[1]);
      s.ao = unorm8(g.material[2]);
      s.cavity = unorm8(g.material[3]);
      // Pixel centres: for width 8, x = 0 gives u = 0.0625 and x = 7 gives u = 0.9375.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(extent.width);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(extent.height);
      const reference::V3 c =
          reference::shade(p, s, u, v, reversed_depth ? 1.0f : 0.0f, reversed_depth ? 0.0f : 1.0f);
      img.pixels[i] = {half(c.x), half(c.y), half(c.z)};
    }
  }
  return img;
}

// The device's precision is mirrored at each stored step: shading is rounded to half in
// reference_shading, blur1's output is rounded before blur2 reads it, and the sum of shading and
// blur2 is rounded before post.
std::vector<std::array<float, 3>> reference_frame(const ParamsUBO& p, const std::vector<GPixel>& gbuffer,
                                                  VkExtent2D extent, bool reversed_depth, bool surface_needs_gamma) {
  const reference::RgbImage shaded = reference_shading(p, gbuffer, extent, reversed_depth);
  reference::RgbImage blurred = reference::blur1(p, shaded);
  for (auto& px : blurred.pixels)
    for (float& c : px) c = half(c);
  const reference::RgbImage added = reference::blur2(p, blurred);
  std::vector<std::array<float, 3>> out(shaded.pixels.size());
  for (size_t i = 0; i < out.size(); ++i) {
    std::array<float, 3> scene{};
    // blur2's result is added onto the shading value and the sum is rounded, since on the device
    // blur2 lands in the 16-bit shading target.
    for (int c = 0; c < 3; ++c) scene[c] = half(shaded.pixels[i][c] + added.pixels[i][c]);
    out[i] = reference::post(p.tonemapper, surface_needs_gamma, scene);
  }
  return out;
}

// Creates `count` 2D images in kFormat, each with its own device-local allocation, usable as
// colour attachments and copy sources, then a host-visible readback buffer of width·height·16
// bytes, one four-float texel per pixel (8×3 gives 384 bytes). A failed image create or allocation
// ends the constructor there, without the readback buffer.
OffscreenImages::OffscreenImages(TestDevice& d, uint32_t count, VkExtent2D extent)
    : dev_(d.vk_device()), extent_(extent) {
  for (uint32_t i = 0; i < count; ++i) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = kFormat;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    if (vkCreateImage(dev_, &info, nullptr, &image) != VK_SUCCESS) return;
    // Pushed before its memory is allocated, so the destructor destroys the image even when
    // allocation then fails.
    images_.push_back(image);
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(dev_, image, &req);
    VkMemoryAllocateInfo alloc{};
    alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    alloc.allocationSize = req.size;
    alloc.memoryTypeIndex =
        memory::choose_memory_type(d.memory_properties, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)
            .value_or(0);
    VkDeviceMemory mem = VK_NULL_HANDLE;
    if (vkAllocateMemory(dev_, &alloc, nullptr, &mem) != VK_SUCCESS) return;
    memories_.push_back(mem);
    vkBindImageMemory(dev_, image, mem, 0);
  }
  make_host_buffer(d, VkDeviceSize{extent.width} * extent.height * 16, VK_BUFFER_USAGE_TRANSFER_DST_BIT, &readback_,
                   &readback_memory_, &mapped_);
}

// Each buffer and image is destroyed before the memory bound to it is freed; null handles are
// skipped.
OffscreenImages::~OffscreenImages() {
  if (readback_ != VK_NULL_HANDLE) vkDestroyBuffer(dev_, readback_, nullptr);
  if (readback_memory_ != VK_NULL_HANDLE) vkFreeMemory(dev_, readback_memory_, nullptr);
  for (VkImage i : images_) vkDestroyImage(dev_, i, nullptr);
  for (VkDeviceMemory m : memories_) vkFreeMemory(dev_, m, nullptr);
}

// std::array<float, 4> matches the R32G32B32A32 texel byte for byte, and the copy region packs
// rows tightly, so element i is pixel (i % width, i / width). The contents reflect a frame only
// after draw's fence wait.
std::vector<std::array<float, 4>> OffscreenImages::pixels() const {
  std::vector<std::array<float, 4>> out(size_t{extent_.width} * extent_.height);
  std::memcpy(out.data(), mapped_, out.size() * sizeof(out[0]));
  return out;
}

// Creation order follows dependencies: the targets allocate from `memory`, each pass needs the
// targets, post and ui take the off-screen images as their swapchain, and the pipelines need the
// passes, the pool and the parameter layout.
PixelRig::PixelRig(TestDevice& dev, VkExtent2D ext, bool surface_needs_gamma, uint32_t image_count,
                   bool reversed_depth)
    : d(dev), extent(ext), image_count_(image_count) {
  // Keeps the driver mapped until the process ends, so that the leak checker
  // can tell its allocations from ours (an unloaded module has no name).
  static void* const keep_driver = dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
  (void)keep_driver;
  const DeviceRef& device = d.device;
  memory.emplace(Memory::for_device(device, d.memory_properties, d.properties));
  auto t = RenderTargets::create(device, *memory, *d.commands, extent.width, extent.height);
  // On failure the constructor returns with the later optionals still empty, and ready() reports
  // false.
  if (!t.ok()) {
    error = "targets: " + t.error().display();
    return;
  }
  targets.emplace(std::move(t).value());
  offscreen = std::make_unique<OffscreenImages>(d, image_count, extent);

// Evaluates a create call once; on failure it stores "<member>: <message>" in `error` and returns
// from the constructor, on success it moves the value into the optional member. The do/while(0)
// wrapper lets the macro stand as one statement.
#define RIG_MAKE(dst, expr)                           \
  do {                                                \
    auto made_ = (expr);                              \
    if (!made_.ok()) {                                \
      error = #dst ": " + made_.error().display();    \
      return;                                         \
    }                                                 \
    dst.emplace(std::move(made_).value());            \
  } while (0)

  RIG_MAKE(geometry, GeometryPass::create(device, *targets, reversed_depth));
  RIG_MAKE(shading, ShadingPass::create(device, *targets));
  RIG_MAKE(transparency, TransparencyPass::create(device, *targets));
  RIG_MAKE(blur1, Blur1Pass::create(device, *targets));
  RIG_MAKE(blur2, Blur2Pass::create(device, *targets));
  RIG_MAKE(post, PostPass::create(device, *targets, offscreen->swapchain()));
  RIG_MAKE(ui, UiPass::create(device, offscreen->swapchain()));

  // The renderer's share of the descriptor pool: four full-screen sets with
  // seven images, and the render-parameter set.
  const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 7},
                                        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
  VkDescriptorPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  // Allocating beyond these set and descriptor counts from the pool can fail, so a full-screen set
  // that needs another sampled image needs the sizes here raised too.
  pool_info.maxSets = 5;
  pool_info.poolSizeCount = 2;
  pool_info.pPoolSizes = sizes;
  vkCreateDescriptorPool(d.vk_device(), &pool_info, nullptr, &pool);

  // One uniform buffer at binding 0, read in the fragment stage; the same layout goes to each
  // full-screen pipeline, so all of them bind params_set.
  VkDescriptorSetLayoutBinding binding{};
  binding.binding = 0;
  binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  binding.descriptorCount = 1;
  binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
  VkDescriptorSetLayoutCreateInfo layout_info{};
  layout_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  layout_info.bindingCount = 1;
  layout_info.pBindings = &binding;
  vkCreateDescriptorSetLayout(d.vk_device(), &layout_info, nullptr, &params_layout);
  VkDescriptorSetAllocateInfo alloc{};
  alloc.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  alloc.descriptorPool = pool;
  alloc.descriptorSetCount = 1;
  alloc.pSetLayouts = &params_layout;
  vkAllocateDescriptorSets(d.vk_device(), &alloc, &params_set);
  // The parameter buffer stays mapped, so set_params is a plain memcpy into coherent memory; since
  // draw waits for its fence, a set_params call between draws never changes data a running frame
  // reads.
  make_host_buffer(d, sizeof(ParamsUBO), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, &params_buffer_, &params_memory_,
                   &params_mapped_);
  // Gives the buffer defined contents before any draw can read it.
  set_params(ParamsUBO::initial());
  VkDescriptorBufferInfo buffer_info{params_buffer_, 0, sizeof(ParamsUBO)};
  VkWriteDescriptorSet write{};
  write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
  write.dstSet = params_set;
  write.dstBinding = 0;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write.pBufferInfo = &buffer_info;
  vkUpdateDescriptorSets(d.vk_device(), 1, &write, 0, nullptr);

  // With reversed depth the viewport's depth range runs from 1 to 0, matching what
  // reference_shading hands to the CPU shading.
  const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                            reversed_depth ? 1.0f : 0.0f, reversed_depth ? 0.0f : 1.0f};
  const VkRect2D scissor{{0, 0}, extent};
  RIG_MAKE(shading_pipeline, ShadingPipeline::create(device, pool, *targets, *shading, viewport, scissor,
                                                     params_layout, reversed_depth));
  RIG_MAKE(blur_pipelines,
           BlurPipelines::create(device, pool, *targets, *blur1, *blur2, viewport, scissor, params_layout));
  RIG_MAKE(post_pipeline, PostPipeline::create(device, pool, *targets, *post, viewport, scissor, params_layout,
                                               surface_needs_gamma));
#undef RIG_MAKE
}

// Waits for the device to go idle so nothing from the last submission is still in use, then tears
// down in reverse dependency order: pipelines, parameter buffer, layout and pool, the passes from
// ui back to geometry, the off-screen images, the targets, and last the memory they came from.
PixelRig::~PixelRig() {
  const VkDevice dev = d.vk_device();
  vkDeviceWaitIdle(dev);
  post_pipeline.reset();
  blur_pipelines.reset();
  shading_pipeline.reset();
  if (params_buffer_ != VK_NULL_HANDLE) vkDestroyBuffer(dev, params_buffer_, nullptr);
  if (params_memory_ != VK_NULL_HANDLE) vkFreeMemory(dev, params_memory_, nullptr);
  if (params_layout != VK_NULL_HANDLE) vkDestroyDescriptorSetLayout(dev, params_layout, nullptr);
  // Destroying the pool also frees params_set and every other set allocated from it.
  if (pool != VK_NULL_HANDLE) vkDestroyDescriptorPool(dev, pool, nullptr);
  ui.reset();
  post.reset();
  blur2.reset();
  blur1.reset();
  transparency.reset();
  shading.reset();
  geometry.reset();
  offscreen.reset();
  targets.reset();
  memory.reset();
}

// Records one frame in the renderer's pass order (geometry, shading, transparency, blur1, blur2,
// post, ui), each pass preceded by the targets' barrier for it, then copies the output image into
// the readback buffer. Each pass is begun through its own begin() and ended here.
void PixelRig::record(VkCommandBuffer cmd, const std::vector<GPixel>& gbuffer, uint32_t image_index) {
  const VkImage out = offscreen->image(image_index);
  const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f,
                            1.0f};
  const VkRect2D scissor{{0, 0}, extent};

  // Frame start: the swapchain image goes to COLOR_ATTACHMENT_OPTIMAL.
  Image::barrier(out, cmd, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                 VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kColourRange);

  targets->barrier_before_geometry(cmd);
  geometry->begin(cmd);
  // The g-buffer content: one cleared rectangle per pixel and attachment.
  for (uint32_t y = 0; y < extent.height; ++y) {
    for (uint32_t x = 0; x < extent.width; ++x) {
      const GPixel& g = gbuffer[size_t{y} * extent.width + x];
      VkClearAttachment clears[4]{};
      clears[0].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
      clears[0].clearValue.depthStencil = {g.depth, 0};
      // Colour attachment 0 takes albedo, 1 the encoded normal and 2 the material; albedo and
      // normal get alpha 1, while the material fills all four channels.
      const std::array<float, 4> colours[3] = {{g.albedo[0], g.albedo[1], g.albedo[2], 1.0f},
                                               {g.normal_encoded[0], g.normal_encoded[1], g.normal_encoded[2], 1.0f},
                                               g.material};
      for (uint32_t i = 0; i < 3; ++i) {
        clears[i + 1].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        clears[i + 1].colorAttachment = i;
        for (int c = 0; c < 4; ++c) clears[i + 1].clearValue.color.float32[c] = colours[i][c];
      }
      VkClearRect rect{};
      rect.rect = {{static_cast<int32_t>(x), static_cast<int32_t>(y)}, {1, 1}};
      rect.baseArrayLayer = 0;
      rect.layerCount = 1;
      vkCmdClearAttachments(cmd, 4, clears, 1, &rect);
    }
  }
  vkCmdEndRenderPass(cmd);

  // The rest of a begun full-screen pass: viewport and scissor, the draw,
  // the end of the pass.
  const auto full_screen = [&](const auto& draw) {
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    draw();
    vkCmdEndRenderPass(cmd);
  };

  targets->barrier_before_shading(cmd);
  shading->begin(cmd);
  full_screen([&] { shading_pipeline->record(cmd, params_set); });

  targets->barrier_before_transparency(cmd);
  // Begun and ended with no draw, so only the pass's load and store operations and layout
  // transitions take effect.
  transparency->begin(cmd);
  vkCmdEndRenderPass(cmd);

  targets->barrier_before_blur1(cmd);
  blur1->begin(cmd);
  full_screen([&] { blur_pipelines->record_blur1(cmd, params_set); });

  targets->barrier_before_blur2(cmd);
  blur2->begin(cmd);
  full_screen([&] { blur_pipelines->record_blur2(cmd, params_set); });

  targets->barrier_before_post(cmd);
  // image_index selects which off-screen image post and ui render into, the same image `out`
  // refers to.
  post->begin(cmd, image_index);
  full_screen([&] { post_pipeline->record(cmd, params_set); });

  ui->begin(cmd, image_index);
  vkCmdEndRenderPass(cmd);

  // Frame end: instead of presenting, copy the image out.
  Image::barrier(out, cmd, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                 VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, kColourRange);
  VkBufferImageCopy region{};
  // Mip level 0, base layer 0, one layer; buffer row length and image height left at 0 pack the
  // rows tightly.
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {extent.width, extent.height, 1};
  vkCmdCopyImageToBuffer(cmd, out, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, offscreen->readback(), 1, &region);
  // Makes the copy's writes available to host reads, so pixels() sees them once draw's fence has
  // signalled.
  VkBufferMemoryBarrier host{};
  host.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
  host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  host.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  host.buffer = offscreen->readback();
  host.size = VK_WHOLE_SIZE;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &host, 0,
                       nullptr);
}

// Reuses the device's first command buffer: reset, record for one submission, submit to the
// graphics queue with a fresh fence, block until it signals, then read back. Since the wait
// completes before returning, consecutive draws never overlap.
std::vector<std::array<float, 4>> PixelRig::draw(const std::vector<GPixel>& gbuffer, uint32_t image_index) {
  const VkDevice dev = d.vk_device();
  const VkCommandBuffer cmd = d.commands->command_buffers.at(0);
  vkResetCommandBuffer(cmd, 0);
  VkCommandBufferBeginInfo begin{};
  begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(cmd, &begin);
  record(cmd, gbuffer, image_index);
  vkEndCommandBuffer(cmd);

  VkFenceCreateInfo fence_info{};
  fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  VkFence fence = VK_NULL_HANDLE;
  vkCreateFence(dev, &fence_info, nullptr, &fence);
  VkSubmitInfo submit{};
  submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &cmd;
  vkQueueSubmit(d.graphics_queue(), 1, &submit, fence);
  // UINT64_MAX as the timeout waits with no limit.
  vkWaitForFences(dev, 1, &fence, VK_TRUE, UINT64_MAX);
  vkDestroyFence(dev, fence, nullptr);
  return offscreen->pixels();
}

// After the device goes idle, recreates the targets at the new size, replaces the off-screen
// images, rebuilds each pass (post and ui against the new images) and then the shading pipeline,
// gives post a view of the new shading target and rewrites its descriptors, then rebuilds the blur
// pipelines. Rebuild results are collected and checked only at the end; `extent` changes only when
// every step succeeded.
bool PixelRig::resize(VkExtent2D new_extent) {
  const DeviceRef& device = d.device;
  vkDeviceWaitIdle(d.vk_device());
  auto r = targets->recreate(device, *memory, *d.commands, new_extent.width, new_extent.height);
  if (!r.ok()) {
    error = "recreate: " + r.error().display();
    return false;
  }
  // Assigning the new images destroys the old ones; the idle wait above means no submitted command
  // still uses them.
  offscreen = std::make_unique<OffscreenImages>(d, image_count_, new_extent);
  const SwapchainImages swapchain = offscreen->swapchain();
  std::vector<RenderResult<void>> steps;
  steps.push_back(geometry->rebuild(device, *targets));
  steps.push_back(shading->rebuild(device, *targets));
  steps.push_back(transparency->rebuild(device, *targets));
  steps.push_back(blur1->rebuild(device, *targets));
  steps.push_back(blur2->rebuild(device, *targets));
  steps.push_back(post->rebuild(device, *targets, swapchain));
  steps.push_back(ui->rebuild(device, swapchain));
  steps.push_back(shading_pipeline->rebuild(device, *targets));
  auto view = targets->create_view(device, Target::Shading);
  if (!view.ok()) {
    error = "post view: " + view.error().display();
    return false;
  }
  // The view of the recreated shading target replaces post's old one before update_descriptors, so
  // the post set is rewritten to point at it.
  post_pipeline->replace_shading_view(std::move(view).value());
  post_pipeline->update_descriptors();
  steps.push_back(blur_pipelines->rebuild(device, *targets));
  for (auto& s : steps) {
    if (!s.ok()) {
      error = "rebuild: " + s.error().display();
      return false;
    }
  }
  extent = new_extent;
  return true;
}

}  // namespace ostrel_render::testing
