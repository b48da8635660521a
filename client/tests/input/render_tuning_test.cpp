/*
 * Tests the step functions of RenderTuning, which move one of three float settings held in a
 * Locked part by a small step, clamp the result to the range 0 to 1, and log the new value under
 * the state target. Only bloom strength and bloom cliff are logged; blur level changes silently.
 * tuning_step is the bare step of a single value, and the Locked-part functions build on the same
 * arithmetic.
 */
#include "ostrel/client/input/render_tuning.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ostrel/render/testing/log_capture.hpp"
#include "ostrel/client/state/locked.hpp"

namespace ostrel_client {
namespace {

using ostrel_render::testing::LogCapture;

// LogCapture filters the captured messages by this target.
constexpr const char* kStateTarget = "ostrel_client::state";

TEST(RenderTuningStep, SixRaisesOfTheBloomStrengthLogTheAccumulatedValue) {
  LogCapture logs;
  Locked<RenderTuning> effects("State::effects", RenderTuning{});
  // The first message, 0.61, shows the default bloom strength is 0.6. Each raise adds 0.01 in
  // float, so the error accumulates and the sixth result is 0.65999997f rather than 0.66. The log
  // prints that exact value, not a rounded one.
  for (int i = 0; i < 6; ++i) RenderTuning::step_bloom_strength(effects, StepDirection::Up);
  EXPECT_EQ(logs.messages(kStateTarget),
            (std::vector<std::string>{"Bloom strength = 0.61", "Bloom strength = 0.62", "Bloom strength = 0.63",
                                      "Bloom strength = 0.64", "Bloom strength = 0.65",
                                      "Bloom strength = 0.65999997"}));
  EXPECT_EQ(effects.read()->bloom_strength, 0.65999997f);
  // Every record of a step is logged at Info.
  for (const auto& r : logs.records()) EXPECT_EQ(r.level, ostrel::log::Level::Info);
  // The other two values are untouched.
  EXPECT_EQ(effects.read()->bloom_cliff, 0.35f);
  EXPECT_EQ(effects.read()->blur_level, 0.0f);
}

TEST(RenderTuningStep, ClampsAtBothEndsAndStillLogs) {
  struct Case {
    const char* name;
    RenderTuning start;
    // The step functions take the part by const reference and change it through its write guard.
    void (*step)(const Locked<RenderTuning>&, StepDirection);
    StepDirection direction;
    RenderTuning after;
    std::vector<std::string> messages;
  };
  // Fields are in the order bloom strength, bloom cliff, blur level, as the untouched-value checks
  // above show. A value already at an end stays there but is still logged, and 0.005 stepped down
  // clamps to 0 rather than going negative.
  const Case cases[] = {
      {"bloom strength at 0, down", {0.0f, 0.35f, 0.0f}, &RenderTuning::step_bloom_strength, StepDirection::Down,
       {0.0f, 0.35f, 0.0f}, {"Bloom strength = 0"}},
      {"bloom strength at 1, up", {1.0f, 0.35f, 0.0f}, &RenderTuning::step_bloom_strength, StepDirection::Up,
       {1.0f, 0.35f, 0.0f}, {"Bloom strength = 1"}},
      {"bloom strength 0.005, down", {0.005f, 0.35f, 0.0f}, &RenderTuning::step_bloom_strength,
       StepDirection::Down, {0.0f, 0.35f, 0.0f}, {"Bloom strength = 0"}},
      {"bloom cliff at 1, up", {0.6f, 1.0f, 0.0f}, &RenderTuning::step_bloom_cliff, StepDirection::Up,
       {0.6f, 1.0f, 0.0f}, {"Bloom cliff = 1"}},
      {"bloom cliff 0.35, down", {0.6f, 0.35f, 0.0f}, &RenderTuning::step_bloom_cliff, StepDirection::Down,
       {0.6f, 0.35f - 0.01f, 0.0f}, {"Bloom cliff = 0.34"}},
      {"bloom cliff 0.995, up", {0.6f, 0.995f, 0.0f}, &RenderTuning::step_bloom_cliff, StepDirection::Up,
       {0.6f, 1.0f, 0.0f}, {"Bloom cliff = 1"}},
      {"blur level at 0, down: no message", {0.6f, 0.35f, 0.0f}, &RenderTuning::step_blur_level,
       StepDirection::Down, {0.6f, 0.35f, 0.0f}, {}},
      {"blur level up: no message", {0.6f, 0.35f, 0.5f}, &RenderTuning::step_blur_level, StepDirection::Up,
       {0.6f, 0.35f, 0.5f + 0.01f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture logs;
    Locked<RenderTuning> effects("State::effects", c.start);
    c.step(effects, c.direction);
    EXPECT_EQ(*effects.read(), c.after);
    EXPECT_EQ(logs.messages(kStateTarget), c.messages);
    // Equal counts mean nothing was logged under any other target either.
    EXPECT_EQ(logs.records().size(), c.messages.size());
  }
}

TEST(RenderTuningStep, AHundredBlurStepsFallShortOfOneAndTheNextReachesIt) {
  LogCapture logs;
  Locked<RenderTuning> effects("State::effects", RenderTuning{});
  for (int i = 0; i < 100; ++i) RenderTuning::step_blur_level(effects, StepDirection::Up);
  // A hundred float additions of 0.01 from 0 reach only 0.99999934f. The next step would pass 1
  // and is clamped to exactly 1.
  EXPECT_EQ(effects.read()->blur_level, 0.99999934f);
  RenderTuning::step_blur_level(effects, StepDirection::Up);
  EXPECT_EQ(effects.read()->blur_level, 1.0f);
  EXPECT_TRUE(logs.records().empty());
}

TEST(RenderTuningStep, StepOfAValue) {
  EXPECT_EQ(tuning_step(0.6f, StepDirection::Up), 0.61f);
  EXPECT_EQ(tuning_step(0.0f, StepDirection::Down), 0.0f);
  // The clamped result must be positive zero, not negative zero.
  EXPECT_FALSE(std::signbit(tuning_step(0.01f, StepDirection::Down)));
  EXPECT_EQ(tuning_step(1.0f, StepDirection::Up), 1.0f);
}

}  // namespace
}  // namespace ostrel_client
