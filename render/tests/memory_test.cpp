// The memory manager against fake device memory: memory-type choice, chunk
// use, the chunk-size refusal, strides, the flush selection and the report.
#include "ostrel/render/memory/memory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/base/log.hpp"
#include "ostrel/render/testing/fake_device_memory.hpp"

namespace ostrel_render {
namespace {

using memory::FakeDeviceMemory;

// Shorthands for the Vulkan memory property bits that describe the fake types and the requests.
constexpr uint32_t kDevice = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr uint32_t kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr uint32_t kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr uint32_t kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
constexpr uint32_t kLazy = VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;

VkPhysicalDeviceProperties device_properties(uint64_t uniform_align = 256, uint64_t storage_align = 16,
                                             uint64_t texel_align = 4) {
  // Only the allocation-count limit and the three offset alignments are set, since the checks
  // below depend on them; everything else is zero.
  VkPhysicalDeviceProperties p{};
  // This limit is what construction logs as "Max allocations: 4096".
  p.limits.maxMemoryAllocationCount = 4096;
  p.limits.minUniformBufferOffsetAlignment = uniform_align;
  p.limits.minStorageBufferOffsetAlignment = storage_align;
  p.limits.minTexelBufferOffsetAlignment = texel_align;
  return p;
}

VkMemoryRequirements req(uint64_t size, uint64_t alignment = 256, uint32_t bits = ~0u) {
  // A memoryTypeBits value of all ones lets every memory type serve the request, so the requested
  // flags alone decide.
  return VkMemoryRequirements{size, alignment, bits};
}

// Types: 0 device-local, 1 host-visible coherent, 2 host-visible (not
// coherent), 3 host-visible coherent on heap 1.
class MemoryTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeDeviceMemory> fake = std::make_shared<FakeDeviceMemory>();
  // Each pair is a type's property flags and heap, in type-index order; device_properties supplies
  // alignments of 256, 16 and 4 for uniform, storage and texel use.
  Memory memory{fake, memory::fake_memory_properties({{kDevice, 0}, {kHost | kCoherent, 1}, {kHost, 1}, {kHost | kCoherent, 1}}),
                device_properties()};
};

struct TypeCase {
  uint32_t bits;
  uint32_t flags;
  // nullopt means that no memory type qualifies.
  std::optional<uint32_t> expected;
};

class MemoryTypeChoiceTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(MemoryTypeChoiceTest, ExactMatchFirstThenSuperset) {
  // Type 0 is device-local, type 1 host-visible and coherent, and type 2 host-visible only; each
  // case may allow only some of them through its bits.
  const auto props = memory::fake_memory_properties({{kDevice, 0}, {kHost | kCoherent, 1}, {kHost, 1}});
  const TypeCase c = GetParam();
  // choose_memory_type first looks for an allowed type whose flags equal the request exactly, and
  // then falls back to the first allowed type whose flags contain every requested bit.
  EXPECT_EQ(memory::choose_memory_type(props, c.bits, c.flags), c.expected);
}

// Bit k of bits allows type k. 0b011 allows types 0 and 1, so kHost falls back to type 1; 0b001
// leaves only device-local type 0, which lacks the host bit; clearing bit 0 shuts out the only
// device-local type.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryTypeChoiceTest,
    ::testing::Values(TypeCase{~0u, kHost, 2},                   // the exact match, not the earlier superset
                      TypeCase{~0u, kHost | kCoherent, 1},       //
                      TypeCase{~0u, kDevice, 0},                 //
                      TypeCase{0b011, kHost, 1},                 // exact type not allowed: superset
                      TypeCase{0b001, kHost, std::nullopt},      // nothing allowed fits
                      TypeCase{~0u, kHost | kCached, std::nullopt},
                      TypeCase{0b110, 0, 1},                     // no flags: first allowed type
                      TypeCase{0, kDevice, std::nullopt},        // no type allowed
                      TypeCase{~0u & ~0b1u, kDevice, std::nullopt}));

TEST_F(MemoryTest, ConstructionAllocatesNothingAndLogsTheAllocationLimit) {
  // Memory creates chunks lazily, so construction makes no device call and leaves both pools and
  // the solo records empty.
  EXPECT_EQ(fake->allocate_calls(), 0u);
  EXPECT_TRUE(memory.pool(MemoryKind::Linear).empty());
  EXPECT_TRUE(memory.pool(MemoryKind::Nonlinear).empty());
  EXPECT_TRUE(memory.solo_records().empty());
}

TEST_F(MemoryTest, AnUnknownMemoryTypeIsOutOfGraphicsMemory) {
  // No type carries HOST_CACHED, so the request fails with OutOfGraphicsMemory before any device
  // call.
  auto r = memory.allocate(req(64), kHost | kCached, std::nullopt, MemoryKind::Linear, true, "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::OutOfGraphicsMemory);
  EXPECT_EQ(r.error().display(), "Out of graphics memory (or memory type requested does not exist)");
  EXPECT_EQ(fake->allocate_calls(), 0u);
}

TEST_F(MemoryTest, RequestsOfOneKindAndTypeShareAChunk) {
  auto a = memory.allocate(req(1024), kHost, std::nullopt, MemoryKind::Linear, true, "a");
  auto b = memory.allocate(req(1024), kHost, std::nullopt, MemoryKind::Linear, true, "b");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(fake->allocate_calls(), 1u);
  EXPECT_EQ(a->memory_handle(), b->memory_handle());
  // Plain kHost picks type 2, the exact match, over the coherent superset at type 1.
  EXPECT_EQ(a->type_index(), 2u);
  // b follows a directly, because 1024 is already a multiple of the 256-byte alignment.
  EXPECT_EQ(b->offset_in_chunk(), 1024u);
  // A pool maps a type index to its list of chunks; here one chunk serves both blocks.
  ASSERT_EQ(memory.pool(MemoryKind::Linear).count(2), 1u);
  EXPECT_EQ(memory.pool(MemoryKind::Linear).at(2).size(), 1u);

  // The other pool keeps its own chunks of the same type.
  auto c = memory.allocate(req(1024), kHost, std::nullopt, MemoryKind::Nonlinear, true, "c");
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(fake->allocate_calls(), 2u);
  EXPECT_NE(c->memory_handle(), a->memory_handle());
  EXPECT_EQ(c->offset_in_chunk(), 0u);
}

TEST_F(MemoryTest, AFullChunkIsFollowedByANewOne) {
  // a ends one byte below the first chunk's top, which leaves no gap for b, so a second chunk is
  // created and b starts at its offset 0.
  auto a = memory.allocate(req(CHUNK_SIZE - 1), kDevice, std::nullopt, MemoryKind::Linear, true, "a");
  auto b = memory.allocate(req(4096), kDevice, std::nullopt, MemoryKind::Linear, true, "b");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(memory.pool(MemoryKind::Linear).at(0).size(), 2u);
  EXPECT_NE(a->memory_handle(), b->memory_handle());
  EXPECT_EQ(b->offset_in_chunk(), 0u);
}

TEST_F(MemoryTest, ARequestLargerThanAChunkIsRefusedBeforeAnyDeviceCall) {
  // The message shows that CHUNK_SIZE is 33,554,432; a larger request is refused by size before
  // anything is allocated.
  auto r = memory.allocate(req(CHUNK_SIZE + 1), kDevice, std::nullopt, MemoryKind::Linear, true, "big");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().display(), "Memory requested is greater than chunk size: 33554433 > 33554432");
  EXPECT_EQ(fake->allocate_calls(), 0u);
  EXPECT_TRUE(memory.pool(MemoryKind::Linear).empty());
}

TEST_F(MemoryTest, AReusableRequestOfAWholeChunkFailsBeforeAnyChunkIsAllocated) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Repeating the request shows that a refusal leaves no empty chunk behind for the next
    // attempt.
    auto r = memory.allocate(req(CHUNK_SIZE), kDevice, std::nullopt, MemoryKind::Linear, true, "whole");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::OutOfGraphicsMemory);
    // An ordinary block never reaches the top of a chunk: no chunk could
    // serve it, so none is allocated, not even the type's first.
    EXPECT_EQ(fake->allocate_calls(), 0u);
    EXPECT_TRUE(memory.pool(MemoryKind::Linear).empty());
  }
  // With chunks in place the refusal still allocates nothing.
  auto small = memory.allocate(req(1024), kDevice, std::nullopt, MemoryKind::Linear, true, "small");
  ASSERT_TRUE(small.ok());
  auto r = memory.allocate(req(CHUNK_SIZE), kDevice, std::nullopt, MemoryKind::Linear, true, "whole");
  ASSERT_FALSE(r.ok());
  // The refusal still makes no device call, and the type keeps its single chunk.
  EXPECT_EQ(fake->allocate_calls(), 1u);
  EXPECT_EQ(memory.pool(MemoryKind::Linear).at(0).size(), 1u);
  // A permanent request of the same size in a fresh chunk sits at offset 0.
  auto staging = memory.allocate(req(CHUNK_SIZE), kDevice, std::nullopt, MemoryKind::Linear, false, "Staging Buffer");
  ASSERT_TRUE(staging.ok());
  EXPECT_EQ(staging->offset_in_chunk(), 0u);
  EXPECT_EQ(staging->size(), CHUNK_SIZE);
}

TEST(ChunkFitsEmpty, OrdinaryBlocksEndBelowTheTopPermanentOnesMayFillIt) {
  // A reusable block must end strictly below CHUNK_SIZE, while a permanent one may end on it;
  // nothing larger than CHUNK_SIZE fits, and an empty reusable request fits.
  EXPECT_TRUE(Chunk::fits_empty(CHUNK_SIZE - 1, true));
  EXPECT_FALSE(Chunk::fits_empty(CHUNK_SIZE, true));
  EXPECT_TRUE(Chunk::fits_empty(CHUNK_SIZE, false));
  EXPECT_FALSE(Chunk::fits_empty(CHUNK_SIZE + 1, false));
  EXPECT_TRUE(Chunk::fits_empty(0, true));
}

TEST_F(MemoryTest, ChunkCreationFailuresAreReturnedUnchanged) {
  fake->fail_next_allocate = VK_ERROR_OUT_OF_DEVICE_MEMORY;
  // The device's refusal is passed through with its result code, and the pool gets neither a chunk
  // nor an entry for the type.
  auto first = memory.allocate(req(64), kHost, std::nullopt, MemoryKind::Linear, true, "x");
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().kind().tag(), RenderErrorKind::Tag::Vulkan);
  EXPECT_EQ(first.error().kind().vk_result(), VK_ERROR_OUT_OF_DEVICE_MEMORY);
  EXPECT_TRUE(memory.pool(MemoryKind::Linear).empty());

  // This fills the first chunk, so the next request needs a second chunk, whose map is then made
  // to fail.
  auto big = memory.allocate(req(CHUNK_SIZE - 1), kHost, std::nullopt, MemoryKind::Linear, true, "big");
  ASSERT_TRUE(big.ok());
  fake->fail_next_map = VK_ERROR_MEMORY_MAP_FAILED;
  auto second = memory.allocate(req(64), kHost, std::nullopt, MemoryKind::Linear, true, "y");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind().vk_result(), VK_ERROR_MEMORY_MAP_FAILED);
  // The failed chunk is not added and its allocation is returned, so only the first chunk's memory
  // stays live.
  EXPECT_EQ(memory.pool(MemoryKind::Linear).at(2).size(), 1u);
  EXPECT_EQ(fake->live_allocations(), 1u);
}

TEST_F(MemoryTest, BlocksGetTheStrideAlignmentOfTheirUsage) {
  // A uniform buffer block takes the 256-byte uniform offset alignment as its stride alignment;
  // vertex usage and no usage at all give 1.
  auto ubo = memory.allocate(req(1024), kHost, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, MemoryKind::Linear, true, "u");
  auto vbo = memory.allocate(req(1024), kHost, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, MemoryKind::Linear, true, "v");
  auto img = memory.allocate(req(1024), kHost, std::nullopt, MemoryKind::Linear, true, "i");
  EXPECT_EQ(ubo->stride_alignment(), 256u);
  EXPECT_EQ(vbo->stride_alignment(), 1u);
  EXPECT_EQ(img->stride_alignment(), 1u);
}

struct StrideCase {
  uint64_t size;
  // nullopt means that no buffer usage was given.
  std::optional<VkBufferUsageFlags> usage;
  uint64_t uniform_align, storage_align, texel_align;
  uint64_t expected;
};

class AlignedStrideTest : public ::testing::TestWithParam<StrideCase> {};

TEST_P(AlignedStrideTest, RoundsTheElementSizeToTheUsagesAlignment) {
  const StrideCase c = GetParam();
  // Each case builds its own Memory with the case's limits; one device-local type is enough,
  // because only aligned_stride is called.
  Memory m(std::make_shared<FakeDeviceMemory>(), memory::fake_memory_properties({{kDevice, 0}}),
           device_properties(c.uniform_align, c.storage_align, c.texel_align));
  // aligned_stride rounds the element size up to the largest alignment the usage bits demand, and
  // a limit of 0 or 1 leaves it unchanged; for example, 152 bytes with a uniform alignment of 256
  // gives 256.
  EXPECT_EQ(m.aligned_stride(c.size, c.usage), c.expected);
}

// Storage texel use takes the larger of the storage and texel limits: max(16, 4) = 16 and max(16,
// 128) = 128. Uniform plus storage use takes max(16, 64) = 64. Transfer and index usage add no
// alignment, so 300 stays 300.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignedStrideTest,
    ::testing::Values(StrideCase{152, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 256, 16, 4, 256},
                      StrideCase{152, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 0, 16, 4, 152},
                      StrideCase{152, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 1, 16, 4, 152},
                      StrideCase{12, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 256, 16, 4, 12},
                      StrideCase{12, std::nullopt, 256, 64, 64, 12},
                      StrideCase{12, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, 256, 64, 4, 64},
                      StrideCase{12, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, 16, 64,
                                 4, 64},
                      // A uniform texel buffer takes the larger of the uniform and texel limits.
                      StrideCase{2, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, 64, 16, 4, 64},
                      StrideCase{2, VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT, 4, 16, 32, 32},
                      StrideCase{2, VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT, 256, 16, 4, 16},
                      StrideCase{2, VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT, 256, 16, 128, 128},
                      StrideCase{300, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 256, 64,
                                 64, 300}));

struct AlignCase {
  uint64_t value, alignment, expected;
};
class AlignUpTest : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignUpTest, SmallestMultipleAtLeastTheValue) {
  const AlignCase c = GetParam();
  // align_up rounds up to a multiple of any alignment, not only powers of two (10 with 3 gives
  // 12); an alignment of 0 leaves the value as it is, and 0 stays 0.
  EXPECT_EQ(memory::align_up(c.value, c.alignment), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlignUpTest,
                         ::testing::Values(AlignCase{12, 16, 16}, AlignCase{32, 16, 32}, AlignCase{7, 1, 7},
                                           AlignCase{7, 0, 7}, AlignCase{17, 16, 32}, AlignCase{0, 16, 0},
                                           AlignCase{228, 256, 256}, AlignCase{257, 256, 512},
                                           AlignCase{10, 3, 12}));

struct ThousandsCase {
  uint64_t value;
  const char* text;
};
class FormatThousandsTest : public ::testing::TestWithParam<ThousandsCase> {};

TEST_P(FormatThousandsTest, GroupsDigitsByThree) {
  // Commas go after every three digits counted from the right, up to the largest uint64 value.
  EXPECT_EQ(memory::format_thousands(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatThousandsTest,
                         ::testing::Values(ThousandsCase{0, "0"}, ThousandsCase{999, "999"},
                                           ThousandsCase{1000, "1,000"}, ThousandsCase{12345, "12,345"},
                                           ThousandsCase{1048576, "1,048,576"},
                                           ThousandsCase{33554432, "33,554,432"},
                                           ThousandsCase{18446744073709551615ull, "18,446,744,073,709,551,615"}));

TEST_F(MemoryTest, FlushTouchesOnlyWrittenNonCoherentMappedChunks) {
  // The four requests create four chunks: coherent (type 1), plain (type 2) and device (type 0) in
  // the Linear pool, and idle (type 2) in the Nonlinear pool.
  auto coherent = memory.allocate(req(64), kHost | kCoherent, std::nullopt, MemoryKind::Linear, true, "c");
  auto plain = memory.allocate(req(64), kHost, std::nullopt, MemoryKind::Linear, true, "p");
  auto idle = memory.allocate(req(64), kHost, std::nullopt, MemoryKind::Nonlinear, true, "idle");
  auto device = memory.allocate(req(64), kDevice, std::nullopt, MemoryKind::Linear, true, "d");
  ASSERT_TRUE(coherent.ok() && plain.ok() && idle.ok() && device.ok());

  // Nothing written yet: no device call.
  ASSERT_TRUE(memory.flush().ok());
  EXPECT_EQ(fake->flush_calls(), 0u);

  const uint32_t word = 7;
  ASSERT_TRUE(coherent->write(word).ok());
  ASSERT_TRUE(plain->write(word).ok());
  device->set_dirty();  // not mapped: never flushed even when marked
  ASSERT_TRUE(memory.flush().ok());
  // Only plain's chunk is flushed, because it is mapped, not coherent and written: idle's chunk is
  // clean, the coherent chunk needs no flush, and the device chunk has no mapping.
  ASSERT_EQ(fake->flushed().size(), 1u);
  EXPECT_EQ(fake->flushed()[0], plain->memory_handle());
  // A successful flush clears the flushed chunk's dirty flag, so the next flush has nothing to do
  // there.
  EXPECT_FALSE(plain->dirty());
  EXPECT_TRUE(coherent->dirty());  // coherent flags are never cleared

  ASSERT_TRUE(memory.flush().ok());
  // The count stays at 1: plain is now clean, and the other chunks are skipped as before.
  EXPECT_EQ(fake->flush_calls(), 1u);
}

TEST_F(MemoryTest, TheFirstFlushFailureEndsTheFlush) {
  auto linear = memory.allocate(req(64), kHost, std::nullopt, MemoryKind::Linear, true, "l");
  auto nonlinear = memory.allocate(req(64), kHost, std::nullopt, MemoryKind::Nonlinear, true, "n");
  ASSERT_TRUE(linear.ok() && nonlinear.ok());
  const uint32_t word = 1;
  ASSERT_TRUE(linear->write(word).ok());
  ASSERT_TRUE(nonlinear->write(word).ok());
  // The fake fails flushes of this one memory handle only.
  fake->fail_flush[nonlinear->memory_handle()] = VK_ERROR_DEVICE_LOST;

  // The Linear pool is flushed before the Nonlinear one, and the first error stops the pass and is
  // returned with its result code.
  auto r = memory.flush();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind().tag(), RenderErrorKind::Tag::Vulkan);
  EXPECT_EQ(r.error().kind().vk_result(), VK_ERROR_DEVICE_LOST);
  EXPECT_FALSE(linear->dirty());    // flushed first (Linear pool first)
  EXPECT_TRUE(nonlinear->dirty());  // keeps its flag for the next try
}

TEST_F(MemoryTest, SoloAllocationsAreExactAndRecordedForGood) {
  {
    // Solo allocations do not go through chunks: the size is exact even at three times CHUNK_SIZE,
    // and device-local memory is not mapped.
    auto solo = memory.allocate_solo(req(CHUNK_SIZE * 3), kDevice, "Target");
    ASSERT_TRUE(solo.ok());
    const auto& a = fake->allocations().at((*solo)->handle());
    EXPECT_EQ(a.size, CHUNK_SIZE * 3);
    EXPECT_EQ(a.type_index, 0u);
    EXPECT_FALSE(a.mapped);
  }
  // Dropping the solo handle frees its memory, but its record remains for the report.
  EXPECT_EQ(fake->live_allocations(), 0u);
  ASSERT_EQ(memory.solo_records().size(), 1u);
  const SoloRecord& r = memory.solo_records()[0];
  EXPECT_EQ(r.size, CHUNK_SIZE * 3);
  EXPECT_EQ(r.name, "Target");
  EXPECT_EQ(r.type_index, 0u);
  // The record keeps the chosen type's flags and heap next to the size and the name.
  EXPECT_EQ(r.property_flags, kDevice);
  EXPECT_EQ(r.heap_index, 0u);
}

TEST_F(MemoryTest, SoloFailuresRecordNothing) {
  // No type is lazily allocated, so this request fails before the device is asked.
  auto none = memory.allocate_solo(req(64), kLazy, "lazy");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().kind().tag(), RenderErrorKind::Tag::OutOfGraphicsMemory);
  fake->fail_next_allocate = VK_ERROR_OUT_OF_DEVICE_MEMORY;
  auto refused = memory.allocate_solo(req(64), kDevice, "refused");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind().vk_result(), VK_ERROR_OUT_OF_DEVICE_MEMORY);
  // Neither failure leaves a record.
  EXPECT_TRUE(memory.solo_records().empty());
}

struct FlagCase {
  uint32_t flags;
  const char* text;
};
class FlagTextTest : public ::testing::TestWithParam<FlagCase> {};

TEST_P(FlagTextTest, OneWordPerKnownBitInFixedOrder) {
  // flag_text writes one word and a space for each known bit, in the fixed order Device, Host,
  // HCoherent, HCached, Lazy, whatever the order of the bits given; other bits, such as protected,
  // add nothing.
  EXPECT_EQ(memory::flag_text(GetParam().flags), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlagTextTest,
                         ::testing::Values(FlagCase{0, ""}, FlagCase{kDevice, "Device "},
                                           FlagCase{kHost | kCoherent, "Host HCoherent "},
                                           FlagCase{kLazy | kCached | kCoherent | kHost | kDevice,
                                                    "Device Host HCoherent HCached Lazy "},
                                           FlagCase{VK_MEMORY_PROPERTY_PROTECTED_BIT, ""}));

struct PercentCase {
  uint64_t size;
  const char* text;
};
class PercentTest : public ::testing::TestWithParam<PercentCase> {};

// percent_text gives the size as a percentage of CHUNK_SIZE, rounded to a whole number and
// right-aligned in two characters; 1048576 is 3.125 percent and prints " 3", and 100 takes three
// characters.
TEST_P(PercentTest, WholePercentRightAlignedInTwo) { EXPECT_EQ(memory::percent_text(GetParam().size), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, PercentTest,
                         ::testing::Values(PercentCase{0, " 0"}, PercentCase{1048576, " 3"},
                                           PercentCase{256, " 0"}, PercentCase{CHUNK_SIZE / 2, "50"},
                                           PercentCase{CHUNK_SIZE, "100"},
                                           // exactly 12.5 and 37.5 percent: halves go to the even neighbour
                                           PercentCase{4194304, "12"}, PercentCase{12582912, "38"}));

TEST_F(MemoryTest, ReportListsSoloRecordsThenChunksWithTheirBlocks) {
  auto solo_a = memory.allocate_solo(req(1234567), kDevice, "Depth");
  auto solo_b = memory.allocate_solo(req(999), kHost | kCoherent, "Other");
  auto x = memory.allocate(req(1048576), kHost | kCoherent, std::nullopt, MemoryKind::Linear, true, "x");
  // Leaves a gap of exactly 256 bytes above x, which y cannot use.
  auto staging = memory.allocate(req(CHUNK_SIZE - 1048576 - 256), kHost | kCoherent, std::nullopt, MemoryKind::Linear,
                                 false, "Staging Buffer");
  // The staging block needs CHUNK_SIZE - 1048576 - 256 = 32,505,600 bytes and, aligned to 256,
  // starts at 1,048,832, leaving exactly 256 free bytes above x; a gap no larger than y is passed
  // over, so y opens Chunk 1.
  auto y = memory.allocate(req(256), kHost | kCoherent, std::nullopt, MemoryKind::Linear, true, "y");
  auto tex = memory.allocate(req(256), kDevice, std::nullopt, MemoryKind::Nonlinear, true, "tex");
  ASSERT_TRUE(solo_a.ok() && solo_b.ok() && x.ok() && staging.ok() && y.ok() && tex.ok());
  // x is dropped; its chunk sees no reusable request afterwards.
  x = memory.allocate(req(16), kDevice, std::nullopt, MemoryKind::Nonlinear, true, "late");
  ASSERT_TRUE(x.ok());

  const char* mem = "ostrel_render::renderer::memory";
  const char* chunk = "ostrel_render::renderer::memory::chunk";
  // Under each type's header and pool kind, chunks are numbered from 0 and shown with their size;
  // reusable blocks come before permanent ones, which are marked Perm. 1,048,576 bytes is 3.125
  // percent and prints 3, while 32,505,600 is 96.875 percent and prints 97. The Linear pool's type
  // comes before the Nonlinear pool's.
  const std::vector<ReportLine> expected = {
      {mem, "type0 heap0: Device "},  // the first record's type only
      {mem, "  Solo    (  1,234,567)            Depth"},
      {mem, "  Solo    (        999)            Other"},
      {chunk, "type1 heap1: Host HCoherent  (Linear)"},
      {chunk, "  Chunk 0 (33,554,432)"},
      {chunk, "     size=   1,048,576      ( 3%): x"},
      {chunk, "     size=  32,505,600 Perm (97%): Staging Buffer"},
      {chunk, "  Chunk 1 (33,554,432)"},
      {chunk, "     size=         256      ( 0%): y"},
      {chunk, "type0 heap0: Device  (Nonlinear)"},
      {chunk, "  Chunk 0 (33,554,432)"},
      {chunk, "     size=         256      ( 0%): tex"},
      {chunk, "     size=          16      ( 0%): late"},
  };
  // Each report line pairs a log target with its text: solo lines use the memory target, and chunk
  // lines the chunk target.
  EXPECT_EQ(memory.report_lines(), expected);
}

// With no solo record and no chunk, not even a header line is produced.
TEST_F(MemoryTest, AnEmptyManagerReportsNothing) { EXPECT_TRUE(memory.report_lines().empty()); }

// Collects the records of the INFO level and above.
class CollectingSink : public ostrel::log::Sink {
 public:
  explicit CollectingSink(std::vector<std::pair<std::string, std::string>>* out) : out_(out) {}
  // Accepts every level and target, so only the maximum level set by the test filters records.
  bool enabled(ostrel::log::Level, std::string_view) const override { return true; }
  void log(const ostrel::log::Record& r) const override {
    // log is const, so the mutex is mutable; it serialises appends to the shared vector if records
    // arrive from several threads.
    std::lock_guard guard(mutex_);
    out_->emplace_back(std::string(r.target), std::string(r.message));
  }
  void flush() const override {}

 private:
  std::vector<std::pair<std::string, std::string>>* out_;
  mutable std::mutex mutex_;
};

// The logger registry never frees a sink; this keeps it reachable.
CollectingSink* g_registered_sink = nullptr;

TEST(MemoryLogTest, TheLimitAndTheReportGoToTheLogAsInfoRecords) {
  std::vector<std::pair<std::string, std::string>> records;
  // Clears the logger registry, so set_logger, whose result is checked, starts from an empty
  // registry.
  ostrel::log::testing_hooks::reset();
  auto sink = std::make_unique<CollectingSink>(&records);
  g_registered_sink = sink.get();
  ASSERT_TRUE(ostrel::log::set_logger(std::move(sink)));
  ostrel::log::set_max_level(ostrel::log::Level::Info);
  {
    auto fake = std::make_shared<FakeDeviceMemory>();
    Memory memory(fake, memory::fake_memory_properties({{kHost | kCoherent, 0}}), device_properties());
    // Plain kHost has no exact match among these types, so coherent type 0 is taken as a superset,
    // as the report header shows.
    auto block = memory.allocate(req(1048576), kHost, std::nullopt, MemoryKind::Linear, true, "x");
    ASSERT_TRUE(block.ok());
    // report() sends the report lines as Info records; the construction above has already logged
    // the allocation limit.
    memory.report();
  }
  // Resetting before the check keeps later logging away from a sink that points at this local
  // vector.
  ostrel::log::testing_hooks::reset();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ostrel_render::renderer::memory", "Max allocations: 4096"},
      {"ostrel_render::renderer::memory::chunk", "type0 heap0: Host HCoherent  (Linear)"},
      {"ostrel_render::renderer::memory::chunk", "  Chunk 0 (33,554,432)"},
      {"ostrel_render::renderer::memory::chunk", "     size=   1,048,576      ( 3%): x"},
  };
  EXPECT_EQ(records, expected);
}

}  // namespace
}  // namespace ostrel_render
