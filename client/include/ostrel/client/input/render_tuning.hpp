// The three render-tuning values held in State::effects, stepped by the
// function keys (F7/F8 blur level, F9/F10 bloom strength, F11/F12 bloom
// cliff) and copied into the render parameters every frame.
#pragma once

#include <cstdint>

namespace ostrel_client {

template <class T>
class Locked;

enum class StepDirection : uint8_t { Down, Up };

struct RenderTuning {
  // The amount of one key press, single precision.
  static constexpr float STEP = 0.01f;

  float bloom_strength = 0.6f;  // [0, 1]
  float bloom_cliff = 0.35f;    // [0, 1]
  float blur_level = 0.0f;      // [0, 1]
  bool operator==(const RenderTuning&) const = default;

  // Each moves its value by STEP within [0, 1]: the value is copied under
  // the read lock, stepped, then stored under the write lock (never both
  // locks at once; only the main thread writes these values, so no step is
  // lost). Bloom strength and bloom cliff log the new value at info level
  // under the target ostrel_client::state ("Bloom strength = 0.65999997");
  // the blur level logs nothing.
  static void step_bloom_strength(const Locked<RenderTuning>& effects, StepDirection direction);
  static void step_bloom_cliff(const Locked<RenderTuning>& effects, StepDirection direction);
  static void step_blur_level(const Locked<RenderTuning>& effects, StepDirection direction);
};

// value +/- STEP, then limited: below 0 becomes 0, then above 1 becomes 1.
float tuning_step(float value, StepDirection direction);

}  // namespace ostrel_client
