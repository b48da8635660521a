// Moves the synchronised orbit (State::orbit) on to the wall clock, once per
// input tick, without holding its write lock while the system integrates.
//
// A checkpoint far behind the wall clock needs many steps (a week: about 1.2
// million); OrbitalSystem::catch_up runs at most kMaxCatchUpSteps of them per
// call, which takes several milliseconds. Under the write lock that would
// stall every reader of the orbit (the camera, stars and suns plug-ins, once
// per frame) for as long. So each tick:
//
//   1. under the read lock: if the sky is synchronised, copy the system;
//   2. without a lock: catch_up on the copy (bounded by the step budget);
//   3. only when steps ran, under the write lock: if the system is still the
//      one copied (no checkpoint arrived meanwhile), store the stepped bodies,
//      step count and date; otherwise drop the work, and the next tick starts
//      again from the new checkpoint.
//
// The write lock is held only for the comparison and the store of the five
// bodies (well under a microsecond). A system far behind reaches the present
// over several ticks, each tick with at most one step budget of work.
//
// The shared system never holds a value that is not finite: a body once NaN
// or infinite turns every body NaN at the next step, and the sky with it.
// When a step of the copy leaves a body non-finite, the clock stores the
// last finite state before it, writes one ERROR record and holds there,
// taking no further step, until a checkpoint replaces the system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ostrel/client/state/lighting.hpp"
#include "ostrel/client/state/locked.hpp"

namespace ostrel_client {

class OrbitClock {
 public:
  struct Outcome {
    // Steps run on the copy this tick.
    uint64_t steps = 0;
    // The steps were stored into the shared system.
    bool stored = false;
    // How long the write lock was held (zero when it was not taken).
    std::chrono::nanoseconds write_lock_held{0};
    // The clock holds the last finite state (see the file comment).
    bool held = false;
  };

  // One tick's advance of `orbit` (see the file comment).
  Outcome advance(const Locked<SkyState>& orbit);

 private:
  // Steps the copy again from `origin_`, at most `steps` times, and stops at
  // the last finite state before a step that leaves a body non-finite;
  // returns that body's index, or none when every step stayed finite.
  std::optional<size_t> keep_finite_steps(uint64_t steps);

  // The copy being stepped, and the system as it was copied; kept between
  // ticks so that their storage is reused.
  std::optional<OrbitalSystem> work_;
  std::optional<OrbitalSystem> origin_;
  // The state the clock holds at, while it holds.
  std::optional<OrbitalSystem> held_;
};

}  // namespace ostrel_client
