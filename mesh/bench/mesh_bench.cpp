// Decoding speed of a large body (one forward pass), and the cost of a body
// whose counts claim far more than it holds (bounded by the bytes present).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "ostrel/base/codec.hpp"
#include "ostrel/mesh/loader.hpp"

namespace {

using namespace ostrel_mesh;

// Lays out a body as a vertex count with six f32 per vertex, then a triangle count with three u16
// per triangle, then two false option tags and three zero lengths.
std::vector<uint8_t> large_body(uint64_t vertices) {
  ostrel::Writer w;
  w.len(vertices);
  for (uint64_t i = 0; i < vertices; ++i) {
    for (int k = 0; k < 6; ++k) w.f32(static_cast<float>(i) * 0.25f + static_cast<float>(k));
  }
  const uint64_t triangles = vertices / 3;
  w.len(triangles);
  for (uint64_t t = 0; t < triangles; ++t) {
    // For both benchmark sizes 3t + k stays below the vertex count (at most 65534 for 65535
    // vertices), so the mask never changes a value.
    for (int k = 0; k < 3; ++k) w.u16(static_cast<uint16_t>((3 * t + k) & 0xFFFF));
  }
  w.option_tag(false);
  w.option_tag(false);
  w.len(0);
  w.len(0);
  w.len(0);
  return std::move(w).take();
}

void BM_DecodeVertex9(benchmark::State& state) {
  const auto body = large_body(static_cast<uint64_t>(state.range(0)));
  for (auto _ : state) {
    auto mesh = read_mesh<Vertex9>(body);
    benchmark::DoNotOptimize(mesh);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_DecodeVertex9)->Arg(24)->Arg(65535);

void BM_HugeCountFails(benchmark::State& state) {
  ostrel::Writer w;
  // The count claims the largest uint64 number of vertices, but only sixteen f32 values follow, so
  // the work is bounded by the 64 bytes present rather than by the count.
  w.len(std::numeric_limits<uint64_t>::max());
  for (int i = 0; i < 16; ++i) w.f32(1.0f);
  const auto body = std::move(w).take();
  for (auto _ : state) {
    auto mesh = read_mesh<Vertex1>(body);
    benchmark::DoNotOptimize(mesh);
  }
}
BENCHMARK(BM_HugeCountFails);

}  // namespace

BENCHMARK_MAIN();
