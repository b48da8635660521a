// The star field plug-in's per-frame update: the two sky rotations computed
// under the read lock of the sky state and written into the uniform block,
// here a plain aligned host block in place of the mapped device memory (the
// write is the same 128-byte store). The wall clock is the real one, as in
// the client: the sky orientation reads it.
#include <benchmark/benchmark.h>

#include "ostrel/client/state/lighting.hpp"
#include "ostrel/client/state/locked.hpp"
#include "ostrel/client/plugins/stars_uniforms.hpp"

namespace ostrel_client {
namespace {

void BM_StarsUpdate(benchmark::State& state) {
  const Locked<SkyState> orbit("State::orbit", SkyState::from_builtin_checkpoint(ForceExposure::None));
  alignas(256) std::byte block[sizeof(StarsUniforms)]{};
  for (auto _ : state) {
    stars::write_uniforms(orbit, block);
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StarsUpdate)->Unit(benchmark::kMicrosecond);

// The rotations alone, without the lock and the clock (a fixed sky).
void BM_StarsRotations(benchmark::State& state) {
  const ostrel_math::Quatd sky = ostrel_math::Quatd::from_axis_angle({0.0, 1.0, 0.0}, 0.7);
  for (auto _ : state) {
    StarsUniforms u = stars::uniforms_for(sky);
    benchmark::DoNotOptimize(u);
  }
}
BENCHMARK(BM_StarsRotations)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ostrel_client
