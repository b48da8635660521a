// Chunk placement against fake device memory: first fit with its strict
// tests, permanent blocks from the top, lazy purge of dropped blocks.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "ostrel/render/memory/chunk.hpp"
#include "ostrel/render/testing/fake_device_memory.hpp"

namespace ostrel_render {
namespace {

using memory::FakeDeviceMemory;

// Host-visible and coherent, so chunks of this type are mapped when they are created.
constexpr uint32_t kHostCoherent = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

class ChunkTest : public ::testing::Test {
 protected:
  // Each call allocates one fresh chunk of CHUNK_SIZE bytes from the shared fake memory.
  Chunk make(uint32_t flags = kHostCoherent) {
    auto chunk = Chunk::create(fake, 0, flags, 0);
    EXPECT_TRUE(chunk.ok());
    return std::move(chunk).value();
  }
  static std::optional<uint64_t> offset_of(const std::optional<Block>& b) {
    // A failed allocation becomes nullopt, so one EXPECT_EQ checks both that the allocation
    // succeeded and where it went.
    return b ? std::optional<uint64_t>(b->offset_in_chunk()) : std::nullopt;
  }
  static std::vector<std::pair<uint64_t, uint64_t>> spans(const std::vector<BlockRecord>& records) {
    // Turns block records into half-open [start, end) pairs, in the order the chunk lists them.
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const auto& r : records) out.emplace_back(r.offset, r.offset + r.size);
    return out;
  }

  std::shared_ptr<FakeDeviceMemory> fake = std::make_shared<FakeDeviceMemory>();
};

TEST_F(ChunkTest, CreationAllocatesAndMapsHostVisibleTypesOnly) {
  {
    Chunk host = make(kHostCoherent);
    Chunk device = make(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Only the host-visible chunk is mapped. Both reserve a whole CHUNK_SIZE from the device, and
    // with no permanent block the boundary sits at the chunk's end.
    EXPECT_TRUE(host.mapped());
    EXPECT_FALSE(device.mapped());
    EXPECT_EQ(host.boundary(), CHUNK_SIZE);
    EXPECT_FALSE(host.dirty());
    ASSERT_EQ(fake->allocations().size(), 2u);
    for (const auto& [h, a] : fake->allocations()) EXPECT_EQ(a.size, CHUNK_SIZE);
    EXPECT_EQ(fake->live_allocations(), 2u);
  }
  // Leaving the scope destroys both chunks, which returns both allocations.
  EXPECT_EQ(fake->live_allocations(), 0u);
}

TEST_F(ChunkTest, DeviceRefusalsAreVulkanErrorsAndLeaveNothing) {
  fake->fail_next_allocate = VK_ERROR_OUT_OF_DEVICE_MEMORY;
  // A refused allocation comes back as a Vulkan error that carries the device's result code.
  auto a = Chunk::create(fake, 0, kHostCoherent, 0);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().kind().tag(), RenderErrorKind::Tag::Vulkan);
  EXPECT_EQ(a.error().kind().vk_result(), VK_ERROR_OUT_OF_DEVICE_MEMORY);

  fake->fail_next_map = VK_ERROR_MEMORY_MAP_FAILED;
  // Here the allocation succeeds and only the map fails; the error still carries the map's result
  // code.
  auto b = Chunk::create(fake, 0, kHostCoherent, 0);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().kind().vk_result(), VK_ERROR_MEMORY_MAP_FAILED);
  // The memory allocated before the map failed went back.
  EXPECT_EQ(fake->allocations().size(), 1u);
  EXPECT_EQ(fake->live_allocations(), 0u);
}

TEST_F(ChunkTest, FirstFitPassesOverGapsExactlyAsLargeAsTheRequest) {
  Chunk chunk = make();
  auto a = chunk.allocate(256, 256, 1, true, "a");
  auto b = chunk.allocate(256, 256, 1, true, "b");
  auto c = chunk.allocate(256, 256, 1, true, "c");
  EXPECT_EQ(offset_of(a), 0u);
  EXPECT_EQ(offset_of(b), 256u);
  EXPECT_EQ(offset_of(c), 512u);
  b.reset();  // records [0, 256) and [512, 768) once purged

  // The purge runs at this call and frees [256, 512). A gap serves only a request strictly smaller
  // than itself, so the 256-byte d passes over it and goes after c, at 768.
  auto d = chunk.allocate(256, 256, 1, true, "d");
  EXPECT_EQ(offset_of(d), 768u);
  // 255 is less than the 256-byte gap, so e takes offset 256 and leaves one byte unused before c.
  auto e = chunk.allocate(255, 256, 1, true, "e");
  EXPECT_EQ(offset_of(e), 256u);
  using Spans = std::vector<std::pair<uint64_t, uint64_t>>;
  // Records stay sorted by offset, so e, placed last, is listed second.
  EXPECT_EQ(spans(chunk.blocks()), (Spans{{0, 256}, {256, 511}, {512, 768}, {768, 1024}}));
  EXPECT_EQ(chunk.blocks()[1].name, "e");
}

TEST_F(ChunkTest, FirstFitRoundsTheCandidateUpToTheAlignment) {
  Chunk chunk = make();
  auto a = chunk.allocate(100, 1, 1, true, "a");
  auto b = chunk.allocate(64, 64, 1, true, "b");
  auto c = chunk.allocate(1, 1, 1, true, "c");
  EXPECT_EQ(offset_of(a), 0u);
  // After a takes [0, 100), the next candidate is 100, rounded up to 128 for b's alignment of 64.
  EXPECT_EQ(offset_of(b), 128u);
  EXPECT_EQ(offset_of(c), 100u);  // the alignment gap below b fits it
}

struct BoundaryCase {
  uint64_t permanent;  // size of a permanent block placed first (0: none)
  uint64_t request;    // reusable request
  bool fits;
};

class ChunkBoundaryTest : public ChunkTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(ChunkBoundaryTest, AReusableBlockNeverEndsExactlyAtTheBoundary) {
  const BoundaryCase c = GetParam();
  Chunk chunk = make();
  std::optional<Block> perm;
  // With alignment 1, the permanent block takes exactly the top c.permanent bytes and lowers the
  // boundary by that amount.
  if (c.permanent > 0) perm = chunk.allocate(c.permanent, 1, 1, false, "perm");
  auto block = chunk.allocate(c.request, 1, 1, true, "x");
  EXPECT_EQ(block.has_value(), c.fits);
  if (block) {
    EXPECT_EQ(block->offset_in_chunk(), 0u);
  }
}

// With no permanent block the boundary is CHUNK_SIZE, so a request of CHUNK_SIZE would end exactly
// on it and is refused, while CHUNK_SIZE - 1 fits. With 1000 bytes taken, the same edge moves down
// to CHUNK_SIZE - 1000.
INSTANTIATE_TEST_SUITE_P(Cases, ChunkBoundaryTest,
                         ::testing::Values(BoundaryCase{0, CHUNK_SIZE, false}, BoundaryCase{0, CHUNK_SIZE - 1, true},
                                           BoundaryCase{1000, CHUNK_SIZE - 1000, false},
                                           BoundaryCase{1000, CHUNK_SIZE - 1001, true},
                                           BoundaryCase{0, CHUNK_SIZE + 1, false}));

TEST_F(ChunkTest, PermanentBlocksAreTakenTopDown) {
  Chunk chunk = make();
  auto a = chunk.allocate(1000, 256, 1, false, "a");
  // The block is placed at the boundary minus its size, rounded down to 256: CHUNK_SIZE - 1000
  // becomes CHUNK_SIZE - 1024, and the boundary drops to that offset.
  EXPECT_EQ(offset_of(a), CHUNK_SIZE - 1024);
  EXPECT_EQ(chunk.boundary(), CHUNK_SIZE - 1024);
  auto b = chunk.allocate(1024, 256, 1, false, "b");
  // b's 1024 bytes need no rounding, so b sits directly below a.
  EXPECT_EQ(offset_of(b), CHUNK_SIZE - 2048);
  EXPECT_EQ(chunk.boundary(), CHUNK_SIZE - 2048);
  ASSERT_EQ(chunk.permanent_blocks().size(), 2u);
  // Permanent blocks are listed in allocation order and apart from the reusable list, which stays
  // empty.
  EXPECT_EQ(chunk.permanent_blocks()[0].name, "a");
  EXPECT_EQ(chunk.permanent_blocks()[1].name, "b");
  EXPECT_TRUE(chunk.blocks().empty());
}

TEST_F(ChunkTest, APermanentBlockOfTheWholeChunkSitsAtOffsetZero) {
  Chunk chunk = make();
  auto staging = chunk.allocate(CHUNK_SIZE, 256, 1, false, "Staging Buffer");
  // A permanent block may reach down to offset 0 and take the whole chunk; the boundary is then 0,
  // and neither kind of block fits anywhere.
  EXPECT_EQ(offset_of(staging), 0u);
  EXPECT_FALSE(chunk.allocate(1, 1, 1, false, "more").has_value());
  EXPECT_FALSE(chunk.allocate(1, 1, 1, true, "more").has_value());
}

TEST_F(ChunkTest, APermanentBlockMayStartExactlyWhereTheLastOrdinaryBlockEnds) {
  Chunk chunk = make();
  auto ordinary = chunk.allocate(1000, 1, 1, true, "ordinary");
  // CHUNK_SIZE - 999 bytes would start at 999, inside the ordinary block; the refusal leaves the
  // boundary at the chunk's end.
  EXPECT_FALSE(chunk.allocate(CHUNK_SIZE - 999, 1, 1, false, "one byte lower").has_value());
  EXPECT_EQ(chunk.boundary(), CHUNK_SIZE);
  auto perm = chunk.allocate(CHUNK_SIZE - 1000, 1, 1, false, "touching");
  // Starting at 1000, exactly where the ordinary block ends, is allowed; touching is fine here,
  // unlike the strict rule for reusable requests.
  EXPECT_EQ(offset_of(perm), 1000u);
}

TEST_F(ChunkTest, ADroppedBlockStaysTakenUntilAReusableAllocationPurgesIt) {
  Chunk chunk = make();
  auto half = chunk.allocate(CHUNK_SIZE / 2, 1, 1, true, "half");
  half.reset();
  // Dropping a block only queues its release, and its record keeps holding the space.
  EXPECT_EQ(chunk.pending_releases(), 1u);
  EXPECT_EQ(chunk.blocks().size(), 1u);  // still listed (and reported)
  // The permanent path does not purge: the dropped block still counts.
  EXPECT_FALSE(chunk.allocate(CHUNK_SIZE / 2 + 1, 1, 1, false, "perm").has_value());

  // This reusable request empties the queue first, so the record of half is gone and small takes
  // offset 0.
  auto small = chunk.allocate(16, 1, 1, true, "small");
  EXPECT_EQ(offset_of(small), 0u);
  EXPECT_EQ(chunk.pending_releases(), 0u);
  ASSERT_EQ(chunk.blocks().size(), 1u);
  EXPECT_EQ(chunk.blocks()[0].name, "small");
  // With only 16 bytes held at the bottom, the same permanent request now fits above them.
  EXPECT_TRUE(chunk.allocate(CHUNK_SIZE / 2 + 1, 1, 1, false, "perm").has_value());
}

TEST_F(ChunkTest, AFreedOffsetIsReusedWhenNoLowerGapFits) {
  Chunk chunk = make();
  auto a = chunk.allocate(256, 256, 1, true, "a");
  auto b = chunk.allocate(256, 256, 1, true, "b");
  ASSERT_EQ(offset_of(b), 256u);
  b.reset();
  auto again = chunk.allocate(256, 256, 1, true, "again");
  // After the purge, b's freed range joins the free space up to the boundary, which is far larger
  // than 256, so the freed offset is handed out again.
  EXPECT_EQ(offset_of(again), 256u);
  EXPECT_EQ(chunk.blocks().size(), 2u);
}

TEST_F(ChunkTest, PermanentOffsetsNeverComeBack) {
  Chunk chunk = make();
  auto perm = chunk.allocate(4096, 1, 1, false, "perm");
  perm.reset();
  auto ordinary = chunk.allocate(16, 1, 1, true, "x");  // purges the queue
  // Dropping a permanent block does not raise the boundary again, even after the purge, and its
  // record stays.
  EXPECT_EQ(chunk.boundary(), CHUNK_SIZE - 4096);
  EXPECT_EQ(chunk.permanent_blocks().size(), 1u);
  // x holds [0, 16), so this request would end exactly on the boundary at CHUNK_SIZE - 4096 and is
  // refused.
  EXPECT_FALSE(chunk.allocate(CHUNK_SIZE - 4096 - 16, 1, 1, true, "to the boundary").has_value());
}

TEST_F(ChunkTest, BlocksCarryTheirChunksMappingAndType) {
  Chunk host = make(kHostCoherent);
  Chunk device = make(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  auto hb = host.allocate(64, 16, 4, true, "h");
  auto db = device.allocate(64, 16, 4, true, "d");
  ASSERT_TRUE(hb && db);
  // A block's host pointer is its chunk's mapping plus the block's offset; a device-local block
  // has none, and coherence follows the chunk's memory type.
  EXPECT_EQ(hb->host_ptr(), host.mapping());
  EXPECT_EQ(db->host_ptr(), nullptr);
  EXPECT_TRUE(hb->coherent());
  EXPECT_FALSE(db->coherent());
  EXPECT_EQ(hb->stride_alignment(), 4u);
  EXPECT_EQ(hb->write_cursor(), 0u);
  EXPECT_EQ(hb->memory_handle(), host.memory()->handle());
  auto second = host.allocate(64, 16, 1, true, "h2");
  // second lands at 64, which is already a multiple of its alignment of 16.
  EXPECT_EQ(second->host_ptr(), host.mapping() + 64);
}

TEST_F(ChunkTest, TheChunksMemoryLivesUntilItsLastBlockIsGone) {
  std::optional<Block> survivor;
  {
    Chunk chunk = make();
    survivor = chunk.allocate(64, 1, 1, true, "survivor");
  }
  // A block keeps its chunk's device memory alive: the chunk is gone, yet the allocation stays
  // live until the block goes too.
  EXPECT_EQ(fake->live_allocations(), 1u);
  survivor.reset();
  EXPECT_EQ(fake->live_allocations(), 0u);
}

TEST_F(ChunkTest, MovingABlockReleasesItOnce) {
  Chunk chunk = make();
  auto a = chunk.allocate(64, 1, 1, true, "a");
  Block moved = std::move(*a);
  a.reset();
  // A moved-from block releases nothing when it is destroyed, so only the live owner queues a
  // release.
  EXPECT_EQ(chunk.pending_releases(), 0u);
  Block other = std::move(*chunk.allocate(64, 1, 1, true, "b"));
  other = std::move(moved);  // gives b's space back, takes over a
  // Only b's release is queued; a's range is still owned, now by other.
  EXPECT_EQ(chunk.pending_releases(), 1u);
  EXPECT_EQ(other.offset_in_chunk(), 0u);
}

}  // namespace
}  // namespace ostrel_render
