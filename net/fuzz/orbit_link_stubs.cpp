// The fuzzer links the orbit library's checkpoint codec without the
// simulation itself, whose sources call fatal(), which the fuzzer's compiler
// cannot build (it lacks std::source_location). The checkpoint's validation is the only
// user of these and is never reached from packet decoding; reaching them
// would be a bug, so they trap.
#include "ostrel/orbit/system.hpp"

namespace ostrel_orbit {

OrbitalSystem::OrbitalSystem() { __builtin_trap(); }
std::optional<UtcTime> OrbitalSystem::due_time(uint64_t) const { __builtin_trap(); }
void OrbitalSystem::apply_checkpoint(const AlbednaCheckpointData&) { __builtin_trap(); }
void OrbitalSystem::step() { __builtin_trap(); }
std::optional<size_t> OrbitalSystem::non_finite_body() const { __builtin_trap(); }

}  // namespace ostrel_orbit
