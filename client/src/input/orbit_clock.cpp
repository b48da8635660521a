#include "ostrel/client/input/orbit_clock.hpp"

#include <bit>

#include "ostrel/base/log.hpp"

namespace ostrel_client {

namespace {

// The clock runs on the input loop's tick.
constexpr const char* kTarget = "ostrel_client::input";

bool same_bits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

bool same_vec(const ostrel_math::Vec3d& a, const ostrel_math::Vec3d& b) {
  return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

// What a step or a checkpoint changes: bodies' positions and velocities, the
// step count and the date. Compared bit for bit, so that values that are not
// numbers compare as themselves.
bool same_motion(const OrbitalSystem& a, const OrbitalSystem& b) {
  if (a.step_count != b.step_count || a.date.year != b.date.year || a.date.lap != b.date.lap ||
      std::bit_cast<uint32_t>(a.date.turn) != std::bit_cast<uint32_t>(b.date.turn) ||
      a.bodies.size() != b.bodies.size()) {
    return false;
  }
  for (size_t i = 0; i < a.bodies.size(); ++i) {
    if (!same_vec(a.bodies[i].position.coords, b.bodies[i].position.coords) ||
        !same_vec(a.bodies[i].velocity, b.bodies[i].velocity)) {
      return false;
    }
  }
  return true;
}

}  // namespace

OrbitClock::Outcome OrbitClock::advance(const Locked<SkyState>& orbit) {
  {
    auto sky = orbit.read();
    if (!sky->synchronized) return {};
    if (held_) {
      // Held until a checkpoint replaces the system.
      if (same_motion(sky->orbit, *held_)) {
        Outcome out;
        out.held = true;
        return out;
      }
      held_.reset();
    }
    if (work_) {
      *work_ = sky->orbit;
      *origin_ = sky->orbit;
    } else {
      work_.emplace(sky->orbit);
      origin_.emplace(sky->orbit);
    }
  }

  (void)work_->catch_up();
  Outcome out;
  out.steps = work_->step_count - origin_->step_count;
  if (out.steps == 0) return out;

  std::optional<size_t> spoiled;
  if (work_->non_finite_body()) {
    // One of this tick's steps left the finite range: the steps are taken
    // again from the copy's start, up to the last state that is finite,
    // and the clock holds there until a checkpoint arrives.
    spoiled = keep_finite_steps(out.steps);
    out.steps = work_->step_count - origin_->step_count;
  }

  // The result is stored only if the system is still the one copied: a
  // checkpoint that arrived meanwhile wins, and then nothing is held either.
  bool still_copied = false;
  if (out.steps == 0) {
    // Not one step stays finite: the held state is the copied one itself.
    still_copied = same_motion(orbit.read()->orbit, *origin_);
  } else {
    auto sky = orbit.write();
    const auto taken = std::chrono::steady_clock::now();
    OrbitalSystem& shared = sky->orbit;
    still_copied = same_motion(shared, *origin_);
    if (still_copied) {
      for (size_t i = 0; i < shared.bodies.size(); ++i) {
        shared.bodies[i].position = work_->bodies[i].position;
        shared.bodies[i].velocity = work_->bodies[i].velocity;
      }
      shared.step_count = work_->step_count;
      shared.date = work_->date;
      out.stored = true;
    }
    out.write_lock_held = std::chrono::steady_clock::now() - taken;
  }

  if (spoiled && still_copied) {
    // One record, written once the hold is what the shared system holds.
    out.held = true;
    held_.emplace(*work_);
    OSTREL_ERROR(kTarget, "The orbit's next step would leave body ", *spoiled,
                 " non-finite: the orbit holds at step ", work_->step_count, " until a checkpoint arrives");
  }
  return out;
}

std::optional<size_t> OrbitClock::keep_finite_steps(uint64_t steps) {
  *work_ = *origin_;
  OrbitalSystem before = *work_;
  for (uint64_t i = 0; i < steps; ++i) {
    before = *work_;
    work_->step();
    if (const std::optional<size_t> body = work_->non_finite_body()) {
      *work_ = before;
      return body;
    }
  }
  return std::nullopt;
}

}  // namespace ostrel_client
