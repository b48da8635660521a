// Raw buffers and shader modules through the asset caches, on the headless
// device.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "assets_test_support.hpp"
#include "ostrel/render/assets/asset_caches.hpp"

namespace ostrel_render {
namespace {

using testing::TempAssets;
using testing::zstd_frame;

// Texel usage alone: enough for loading, but the buffer cannot be copied back to the host.
constexpr VkBufferUsageFlags kTexel = VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
// The transfer-source bit lets read_back copy the device buffer out for comparison.
constexpr VkBufferUsageFlags kReadable = VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;

// i * 7 repeats every 256 bytes, and adding i >> 10 shifts the sequence every 1024 bytes, so data
// misplaced by a multiple of 256 still shows up as a mismatch.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 10));
  return v;
}

class AssetBufferTest : public testing::AssetTest {};

// Concatenated zstd frames decode as one continuous stream, so the buffer holds frame a's bytes
// followed immediately by frame b's.
TEST_F(AssetBufferTest, TwoFramesGiveOneBufferWithBothPartsInOrder) {
  auto& d = vk();
  TempAssets dir;
  auto a = pattern(70000, 1), b = pattern(3000, 2);
  auto file = zstd_frame(a);
  auto fb = zstd_frame(b);
  file.insert(file.end(), fb.begin(), fb.end());
  // Buffers are found as buffers/<name>.raw.zst under the cache root and loaded by the bare name.
  dir.write("buffers/two.raw.zst", file);
  AssetCaches caches(dir.root());
  auto buf = load_buffer(caches, kReadable, "two");
  ASSERT_TRUE(buf.ok()) << buf.error().display();
  auto bytes = testing::read_back(d, rig(), **buf, a.size() + b.size());
  auto expected = a;
  expected.insert(expected.end(), b.begin(), b.end());
  EXPECT_EQ(bytes, expected);
  // The memory block is named after the asset as "buffer <name>", which lets the test confirm it
  // was placed in linear memory.
  EXPECT_TRUE(rig().has_block(MemoryKind::Linear, "buffer two"));
}

// The cache is keyed by name alone: a later load with different usage flags returns the first
// buffer, not a new one.
TEST_F(AssetBufferTest, SameNameTwiceIsOneBufferWhateverTheUsage) {
  TempAssets dir;
  dir.write("buffers/heights.raw.zst", zstd_frame(pattern(1024, 3)));
  AssetCaches caches(dir.root());
  auto first = load_buffer(caches, kTexel, "heights");
  ASSERT_TRUE(first.ok());
  // The file goes away: a hit reads nothing.
  std::filesystem::remove(dir.root() / "buffers/heights.raw.zst");
  auto second = load_buffer(caches, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, "heights");
  ASSERT_TRUE(second.ok());
  // The same pointer from both loads shows that the second call was served from the cache.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(caches.buffer_count(), 1u);
}

// A failed load is not cached, so the same name is looked up on disk again and succeeds once the
// file exists.
TEST_F(AssetBufferTest, MissingFileIsIoAndIsTriedAgainOnceItExists) {
  TempAssets dir;
  AssetCaches caches(dir.root());
  auto missing = load_buffer(caches, kTexel, "late");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(missing.error().kind().io_error()->os_code(), ENOENT);
  EXPECT_EQ(missing.error().cause(), nullptr);  // no context added
  EXPECT_EQ(caches.buffer_count(), 0u);
  // Written after the failed load, with the same caches object, to show that the retry reads the
  // new file.
  dir.write("buffers/late.raw.zst", zstd_frame(pattern(16, 4)));
  auto found = load_buffer(caches, kTexel, "late");
  ASSERT_TRUE(found.ok()) << found.error().display();
  EXPECT_EQ(caches.buffer_count(), 1u);
}

// A truncated frame and bytes that are not zstd at all both fail as Io, and neither leaves an
// entry in the cache.
TEST_F(AssetBufferTest, StreamFailuresAreIoAndCacheNothing) {
  TempAssets dir;
  auto whole = zstd_frame(pattern(50000, 5));
  // Keeps only the first half of a valid frame, which the decoder reports as an incomplete frame.
  dir.write("buffers/cut.raw.zst", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
  dir.write("buffers/junk.raw.zst", pattern(64, 6));
  AssetCaches caches(dir.root());
  auto cut = load_buffer(caches, kTexel, "cut");
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(cut.error().display(), "incomplete frame");
  auto junk = load_buffer(caches, kTexel, "junk");
  ASSERT_FALSE(junk.ok());
  EXPECT_EQ(junk.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(caches.buffer_count(), 0u);
}

// The staging buffer bounds the decoded size: a stream exactly its size loads, and one byte more
// is refused before any buffer is made.
TEST_F(AssetBufferTest, ExactlyTheStagingSizeLoadsOneByteMoreDoesNot) {
  auto& d = vk();
  const uint64_t staging = rig().staging.size();
  TempAssets dir;
  std::vector<uint8_t> full(staging, 0x5A);
  full.back() = 0x77;
  dir.write("buffers/full.raw.zst", zstd_frame(full));
  // The second file is the first plus one byte, one past the staging size.
  full.push_back(0x01);
  dir.write("buffers/over.raw.zst", zstd_frame(full));
  // Frees the staging-sized vector before any loading begins.
  full.clear();
  AssetCaches caches(dir.root());

  auto over = load_buffer(caches, kReadable, "over");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(over.error().display(), "failed to write whole buffer");
  EXPECT_FALSE(rig().has_block(MemoryKind::Linear, "buffer over"));  // no buffer made

  auto exact = load_buffer(caches, kReadable, "full");
  ASSERT_TRUE(exact.ok()) << exact.error().display();
  // At least the staging size, since the device buffer may be larger than the stream.
  EXPECT_GE((*exact)->size(), staging);
  // The device buffer ends with the stream's last byte.
  const auto tail = testing::read_back(d, rig(), **exact, 16, staging - 16);
  ASSERT_EQ(tail.size(), 16u);
  EXPECT_EQ(tail[14], 0x5A);
  EXPECT_EQ(tail[15], 0x77);
}

// A frame of zero bytes and a zero-length file both load, and the buffer is given at least one
// byte.
TEST_F(AssetBufferTest, AnEmptyStreamGetsAMinimalBufferNotAZeroSizedOne) {
  TempAssets dir;
  dir.write("buffers/nothing.raw.zst", zstd_frame({}));
  dir.write("buffers/empty_file.raw.zst", {});
  AssetCaches caches(dir.root());
  for (const char* name : {"nothing", "empty_file"}) {
    auto buf = load_buffer(caches, kReadable, name);
    ASSERT_TRUE(buf.ok()) << name << ": " << buf.error().display();
    EXPECT_GE((*buf)->size(), 1u);
  }
}

// The generated asset holds a 513×513 grid of 16-bit heights and must accept an R16_UINT texel
// view.
TEST_F(AssetBufferTest, TheGeneratedTerrainHeightsLoadWholeWithAnR16View) {
  auto& d = vk();
  AssetCaches caches(OSTREL_TEST_ASSET_DIR);
  auto buf = load_buffer(caches, kReadable, "sample_terrain");
  ASSERT_TRUE(buf.ok()) << buf.error().display();
  EXPECT_GE((*buf)->size(), 513u * 513u * 2u);
  auto view = (*buf)->create_view(d.device, VK_FORMAT_R16_UINT);
  ASSERT_TRUE(view.ok()) << view.error().display();
  // The first row as stored: little-endian heights, none of them flat zero.
  auto bytes = testing::read_back(d, rig(), **buf, 513 * 2);
  ASSERT_EQ(bytes.size(), 1026u);
  int nonzero = 0;
  // Combines each pair of bytes as little-endian: low byte first, high byte shifted by 8.
  for (size_t i = 0; i < 513; ++i) nonzero += (bytes[2 * i] | (bytes[2 * i + 1] << 8)) != 0;
  EXPECT_EQ(nonzero, 513);
}

// Reads the whole file as bytes; a missing file gives an empty vector.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream is(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>()};
}

// A shader is loaded once and then served from the cache. An empty file and a five-byte file both
// fail as Io, and none of the failures is counted, so shader_count stays at 1.
TEST_F(AssetBufferTest, ShaderModulesLoadOnceAndRefuseCodeTheDeviceCannotTake) {
  auto& d = vk();
  TempAssets dir;
  dir.write("shaders/sample.comp.spv", read_file(OSTREL_TEST_SAMPLE_SPV));
  dir.write("shaders/empty.frag.spv", {});
  dir.write("shaders/odd.vert.spv", {0x03, 0x02, 0x23, 0x07, 0x00});
  AssetCaches caches(dir.root());
  auto first = caches.load_shader(d.device, "sample.comp");
  ASSERT_TRUE(first.ok()) << first.error().display();
  EXPECT_NE((*first)->handle(), VkShaderModule(VK_NULL_HANDLE));
  auto second = caches.load_shader(d.device, "sample.comp");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(first->get(), second->get());

  for (const char* bad : {"empty.frag", "odd.vert"}) {
    auto r = caches.load_shader(d.device, bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::Io);
  }
  auto missing = caches.load_shader(d.device, "absent.frag");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind().io_error()->os_code(), ENOENT);
  EXPECT_EQ(caches.shader_count(), 1u);
}

}  // namespace
}  // namespace ostrel_render
