// Host writes into mapped blocks: single elements, strided slices and the
// byte stream, against fake device memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "ostrel/base/fatal.hpp"
#include "ostrel/render/memory/chunk.hpp"
#include "ostrel/render/testing/fake_device_memory.hpp"

namespace ostrel_render {
namespace {

using memory::FakeDeviceMemory;

// Host-visible without the coherent bit, so blocks of this type are mapped and writable from the
// host.
constexpr uint32_t kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;

struct Record228 {
  // 228 bytes is less than the 256-byte stride used below, so each strided element leaves 28
  // untouched bytes after it.
  std::array<uint8_t, 228> bytes;
};
struct Vertex12 {
  // Twelve bytes with no padding, used where elements are packed at stride alignment 1.
  float x, y, z;
};

class BlockTest : public ::testing::Test {
 protected:
  // A block of `size` bytes at the start of a fresh chunk, its bytes set to
  // 0xEE so that untouched bytes can be told apart.
  Block make(uint64_t size, uint64_t stride_alignment, uint32_t flags = kHost) {
    // Every block gets a chunk of its own, so it sits at offset 0 and shares its memory with
    // nothing else.
    auto created = Chunk::create(fake, 0, flags, 0);
    EXPECT_TRUE(created.ok());
    // The chunk stays in the fixture, so later checks can read its state through chunks.back().
    chunks.push_back(std::move(created).value());
    // The arguments are the size, alignment 256, the stride alignment, and true for a reusable
    // block.
    auto block = chunks.back().allocate(size, 256, stride_alignment, true, "block");
    EXPECT_TRUE(block.has_value());
    // Device-local blocks have no host pointer, so only mapped blocks are pre-filled.
    if (block->host_ptr() != nullptr) std::memset(block->host_ptr(), 0xEE, size);
    return std::move(*block);
  }
  static bool all_equal(const Block& b, uint64_t from, uint64_t to, uint8_t value) {
    // Compares the half-open byte range [from, to) of the mapping against one value.
    return std::all_of(b.host_ptr() + from, b.host_ptr() + to, [&](std::byte x) { return x == std::byte{value}; });
  }
  static Record228 record(uint8_t fill) {
    Record228 r;
    r.bytes.fill(fill);
    return r;
  }

  std::shared_ptr<FakeDeviceMemory> fake = std::make_shared<FakeDeviceMemory>();
  std::vector<Chunk> chunks;
};

TEST_F(BlockTest, ASliceAtAStrideLeavesTheBytesBetweenElements) {
  Block block = make(3 * 256, 256);
  const std::vector<Record228> two = {record(1), record(2)};
  // Element k lands at (offset + k) * stride, so the records start at 256 and 512, and each fills
  // 228 of its 256 bytes.
  ASSERT_TRUE(block.write_slice(two, 1).ok());
  EXPECT_TRUE(all_equal(block, 0, 256, 0xEE));
  EXPECT_TRUE(all_equal(block, 256, 484, 1));
  EXPECT_TRUE(all_equal(block, 484, 512, 0xEE));
  EXPECT_TRUE(all_equal(block, 512, 740, 2));
  EXPECT_TRUE(all_equal(block, 740, 768, 0xEE));
  EXPECT_TRUE(block.dirty());
}

TEST_F(BlockTest, ASliceThatDoesNotFitIsRefusedWhole) {
  Block block = make(3 * 256, 256);
  const std::vector<Record228> three = {record(1), record(2), record(3)};
  auto r = block.write_slice(three, 1);  // 256 * 4 = 1024 > 768
  ASSERT_FALSE(r.ok());
  // The whole slice is checked against the block's size before any copy, so a refused write leaves
  // every byte and the dirty flag untouched.
  EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(r.error().display(), "failed to write whole buffer");
  EXPECT_TRUE(all_equal(block, 0, 768, 0xEE));
  EXPECT_FALSE(block.dirty());
  // An offset so large that the end wraps around is refused too.
  EXPECT_FALSE(block.write_slice(three, ~uint64_t{0} / 256).ok());
}

TEST_F(BlockTest, APackedSliceIsOneCopyAtItsElementOffset) {
  Block block = make(256, 1);
  const std::vector<Vertex12> five = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
  // At stride alignment 1 the stride is the element size, so offset 2 starts at byte 24, and five
  // vertices fill 60 bytes up to byte 84.
  ASSERT_TRUE(block.write_slice(five, 2).ok());
  EXPECT_TRUE(all_equal(block, 0, 24, 0xEE));
  EXPECT_EQ(std::memcmp(block.host_ptr() + 24, five.data(), 60), 0);
  EXPECT_TRUE(all_equal(block, 84, 256, 0xEE));
}

TEST_F(BlockTest, ASliceMayEndExactlyAtTheBlocksEnd) {
  Block block = make(60, 1);
  const std::vector<Vertex12> five(5, Vertex12{1, 1, 1});
  EXPECT_TRUE(block.write_slice(five).ok());
  // Offset 1 would end at byte 72, past the end of the 60-byte block.
  EXPECT_FALSE(block.write_slice(five, 1).ok());
}

TEST_F(BlockTest, AnEmptySliceStillMarksTheChunkWritten) {
  Block block = make(256, 1);
  // No bytes are copied, yet the write still sets the dirty flag, which shows both on the block
  // and on its chunk.
  ASSERT_TRUE(block.write_slice(std::vector<Vertex12>{}).ok());
  EXPECT_TRUE(block.dirty());
  EXPECT_TRUE(chunks.back().dirty());
}

TEST_F(BlockTest, ASingleElementGoesToItsStridedOffset) {
  Block block = make(3 * 256, 256);
  // write places one element at offset * stride, here 2 * 256 = 512; unlike the byte stream, it
  // leaves the write cursor at 0.
  ASSERT_TRUE(block.write(record(9), 2).ok());
  EXPECT_TRUE(all_equal(block, 0, 512, 0xEE));
  EXPECT_TRUE(all_equal(block, 512, 740, 9));
  EXPECT_TRUE(block.dirty());
  EXPECT_EQ(block.write_cursor(), 0u);
}

TEST_F(BlockTest, AnElementPastTheEndIsAFatalError) {
  Block block = make(3 * 256, 256);
  std::string message;
  ostrel::FatalHandler previous = ostrel::take_fatal_handler();
  // The handler only records the message; the failed check then ends in a FatalUnwind exception,
  // which EXPECT_THROW catches, and the previous handler is put back so that later tests keep it.
  ostrel::set_fatal_handler([&](const ostrel::FatalInfo& info) { message = info.message; });
  // Offset 3 needs 256 * (3 + 1) = 1024 bytes of a 768-byte block. write_slice returns an error
  // for this, but write treats it as a failed assertion.
  EXPECT_THROW((void)block.write(record(1), 3), ostrel::FatalUnwind);
  ostrel::set_fatal_handler(previous);
  EXPECT_EQ(message, "assertion failed: stride * (offset + 1) <= self.size as usize");
  EXPECT_FALSE(block.dirty());
}

TEST_F(BlockTest, DeviceLocalMemoryIsNotHostWritable) {
  Block block = make(256, 1, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  ASSERT_EQ(block.host_ptr(), nullptr);
  auto one = block.write(Vertex12{1, 2, 3});
  ASSERT_FALSE(one.ok());
  EXPECT_EQ(one.error().kind().tag(), RenderErrorKind::Tag::MemoryNotHostWritable);
  EXPECT_EQ(one.error().display(), "Device memory is not host writable");
  auto slice = block.write_slice(std::vector<Vertex12>{{1, 2, 3}});
  ASSERT_FALSE(slice.ok());
  EXPECT_EQ(slice.error().kind().tag(), RenderErrorKind::Tag::MemoryNotHostWritable);
  const std::array<std::byte, 4> bytes{};
  // The byte stream reports the same condition as a custom error of kind Other with its own text,
  // not as MemoryNotHostWritable.
  auto stream = block.write_bytes(bytes);
  ASSERT_FALSE(stream.ok());
  EXPECT_EQ(stream.error().display(), "Cannot write device memory directly.");
  EXPECT_EQ(stream.error().debug(), "Custom { kind: Other, error: \"Cannot write device memory directly.\" }");
  EXPECT_FALSE(block.dirty());
}

TEST_F(BlockTest, TheStreamWritesWhatFitsAtItsCursor) {
  Block block = make(100, 1);
  std::vector<std::byte> sixty(60, std::byte{0x5A});
  // write_bytes copies as much as fits from the cursor and returns the count: 60 of 60, then the
  // 40 that remain, then 0 on a full block, which counts as success, not as an error.
  auto first = block.write_bytes(sixty);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, 60u);
  auto second = block.write_bytes(sixty);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, 40u);
  EXPECT_EQ(block.write_cursor(), 100u);
  auto full = block.write_bytes(sixty);
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(*full, 0u);
  EXPECT_TRUE(all_equal(block, 0, 100, 0x5A));
}

TEST_F(BlockTest, WritingAWholeStreamThatDoesNotFitFailsAfterFillingTheBlock) {
  Block block = make(100, 1);
  std::vector<std::byte> bytes(150, std::byte{0x11});
  // write_all copies the 100 bytes that fit and then fails with WriteZero for the 50 left over;
  // the copied bytes, the advanced cursor and the dirty flag all stay.
  auto r = block.write_all(bytes);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "failed to write whole buffer");
  EXPECT_EQ(r.error().debug(), "Custom { kind: WriteZero, error: \"failed to write whole buffer\" }");
  EXPECT_EQ(block.write_cursor(), 100u);
  EXPECT_TRUE(all_equal(block, 0, 100, 0x11));
  EXPECT_TRUE(block.dirty());

  // The next upload starts from byte 0 again.
  block.set_write_cursor(0);
  std::vector<std::byte> exact(100, std::byte{0x22});
  // Exactly 100 bytes end at the block's end, which write_all accepts.
  EXPECT_TRUE(block.write_all(exact).ok());
  EXPECT_TRUE(all_equal(block, 0, 100, 0x22));
}

}  // namespace
}  // namespace ostrel_render
