// Textures through the asset caches on the headless device: the generated
// textures with all their levels, sampled colours of uncompressed files,
// cache behaviour and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>

#include "assets_test_support.hpp"
#include "ostrel/render/testing/dds_files.hpp"
#include "ostrel/base/log.hpp"
#include "ostrel/render/assets/asset_caches.hpp"
#include "ostrel/render/setup/device.hpp"

namespace ostrel_render {
namespace {

using testing::StagingRig;
using testing::DdsSpec;
using testing::TempAssets;
using testing::zstd_frame;

// Reads the whole file as bytes. A file that cannot be opened gives an empty vector.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream is(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>()};
}

// The expected properties of one texture from the test asset directory: format, number of mip
// levels, edge length of its square top level, and kind.
struct GeneratedCase {
  const char* name;
  VkFormat format;
  uint32_t levels;
  uint32_t size;
  ImageKind kind;
};
void PrintTo(const GeneratedCase& c, std::ostream* os) { *os << c.name; }

class GeneratedTextures : public testing::AssetTest, public ::testing::WithParamInterface<GeneratedCase> {};

// Besides the image's properties, the test checks that a view can be created and that its memory
// is a Nonlinear block named "texture " followed by the texture's name.
TEST_P(GeneratedTextures, LoadWithAllTheirLevelsAndTheirFormat) {
  const GeneratedCase& c = GetParam();
  auto& d = vk();
  AssetCaches caches(OSTREL_TEST_ASSET_DIR);
  auto image = load_texture(caches, c.name);
  ASSERT_TRUE(image.ok()) << image.error().display();
  const Image& img = **image;
  EXPECT_EQ(img.format(), c.format);
  EXPECT_EQ(img.mip_levels(), c.levels);
  EXPECT_EQ(img.extent().width, c.size);
  EXPECT_EQ(img.extent().height, c.size);
  EXPECT_EQ(img.extent().depth, 1u);
  EXPECT_EQ(img.kind(), c.kind);
  // A cube is one image with six layers, one per face.
  EXPECT_EQ(img.layer_count(), c.kind == ImageKind::Cube ? 6u : 1u);
  EXPECT_EQ(img.usage(), VkImageUsageFlags(VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT));
  auto view = img.create_view(d.device);
  ASSERT_TRUE(view.ok()) << view.error().display();
  EXPECT_EQ(img.view_create_info().viewType, c.kind == ImageKind::Cube ? VK_IMAGE_VIEW_TYPE_CUBE : VK_IMAGE_VIEW_TYPE_2D);
  EXPECT_TRUE(rig().has_block(MemoryKind::Nonlinear, std::string("texture ") + c.name));
}

// A 512-texel edge halves down to 1 over 10 levels (512, 256, …, 2, 1), so the flat textures carry
// full chains. The cubemap has a single level.
INSTANTIATE_TEST_SUITE_P(
    All, GeneratedTextures,
    ::testing::Values(GeneratedCase{"lawn_albedo_BC7", VK_FORMAT_BC7_SRGB_BLOCK, 10, 512, ImageKind::Flat},
                      GeneratedCase{"lawn_normal_BC7", VK_FORMAT_BC7_UNORM_BLOCK, 10, 512, ImageKind::Flat},
                      GeneratedCase{"lawn_ao_BC4", VK_FORMAT_BC4_UNORM_BLOCK, 10, 512, ImageKind::Flat},
                      GeneratedCase{"lawn_roughness_BC4", VK_FORMAT_BC4_UNORM_BLOCK, 10, 512, ImageKind::Flat},
                      GeneratedCase{"lawn_cavity_BC4", VK_FORMAT_BC4_UNORM_BLOCK, 10, 512, ImageKind::Flat},
                      GeneratedCase{"milkyway_cubemap_BC1", VK_FORMAT_BC1_RGB_SRGB_BLOCK, 1, 512, ImageKind::Cube}),
    [](const auto& info) { return std::string(info.param.name); });

// Samples a 2D texture at texel centres with a compute shader.
class Sampler2D {
 public:
  // Builds a one-off compute pipeline that samples the image with the sampler below. It runs one
  // workgroup per entry of coords, each entry 4 floats in and 4 floats out, in the same order. A
  // later test passes the mip level in the third component. If the shader, view or buffers cannot
  // be made, it records the failure and returns an empty vector.
  static std::vector<std::array<float, 4>> sample(testing::TestDevice& d, StagingRig& rig, AssetCaches& caches,
                                                  const Image& image, const std::vector<std::array<float, 4>>& coords) {
    VkDevice dev = d.vk_device();
    std::vector<std::array<float, 4>> out;
    auto module = caches.load_shader(d.device, "texture_sample.comp");
    EXPECT_TRUE(module.ok());
    if (!module.ok()) return out;
    auto view = image.create_view(d.device);
    EXPECT_TRUE(view.ok());
    if (!view.ok()) return out;

    // 16 bytes per entry: four 4-byte floats each way.
    const uint64_t bytes = coords.size() * 16;
    auto in_buf = Buffer::create(d.device, rig.memory,
                                 {.size = bytes,
                                  .usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                  .name = "coords",
                                  .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
    auto out_buf = Buffer::create(d.device, rig.memory,
                                  {.size = bytes,
                                   .usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT,
                                   .name = "texels",
                                   .memory_properties = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT});
    EXPECT_TRUE(in_buf.ok() && out_buf.ok());
    if (!in_buf.ok() || !out_buf.ok()) return out;
    std::memcpy(in_buf->block().host_ptr(), coords.data(), bytes);
    // Marking the block dirty before the flush is what makes the flush write the copied
    // coordinates out to the device.
    in_buf->block().set_dirty();
    EXPECT_TRUE(rig.memory.flush().ok());

    VkSamplerCreateInfo si{};
    si.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Nearest filtering on texels and levels, so each sample is one stored texel of one level with
    // no blending. The tests compare exact colours.
    si.magFilter = si.minFilter = VK_FILTER_NEAREST;
    si.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    si.addressModeU = si.addressModeV = si.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // With maxLod left at zero, every explicit level would clamp to level 0. 16 leaves levels up
    // to 9 of a 512 texture reachable.
    si.maxLod = 16.0f;
    VkSampler sampler = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateSampler(dev, &si, nullptr, &sampler), VK_SUCCESS);

    // Sized for the one set below: one combined image sampler and two storage buffers.
    VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}, {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2}};
    VkDescriptorPoolCreateInfo pi{};
    pi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pi.maxSets = 1;
    pi.poolSizeCount = 2;
    pi.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateDescriptorPool(dev, &pi, nullptr, &pool), VK_SUCCESS);
    auto layout_and_set = setup::create_descriptor_set(
        d.device, pool, 0,
        {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
         {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr},
         {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr}});
    EXPECT_TRUE(layout_and_set.ok());
    const VkDescriptorSetLayout set_layout = layout_and_set.ok() ? layout_and_set->first->handle() : VK_NULL_HANDLE;
    const VkDescriptorSet set = layout_and_set.ok() ? layout_and_set->second : VK_NULL_HANDLE;

    VkDescriptorImageInfo ii{sampler, (*view)->handle(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkDescriptorBufferInfo bi[2] = {{in_buf->handle(), 0, bytes}, {out_buf->handle(), 0, bytes}};
    // Binding 0 is the texture, binding 1 the coordinates, binding 2 the output texels. These
    // match the layout made above.
    VkWriteDescriptorSet writes[3]{};
    for (int i = 0; i < 3; ++i) {
      writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
      writes[i].dstSet = set;
      writes[i].dstBinding = static_cast<uint32_t>(i);
      writes[i].descriptorCount = 1;
      writes[i].descriptorType = i == 0 ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    }
    writes[0].pImageInfo = &ii;
    writes[1].pBufferInfo = &bi[0];
    writes[2].pBufferInfo = &bi[1];
    vkUpdateDescriptorSets(dev, 3, writes, 0, nullptr);

    VkPipelineLayoutCreateInfo pli{};
    pli.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &set_layout;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreatePipelineLayout(dev, &pli, nullptr, &layout), VK_SUCCESS);
    VkComputePipelineCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    ci.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    ci.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    ci.stage.module = (*module)->handle();
    ci.stage.pName = "main";
    ci.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateComputePipelines(dev, VK_NULL_HANDLE, 1, &ci, nullptr, &pipeline), VK_SUCCESS);

    auto ran = upload::run_on_graphics_queue(d.device, *d.commands, [&](VkCommandBuffer cmd) {
      vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
      vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, layout, 0, 1, &set, 0, nullptr);
      // One workgroup per coordinate along x.
      vkCmdDispatch(cmd, static_cast<uint32_t>(coords.size()), 1, 1);
      // Makes the shader's writes to the output buffer available to host reads, so the copy from
      // its mapped memory below sees them.
      VkMemoryBarrier mb{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr, VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_HOST_READ_BIT};
      vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &mb, 0, nullptr,
                           0, nullptr);
    });
    EXPECT_TRUE(ran.ok());
    out.resize(coords.size());
    std::memcpy(out.data(), out_buf->block().host_ptr(), bytes);

    // The raw handles made in this function are destroyed here. The descriptor set goes with its
    // pool.
    vkDestroyPipeline(dev, pipeline, nullptr);
    vkDestroyPipelineLayout(dev, layout, nullptr);
    vkDestroyDescriptorPool(dev, pool, nullptr);
    vkDestroySampler(dev, sampler, nullptr);
    return out;
  }
};

// Decodes an 8-bit sRGB value to linear the way sampling an sRGB format does. For example, 10
// gives 0.039, below the 0.04045 knee, so 0.039 / 12.92 = 0.0030. 128 gives 0.502, and ((0.502 +
// 0.055) / 1.055)^2.4 = 0.216.
float srgb_to_linear(uint8_t b) {
  float c = static_cast<float>(b) / 255.0f;
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// Each test gets a temporary asset root holding the sampling shader. write_texture stores a DDS
// file zstd-compressed under textures/<name>.dds.zst, the path the caches load from.
class TextureDeviceTest : public testing::AssetTest {
 protected:
  void SetUp() override {
    AssetTest::SetUp();
    // If the base fixture failed to set up, no directory is made.
    if (HasFatalFailure()) return;
    dir_ = std::make_unique<TempAssets>();
    dir_->write("shaders/texture_sample.comp.spv", read_file(OSTREL_TEST_SAMPLE_SPV));
  }
  void TearDown() override {
    dir_.reset();
    AssetTest::TearDown();
  }
  void write_texture(const std::string& name, const std::vector<uint8_t>& dds) {
    dir_->write("textures/" + name + ".dds.zst", zstd_frame(dds));
  }
  std::unique_ptr<TempAssets> dir_;
};

// Four texels, row by row: red, green, blue, a grey with alpha.
constexpr uint8_t kColours[4][4] = {{200, 10, 20, 255}, {30, 180, 40, 255}, {15, 25, 220, 255}, {128, 128, 128, 77}};

TEST_F(TextureDeviceTest, SampledTexelsOfUncompressedTexturesAreTheFilesColours) {
  auto& d = vk();

  // The same picture three ways: RGBA bytes as DX10 R8G8B8A8_UNORM, legacy
  // A8B8G8R8 (RGBA bytes, sRGB) and legacy A8R8G8B8 (BGRA bytes, sRGB).
  auto texels = [](bool bgra) {
    std::vector<uint8_t> v;
    for (const auto& c : kColours) {
      if (bgra) v.insert(v.end(), {c[2], c[1], c[0], c[3]});
      else v.insert(v.end(), {c[0], c[1], c[2], c[3]});
    }
    return v;
  };
  DdsSpec unorm;
  unorm.width = unorm.height = 2;
  unorm.dx10(28);
  unorm.data = texels(false);
  DdsSpec abgr;
  abgr.width = abgr.height = 2;
  // The channel masks give the byte order. Red under 0xFF is the first byte in little-endian
  // order, so abgr stores RGBA bytes. argb puts red under 0xFF0000, the third byte, which is why
  // its texels are written BGRA.
  abgr.rgb(0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000);
  abgr.data = texels(false);
  DdsSpec argb;
  argb.width = argb.height = 2;
  argb.rgb(0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
  argb.data = texels(true);
  write_texture("unorm", unorm.bytes());
  write_texture("abgr", abgr.bytes());
  write_texture("argb", argb.bytes());

  AssetCaches caches(dir_->root());
  // The centres of the four texels of a 2x2 image, row by row, in the order of kColours, all at
  // level 0.
  const std::vector<std::array<float, 4>> coords = {{0.25f, 0.25f, 0, 0}, {0.75f, 0.25f, 0, 0}, {0.25f, 0.75f, 0, 0}, {0.75f, 0.75f, 0, 0}};
  for (const char* name : {"unorm", "abgr", "argb"}) {
    SCOPED_TRACE(name);
    auto image = load_texture(caches, name);
    ASSERT_TRUE(image.ok()) << image.error().display();
    // Only the DX10 file is linear. Both legacy files are expected to load as sRGB.
    const bool srgb = std::string(name) != "unorm";
    EXPECT_EQ((*image)->format(), srgb ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM);
    auto got = Sampler2D::sample(d, rig(), caches, **image, coords);
    ASSERT_EQ(got.size(), 4u);
    for (int t = 0; t < 4; ++t)
      for (int c = 0; c < 4; ++c) {
        // Sampling an sRGB format decodes the colour channels to linear but leaves alpha as it is.
        // Hence the decode only for c < 3, and the looser tolerance for decoded channels.
        const float want = (srgb && c < 3) ? srgb_to_linear(kColours[t][c]) : kColours[t][c] / 255.0f;
        EXPECT_NEAR(got[t][c], want, srgb ? 2e-3f : 1e-6f) << "texel " << t << " channel " << c;
      }
  }
}

// For a 512 texture, level 9 is the 1x1 level and level 8 is 2x2.
TEST_F(TextureDeviceTest, GeneratedBc7TopLevelSamplesLikeItsSmallestLevel) {
  // The 1x1 level holds the average colour; sampling it must give a green
  // lawn, which shows every level reached the device at its offset.
  auto& d = vk();
  AssetCaches generated(OSTREL_TEST_ASSET_DIR);
  auto image = load_texture(generated, "lawn_albedo_BC7");
  ASSERT_TRUE(image.ok()) << image.error().display();
  // The texture comes from the generated asset directory, while the sampling shader lives only in
  // the temporary root, so two caches are used.
  AssetCaches shaders(dir_->root());
  auto got = Sampler2D::sample(d, rig(), shaders, **image, {{0.5f, 0.5f, 9, 0}, {0.5f, 0.5f, 8, 0}});
  ASSERT_EQ(got.size(), 2u);
  for (const auto& texel : got) {
    EXPECT_GT(texel[1], texel[0]);  // green over red
    EXPECT_GT(texel[1], texel[2]);  // and over blue
    EXPECT_GT(texel[1], 0.02f);
    EXPECT_NEAR(texel[3], 1.0f, 1e-3f);
  }
}

// Collects the format-choice trace records.
class TraceCapture final : public ostrel::log::Sink {
 public:
  // The counter is shared because set_logger takes the sink. The test keeps its own pointer to
  // read the count afterwards.
  explicit TraceCapture(std::shared_ptr<int> count) : count_(std::move(count)) {}
  bool enabled(ostrel::log::Level, std::string_view) const override { return true; }
  void log(const ostrel::log::Record& r) const override {
    // Counts only the format-match trace; any other record is ignored.
    if (r.target == "ostrel_render::format" && r.message.starts_with("Looking to match format ")) ++*count_;
  }
  void flush() const override {}

 private:
  std::shared_ptr<int> count_;
};

// A second load of the same name must be served from the cache: the same image object, one cached
// texture, and no second format match.
TEST_F(TextureDeviceTest, SecondRequestIsTheSameImageWithNoNewFormatMatch) {
  DdsSpec s;
  s.width = s.height = 4;
  s.dx10(98).payload(16);
  write_texture("once", s.bytes());
  AssetCaches caches(dir_->root());

  // The hooks are reset both before the capture is installed and right after the two loads, so the
  // capture sees only those loads.
  ostrel::log::testing_hooks::reset();
  auto count = std::make_shared<int>(0);
  ASSERT_TRUE(ostrel::log::set_logger(std::make_unique<TraceCapture>(count)));
  ostrel::log::set_max_level(ostrel::log::Level::Trace);
  auto first = load_texture(caches, "once");
  // Read straight after each load: 1 after the first load and still 1 after the cached one.
  const int after_miss = *count;
  auto second = load_texture(caches, "once");
  const int after_hit = *count;
  ostrel::log::testing_hooks::reset();

  ASSERT_TRUE(first.ok()) << first.error().display();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(caches.texture_count(), 1u);
  EXPECT_EQ(after_miss, 1);
  EXPECT_EQ(after_hit, 1);
}

// One file that loading must refuse, with the error tag expected for it.
struct Refusal {
  const char* name;
  std::vector<uint8_t> file;  // zstd-compressed unless `raw`
  bool raw;
  RenderErrorKind::Tag tag;
};

// Every case must fail with its tag and leave nothing behind: no cached texture and no image
// memory. A missing file must fail as an I/O error instead.
TEST_F(TextureDeviceTest, RefusedFilesCreateNoImageAndCacheNothing) {
  auto& d = vk();

  DdsSpec one_entry_cube;  // six faces written under array size 1
  one_entry_cube.width = one_entry_cube.height = 4;
  one_entry_cube.dx10(72).payload(6 * 8);
  one_entry_cube.caps2 = 0x200 | 0xFC00;
  one_entry_cube.misc_flag = 0x4;
  // 4096 × 2049 × 4 = 33,570,816 bytes, which is 16,384 bytes, exactly one extra row of 4096
  // four-byte texels, more than 32 MiB (33,554,432).
  DdsSpec too_big;  // one level beyond the 32 MiB staging buffer
  too_big.width = 4096;
  too_big.height = 2049;
  too_big.dx10(28).payload(size_t{4096} * 2049 * 4, 0);
  DdsSpec packed_10bit;
  packed_10bit.dx10(24).payload(64);
  // A few kilobytes that expand to 40 MiB: decompression stops at the
  // largest texture the staging buffer takes.
  DdsSpec expands;
  // 40 << 20 = 41,943,040 zero bytes. Zeros compress to almost nothing, so only the decompressed
  // size is too large.
  expands.dx10(28).payload(size_t{40} << 20, 0);
  DdsSpec depth;  // D32_FLOAT
  depth.dx10(40).payload(64);
  DdsSpec too_wide;  // R8_UNORM, one texel wider than the device's largest 2D image
  // One byte per texel on a single row, so the payload is exactly width bytes.
  too_wide.width = d.properties.limits.maxImageDimension2D + 1;
  too_wide.height = 1;
  too_wide.dx10(61).payload(too_wide.width);
  DdsSpec not_square_cube;  // BC1, six faces of 8 x 4
  not_square_cube.width = 8;
  not_square_cube.height = 4;
  // Six faces of 16 bytes each. The faces are 8 x 4 and not square, so they cannot form a cube.
  not_square_cube.dx10(72).payload(6 * 16);
  not_square_cube.caps2 = 0x200 | 0xFC00;
  not_square_cube.misc_flag = 0x4;
  not_square_cube.array_size = 6;
  DdsSpec bad_magic;
  bad_magic.magic = "DDT ";
  // Half of a valid frame, so decompression itself fails. It is written as is, not compressed
  // again.
  auto cut = zstd_frame(DdsSpec{}.dx10(98).payload(4096).bytes());
  cut.resize(cut.size() / 2);

  const std::vector<Refusal> cases = {
      {"one_entry_cube", zstd_frame(one_entry_cube.bytes()), false, RenderErrorKind::Tag::DdsTexture},
      {"too_big", zstd_frame(too_big.bytes()), false, RenderErrorKind::Tag::DdsTexture},
      {"expands", zstd_frame(expands.bytes()), false, RenderErrorKind::Tag::DdsTexture},
      {"depth", zstd_frame(depth.bytes()), false, RenderErrorKind::Tag::DdsTexture},
      {"too_wide", zstd_frame(too_wide.bytes()), false, RenderErrorKind::Tag::DdsTexture},
      {"not_square_cube", zstd_frame(not_square_cube.bytes()), false, RenderErrorKind::Tag::DdsTexture},
      {"packed_10bit", zstd_frame(packed_10bit.bytes()), false, RenderErrorKind::Tag::UnsupportedFormat},
      {"bad_magic", zstd_frame(bad_magic.bytes()), false, RenderErrorKind::Tag::DdsTexture},
      {"cut_frame", cut, true, RenderErrorKind::Tag::DdsTexture},
  };
  // Every file is written before the caches are created.
  for (const Refusal& r : cases) dir_->write("textures/" + std::string(r.name) + ".dds.zst", r.file);

  AssetCaches caches(dir_->root());
  for (const Refusal& r : cases) {
    SCOPED_TRACE(r.name);
    auto image = load_texture(caches, r.name);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().kind().tag(), r.tag) << image.error().display();
  }
  // The refusal of a file that expands too far names the file.
  auto expanded = load_texture(caches, "expands");
  ASSERT_FALSE(expanded.ok());
  EXPECT_NE(expanded.error().display().find((dir_->root() / "textures" / "expands.dds.zst").string()),
            std::string::npos)
      << expanded.error().display();
  auto missing = load_texture(caches, "absent");
  ASSERT_FALSE(missing.ok());
  // A missing file is an I/O error, not a DDS refusal.
  EXPECT_EQ(missing.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(caches.texture_count(), 0u);
  // No image memory was ever taken.
  EXPECT_TRUE(rig().memory.pool(MemoryKind::Nonlinear).empty());
}

}  // namespace
}  // namespace ostrel_render
