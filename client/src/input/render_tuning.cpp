/*
 * Steps one float field of the shared render tuning up or down, clamped to 0..1. Each step method
 * reads the field under the read lock and computes the new value with tuning_step. It then logs
 * the value (the two bloom fields only) and writes it under a separate write lock taken after the
 * read lock is released.
 */
#include "ostrel/client/input/render_tuning.hpp"

#include "ostrel/base/log.hpp"
#include "ostrel/client/state/locked.hpp"

namespace ostrel_client {

namespace {

constexpr const char* kTarget = "ostrel_client::state";

// Copies one field under the read lock and hands back the stepped value,
// which the caller logs (or not) before storing it.
float stepped(const Locked<RenderTuning>& effects, float RenderTuning::*field, StepDirection direction) {
  const float value = (*effects.read()).*field;
  return tuning_step(value, direction);
}

void store(const Locked<RenderTuning>& effects, float RenderTuning::*field, float value) {
  auto t = effects.write();
  (*t).*field = value;
}

}  // namespace

// The clamp comes after the step, so 0 stepped down stays 0 and 1 stepped up stays 1; an input
// already outside 0..1 is also pulled back into range.
float tuning_step(float value, StepDirection direction) {
  float v = direction == StepDirection::Up ? value + RenderTuning::STEP : value - RenderTuning::STEP;
  if (v < 0.0f) v = 0.0f;
  if (v > 1.0f) v = 1.0f;
  return v;
}

void RenderTuning::step_bloom_strength(const Locked<RenderTuning>& effects, StepDirection direction) {
  const float v = stepped(effects, &RenderTuning::bloom_strength, direction);
  OSTREL_INFO(kTarget, "Bloom strength = ", v);
  store(effects, &RenderTuning::bloom_strength, v);
}

void RenderTuning::step_bloom_cliff(const Locked<RenderTuning>& effects, StepDirection direction) {
  const float v = stepped(effects, &RenderTuning::bloom_cliff, direction);
  OSTREL_INFO(kTarget, "Bloom cliff = ", v);
  store(effects, &RenderTuning::bloom_cliff, v);
}

// Unlike the two bloom setters, this one writes no log record.
void RenderTuning::step_blur_level(const Locked<RenderTuning>& effects, StepDirection direction) {
  store(effects, &RenderTuning::blur_level, stepped(effects, &RenderTuning::blur_level, direction));
}

}  // namespace ostrel_client
