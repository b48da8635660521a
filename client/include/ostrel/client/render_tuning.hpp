// The three render-tuning values held in State::effects, stepped by the
// function keys and copied into the render parameters every frame.
#pragma once

namespace ostrel_client {

struct RenderTuning {
  float bloom_strength = 0.6f;  // [0, 1]
  float bloom_cliff = 0.35f;    // [0, 1]
  float blur_level = 0.0f;      // [0, 1]
  bool operator==(const RenderTuning&) const = default;
};

}  // namespace ostrel_client
