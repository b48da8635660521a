// The suns plug-in's per-frame update: the block (two sun rotations, two
// radiances, two tangents) computed under the read lock of the sky state and
// written into the uniform block, here a plain aligned host block in place
// of the mapped device memory (the same 168-byte store). The wall clock is
// the real one: every sky position reads it and rebuilds the sky frames.
#include <benchmark/benchmark.h>

#include "ostrel/client/state/lighting.hpp"
#include "ostrel/client/state/locked.hpp"
#include "ostrel/client/plugins/suns_uniforms.hpp"

namespace ostrel_client {
namespace {

void BM_SunsUpdate(benchmark::State& state) {
  const Locked<SkyState> orbit("State::orbit", SkyState::from_builtin_checkpoint(ForceExposure::None));
  alignas(256) std::byte block[sizeof(SunsUniforms)]{};
  for (auto _ : state) {
    suns::write_uniforms(orbit, block);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SunsUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostrel_client

BENCHMARK_MAIN();
