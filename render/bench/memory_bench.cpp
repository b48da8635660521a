// Costs of the memory layer that must stay free of device calls: a block
// handed out and given back (a locked append, a purge and a first-fit search
// over the chunk's records), the per-frame flush over clean chunks, and host
// writes into mapped blocks. Runs against the fake device memory.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "ostrel/render/testing/fake_device_memory.hpp"
#include "ostrel/render/memory/memory.hpp"

namespace {

using namespace ostrel_render;

constexpr uint32_t kHost = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;

Memory make_memory() {
  VkPhysicalDeviceProperties props{};
  props.limits.maxMemoryAllocationCount = 4096;
  props.limits.minUniformBufferOffsetAlignment = 256;
  return Memory(std::make_shared<memory::FakeDeviceMemory>(),
                memory::fake_memory_properties({{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0}, {kHost, 1}}), props);
}

// One block dropped and one allocated in a chunk holding `range(0)` live
// blocks: the steady state of meshes and textures coming and going.
void BM_ReuseBlockAmongLiveBlocks(benchmark::State& state) {
  Memory memory = make_memory();
  const VkMemoryRequirements req{4096, 256, ~0u};
  std::vector<Block> live;
  for (int64_t i = 0; i < state.range(0); ++i) {
    live.push_back(std::move(memory.allocate(req, kHost, std::nullopt, MemoryKind::Linear, true, "live").value()));
  }
  size_t victim = 0;
  for (auto _ : state) {
    live[victim] = std::move(memory.allocate(req, kHost, std::nullopt, MemoryKind::Linear, true, "again").value());
    victim = (victim + 7) % live.size();
  }
}
BENCHMARK(BM_ReuseBlockAmongLiveBlocks)->Arg(16)->Arg(256)->Arg(4096);

// The frame loop's flush when nothing was written: no device call at all.
void BM_FlushCleanChunks(benchmark::State& state) {
  Memory memory = make_memory();
  const VkMemoryRequirements req{CHUNK_SIZE / 2, 256, ~0u};
  std::vector<Block> blocks;
  for (int64_t i = 0; i < state.range(0); ++i) {
    blocks.push_back(std::move(memory.allocate(req, kHost, std::nullopt, MemoryKind::Linear, true, "half").value()));
  }
  for (auto _ : state) benchmark::DoNotOptimize(memory.flush().ok());
}
BENCHMARK(BM_FlushCleanChunks)->Arg(4)->Arg(32);

// A packed slice is one copy; a strided one is a copy per element.
void BM_WriteSlice(benchmark::State& state) {
  Memory memory = make_memory();
  const bool strided = state.range(0) != 0;
  const std::optional<VkBufferUsageFlags> usage =
      strided ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT : VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  struct Record {
    float values[38];  // 152 bytes
  };
  const std::vector<Record> records(4096, Record{});
  const VkMemoryRequirements req{records.size() * memory.aligned_stride(sizeof(Record), usage), 256, ~0u};
  Block block = std::move(memory.allocate(req, kHost, usage, MemoryKind::Linear, true, "records").value());
  for (auto _ : state) benchmark::DoNotOptimize(block.write_slice(records).ok());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records.size() * sizeof(Record)));
}
BENCHMARK(BM_WriteSlice)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
