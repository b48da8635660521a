// Buffers on the headless device: the permanent staging buffer, uploads of
// slices and streams through it, read back through a host-visible buffer.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <vector>

#include "ostrel/render/buffer.hpp"
#include "ostrel/render/memory/memory.hpp"
#include "ostrel/render/testing/staging_rig.hpp"

namespace ostrel_render {
namespace {

using testing::read_back;

// Only the transfer-source bit, which read_back needs to copy the buffer out.
constexpr VkBufferUsageFlags kReadable = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;

// A reader that hands out a pattern of a given length in pieces of odd size.
class PatternReader final : public ByteReader {
 public:
  // Produces length bytes in total, each computable from its position, so the test can check any
  // byte without keeping a copy.
  PatternReader(uint64_t length, uint8_t seed) : length_(length), seed_(seed) {}
  ostrel::Result<size_t, ostrel::IoError> read(std::span<std::byte> out) override {
    // Hands out at most 10007 bytes per call, so the pieces never line up with power-of-two sizes,
    // and returns 0 once the length is used up, which ends the stream.
    const size_t n = static_cast<size_t>(std::min<uint64_t>({out.size(), length_ - position_, 10007}));
    for (size_t i = 0; i < n; ++i) out[i] = std::byte{byte_at(position_ + i, seed_)};
    position_ += n;
    return n;
  }
  // The i >> 12 term shifts the pattern every 4096 bytes, so a misplaced block whose offset
  // matches the byte pattern's period still differs.
  static uint8_t byte_at(uint64_t i, uint8_t seed) { return static_cast<uint8_t>(i * 31 + seed + (i >> 12)); }

 private:
  uint64_t length_;
  uint8_t seed_;
  uint64_t position_ = 0;
};

// Every read fails, so the error's message ("stream broke") should come through unchanged as the
// buffer error's display text.
class FailingReader final : public ByteReader {
 public:
  ostrel::Result<size_t, ostrel::IoError> read(std::span<std::byte>) override {
    return ostrel::Err{ostrel::IoError::custom("Other", "stream broke")};
  }
};

// Counts ordinary and permanent blocks across every chunk of both pools; comparing counts before
// and after a failed call shows that it left no allocation behind.
size_t record_count(const Memory& memory) {
  size_t n = 0;
  for (MemoryKind kind : {MemoryKind::Linear, MemoryKind::Nonlinear}) {
    for (const auto& [type, chunks] : memory.pool(kind)) {
      for (const Chunk& c : chunks) n += c.blocks().size() + c.permanent_blocks().size();
    }
  }
  return n;
}

class BufferTest : public testing::StagingTest {};

// The staging buffer takes a whole chunk as its one permanent block, mapped for the host, with
// stride alignment 1 and starting at offset 0.
TEST_F(BufferTest, TheStagingBufferIsAPermanentMappedBlockOfAWholeChunk) {
  const Block& block = rig().staging.block();
  EXPECT_EQ(rig().staging.size(), CHUNK_SIZE);
  EXPECT_EQ(block.offset_in_chunk(), 0u);
  EXPECT_NE(block.host_ptr(), nullptr);
  EXPECT_EQ(block.stride_alignment(), 1u);
  // Assumes the staging buffer sits in the first chunk of the first Linear pool entry.
  const Chunk& chunk = rig().memory.pool(MemoryKind::Linear).begin()->second.front();
  ASSERT_EQ(chunk.permanent_blocks().size(), 1u);
  EXPECT_EQ(chunk.permanent_blocks()[0].name, "Staging Buffer");
  EXPECT_EQ(chunk.boundary(), 0u);
  // The memory report prints the chunk size with thousands separators and lists the staging block
  // as 100% of its chunk.
  const auto lines = rig().memory.report_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      ReportLine{"ostrel_render::renderer::memory::chunk",
                                 "     size=  33,554,432 Perm (100%): Staging Buffer"}),
            lines.end());
}

// 1000 vertices of 3 floats × 4 bytes give the 12000 bytes compared below.
TEST_F(BufferTest, NewWithDataReadsBackEqual) {
  auto& d = vk();
  std::vector<std::array<float, 3>> vertices(1000);
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = {float(i), float(i) * 0.5f, -float(i)};
  auto buffer = Buffer::new_with_data(d.device, rig().memory, *d.commands, rig().staging, vertices,
                                      VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | kReadable, true, "vertices");
  ASSERT_TRUE(buffer.ok()) << buffer.error().display();
  EXPECT_GE(buffer->size(), 12000u);
  // host_ptr is null exactly when the chosen memory type is not host-visible.
  EXPECT_EQ(buffer->block().host_ptr() == nullptr,
            (d.memory_properties.memoryTypes[buffer->block().type_index()].propertyFlags &
             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0);
  const auto bytes = read_back(d, rig(), *buffer, 12000);
  ASSERT_EQ(bytes.size(), 12000u);
  EXPECT_EQ(std::memcmp(bytes.data(), vertices.data(), 12000), 0);
}

// Uniform usage pads each 20-byte record to the stride that aligned_stride reports, so record i
// starts at i × stride; the padding bytes are not compared.
TEST_F(BufferTest, AStridedUsageIsStagedAtItsStride) {
  auto& d = vk();
  struct Record {
    std::array<uint8_t, 20> bytes;
  };
  std::vector<Record> records(3);
  for (size_t i = 0; i < records.size(); ++i) records[i].bytes.fill(static_cast<uint8_t>(i + 1));
  const VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | kReadable;
  const uint64_t stride = rig().memory.aligned_stride(sizeof(Record), usage);
  auto buffer = Buffer::new_with_data(d.device, rig().memory, *d.commands, rig().staging, records, usage, true, "ubo");
  ASSERT_TRUE(buffer.ok()) << buffer.error().display();
  const auto bytes = read_back(d, rig(), *buffer, 3 * stride);
  ASSERT_EQ(bytes.size(), 3 * stride);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(std::memcmp(bytes.data() + i * stride, records[i].bytes.data(), sizeof(Record)), 0) << i;
  }
}

// CHUNK_SIZE / 4 + 1 uint32 values are 4 bytes over the staging buffer, and the refusal must come
// before any block is recorded.
TEST_F(BufferTest, SliceDataLargerThanTheStagingBufferIsRefusedBeforeAnyDeviceCall) {
  auto& d = vk();
  const size_t records_before = record_count(rig().memory);
  std::vector<uint32_t> too_many(CHUNK_SIZE / 4 + 1);
  auto refused = Buffer::new_with_data(d.device, rig().memory, *d.commands, rig().staging, too_many,
                                       VK_BUFFER_USAGE_INDEX_BUFFER_BIT, false, "indices");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(refused.error().display(), "failed to write whole buffer");
  EXPECT_EQ(record_count(rig().memory), records_before);

  // Exactly the staging buffer's size passes the check (placed as a
  // permanent block: an ordinary block never fills a whole chunk).
  too_many.pop_back();
  // Distinct values per element mean that a shifted or repeated copy cannot pass the memcmp.
  std::iota(too_many.begin(), too_many.end(), 0u);
  auto exact = Buffer::new_with_data(d.device, rig().memory, *d.commands, rig().staging, too_many,
                                     VK_BUFFER_USAGE_INDEX_BUFFER_BIT | kReadable, false, "indices");
  ASSERT_TRUE(exact.ok()) << exact.error().display();
  const auto bytes = read_back(d, rig(), *exact, CHUNK_SIZE);
  ASSERT_EQ(bytes.size(), CHUNK_SIZE);
  EXPECT_EQ(std::memcmp(bytes.data(), too_many.data(), CHUNK_SIZE), 0);
}

// Each upload starts writing at the start of the staging buffer: after 300000 bytes and then 1000
// bytes, the write cursor is 1000, not 301000.
TEST_F(BufferTest, StreamsReadBackEqualAndEachStartsAtByteZero) {
  auto& d = vk();
  PatternReader first_reader(300000, 1);
  auto first = Buffer::from_stream(d.device, rig().memory, *d.commands, first_reader, rig().staging,
                                   VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT | kReadable, true, "first");
  ASSERT_TRUE(first.ok()) << first.error().display();
  PatternReader second_reader(1000, 2);
  auto second = Buffer::from_stream(d.device, rig().memory, *d.commands, second_reader, rig().staging, kReadable, true,
                                    "second");
  ASSERT_TRUE(second.ok()) << second.error().display();
  EXPECT_EQ(rig().staging.block().write_cursor(), 1000u);

  const auto a = read_back(d, rig(), *first, 300000);
  const auto b = read_back(d, rig(), *second, 1000);
  ASSERT_EQ(a.size(), 300000u);
  ASSERT_EQ(b.size(), 1000u);
  for (uint64_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], PatternReader::byte_at(i, 1)) << i;
  for (uint64_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], PatternReader::byte_at(i, 2)) << i;
}

// The stream limit is the staging size: CHUNK_SIZE + 1 bytes is refused without a buffer, and
// exactly CHUNK_SIZE fills the staging buffer to its end.
TEST_F(BufferTest, AStreamOfExactlyTheStagingSizeFitsAndOneByteMoreFails) {
  auto& d = vk();
  const size_t records_before = record_count(rig().memory);
  PatternReader too_long(CHUNK_SIZE + 1, 3);
  auto refused = Buffer::from_stream(d.device, rig().memory, *d.commands, too_long, rig().staging, kReadable, false,
                                     "too long");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(refused.error().display(), "failed to write whole buffer");
  EXPECT_EQ(record_count(rig().memory), records_before);  // no buffer made

  PatternReader exact(CHUNK_SIZE, 4);
  auto fits = Buffer::from_stream(d.device, rig().memory, *d.commands, exact, rig().staging, kReadable, false, "exact");
  ASSERT_TRUE(fits.ok()) << fits.error().display();
  EXPECT_EQ(rig().staging.block().write_cursor(), CHUNK_SIZE);
  const auto bytes = read_back(d, rig(), *fits, CHUNK_SIZE);
  ASSERT_EQ(bytes.size(), CHUNK_SIZE);
  // Samples every 4099th byte to keep the check short, then checks the last byte separately, since
  // the step does not land on it.
  for (uint64_t i = 0; i < CHUNK_SIZE; i += 4099) ASSERT_EQ(bytes[i], PatternReader::byte_at(i, 4)) << i;
  EXPECT_EQ(bytes[CHUNK_SIZE - 1], PatternReader::byte_at(CHUNK_SIZE - 1, 4));
}

// A failing read reports Io with the reader's message, an empty stream reports General, and an
// empty slice is refused. None of them records a block.
TEST_F(BufferTest, ReadFailuresAndEmptyDataCreateNothing) {
  auto& d = vk();
  const size_t records_before = record_count(rig().memory);
  FailingReader broken;
  auto failed = Buffer::from_stream(d.device, rig().memory, *d.commands, broken, rig().staging, kReadable, true, "x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind().tag(), RenderErrorKind::Tag::Io);
  EXPECT_EQ(failed.error().display(), "stream broke");

  PatternReader nothing(0, 0);
  auto empty_stream = Buffer::from_stream(d.device, rig().memory, *d.commands, nothing, rig().staging, kReadable, true,
                                          "empty");
  ASSERT_FALSE(empty_stream.ok());
  EXPECT_EQ(empty_stream.error().kind().tag(), RenderErrorKind::Tag::General);
  auto empty_slice = Buffer::new_with_data(d.device, rig().memory, *d.commands, rig().staging,
                                           std::vector<uint16_t>{}, VK_BUFFER_USAGE_INDEX_BUFFER_BIT, true, "empty");
  ASSERT_FALSE(empty_slice.ok());
  EXPECT_EQ(record_count(rig().memory), records_before);
}

TEST_F(BufferTest, HostBuffersHoldTheirElementsAtTheUsagesStride) {
  auto& d = vk();
  struct Record228 {
    std::array<uint8_t, 228> bytes;
  };
  const VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
  // The stride is 228 rounded up to the device's uniform offset alignment, for example 256 with an
  // alignment of 64; the max with 1 keeps a reported alignment of 0 from reaching align_up.
  const uint64_t stride = memory::align_up(228, std::max<uint64_t>(1, d.properties.limits.minUniformBufferOffsetAlignment));
  auto ubo = Buffer::create_host<Record228>(d.device, rig().memory, 4, usage, true, "uniforms");
  ASSERT_TRUE(ubo.ok()) << ubo.error().display();
  EXPECT_GE(ubo->size(), 4 * stride);
  EXPECT_EQ(ubo->block().stride_alignment(), rig().memory.stride_alignment(usage));
  std::vector<Record228> records(2);
  records[0].bytes.fill(7);
  records[1].bytes.fill(8);
  // Writing from element index 2 places the records at 2 × stride and 3 × stride, which the byte
  // checks below confirm.
  ASSERT_TRUE(ubo->block().write_slice(records, 2).ok());
  EXPECT_EQ(static_cast<uint8_t>(ubo->block().host_ptr()[2 * stride]), 7);
  EXPECT_EQ(static_cast<uint8_t>(ubo->block().host_ptr()[3 * stride + 227]), 8);
}

// A texel view is made over the whole buffer, and inner() shares the same VkBuffer handle as the
// buffer.
TEST_F(BufferTest, AViewCoversTheWholeBuffer) {
  auto& d = vk();
  std::vector<uint16_t> heights(512, 42);
  auto buffer = Buffer::new_with_data(d.device, rig().memory, *d.commands, rig().staging, heights,
                                      VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, true, "heights");
  ASSERT_TRUE(buffer.ok()) << buffer.error().display();
  auto view = buffer->create_view(d.device, VK_FORMAT_R16_UINT);
  ASSERT_TRUE(view.ok()) << view.error().display();
  EXPECT_NE((*view)->handle(), VK_NULL_HANDLE);
  Shared<VkBuffer> share = buffer->inner();
  EXPECT_EQ(share->handle(), buffer->handle());
}

}  // namespace
}  // namespace ostrel_render
